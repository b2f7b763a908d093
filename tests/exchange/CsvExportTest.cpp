#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "ExchangeTesting.h"
#include "TempFolder.h"
#include "exchange/Export.h"
#include "exchange/Import.h"

namespace kagirio::exchange {
namespace {

using testing::entry;

const std::vector<store::Entry> kEntries = {
    entry("銀行 \"本店\"", "https://bank.example/?a=1&b=2", "taro", "p\"a,ss"),
    entry("メール", "*", "*", "*"),
    entry("ｶﾅ,", "*", "hanako", "x"),
};

std::string exported(const std::vector<store::Entry>& entries, CsvEncoding encoding) {
    return std::string(exportEntries(entries, ExportFormat::Csv, encoding).view());
}

// Every field quoted, quotes doubled, CR LF, and an unfilled "*" as an empty field; a
// password "*" is a password like any other.
TEST(CsvExportTest, WritesOurHeaderAndEveryFieldQuoted) {
    const std::string rows =
        "\"Title\",\"Username\",\"Password\",\"URL\"\r\n"
        "\"銀行 \"\"本店\"\"\",\"taro\",\"p\"\"a,ss\",\"https://bank.example/?a=1&b=2\"\r\n"
        "\"メール\",\"\",\"*\",\"\"\r\n"
        "\"ｶﾅ,\",\"hanako\",\"x\",\"\"\r\n";
    EXPECT_EQ(exported(kEntries, CsvEncoding::Utf8), "\xEF\xBB\xBF" + rows);
    EXPECT_EQ(exported(kEntries, CsvEncoding::Cp932), *store::cp932::encode(rows));
    EXPECT_EQ(exported({}, CsvEncoding::Utf8),
              "\xEF\xBB\xBF\"Title\",\"Username\",\"Password\",\"URL\"\r\n");
}

// CP932 is the stored bytes as they are, also a second form of a character and bytes that
// are no text at all; UTF-8 cannot carry the latter and names the entry.
TEST(CsvExportTest, Cp932IsTheStoredBytesAndUtf8RefusesWhatIsNoText) {
    const std::vector<store::Entry> entries = {
        store::Entry{"\xED\x40", "*", "*", "p"},
        store::Entry{"t", "*", "*", "bad\x81"},
    };
    EXPECT_EQ(exported(entries, CsvEncoding::Cp932),
              "\"Title\",\"Username\",\"Password\",\"URL\"\r\n"
              "\"\xED\x40\",\"\",\"p\",\"\"\r\n"
              "\"t\",\"\",\"bad\x81\",\"\"\r\n");
    try {
        exported(entries, CsvEncoding::Utf8);
        ADD_FAILURE() << "exported bytes that are not text as UTF-8";
    } catch (const ExchangeError& error) {
        EXPECT_EQ(error.fault().problem, Problem::NotUnicode);
        EXPECT_EQ(error.fault().row, 2u);
        EXPECT_EQ(error.fault().counted, Counted::Entry);
        EXPECT_EQ(error.fault().text, "t");
    }
}

TEST(CsvExportTest, WhatIsExportedReadsBackTheSame) {
    for (const CsvEncoding encoding : {CsvEncoding::Utf8, CsvEncoding::Cp932}) {
        const ImportResult result = testing::importBytes(
            exported(kEntries, encoding), {}, false,
            encoding == CsvEncoding::Cp932 ? SourceEncoding::Cp932 : SourceEncoding::Detect);
        EXPECT_TRUE(result.refused.empty());
        EXPECT_SAME_ENTRIES(result.entries, kEntries);
    }
}

class ExportFileTest : public store::testing::TempFolder {};

// A new file with mode 0600 whatever the umask; an existing one only when told.
TEST_F(ExportFileTest, CreatesTheFileOwnerOnlyAndReplacesOnlyWhenTold) {
    const store::Secret bytes = exportEntries(kEntries, ExportFormat::Csv);
    const mode_t umaskBefore = ::umask(0);
    writeExportFile("out.csv", bytes, false);
    ::umask(umaskBefore);
    EXPECT_EQ(readFile("out.csv"), bytes.view());
    EXPECT_EQ(permissions("out.csv"), 0600u);

    writeFile("old.csv", "keep me");
    ::chmod("old.csv", 0644);
    try {
        writeExportFile("old.csv", bytes, false);
        ADD_FAILURE() << "wrote over an existing file";
    } catch (const ExchangeError& error) {
        EXPECT_EQ(error.fault().problem, Problem::FileExists);
        EXPECT_EQ(error.fault().text, "old.csv");
        EXPECT_STREQ(error.what(), "ファイル old.csv は既にあります。");
    }
    EXPECT_EQ(readFile("old.csv"), "keep me");

    writeExportFile("old.csv", bytes, true);
    EXPECT_EQ(readFile("old.csv"), bytes.view());
    EXPECT_EQ(permissions("old.csv"), 0600u);
    EXPECT_EQ(folderNames(), (std::set<std::string>{"out.csv", "old.csv"}));
}

TEST_F(ExportFileTest, WhatIsWrittenIsReadFromTheFileAndAMissingFileIsSaid) {
    writeExportFile("out.csv", exportEntries(kEntries, ExportFormat::Csv, CsvEncoding::Cp932),
                    false);
    const ImportResult result = importFile("out.csv", {}, {.encoding = SourceEncoding::Cp932});
    EXPECT_SAME_ENTRIES(result.entries, kEntries);

    for (const std::string name : {"missing.csv", "."}) {
        try {
            importFile(name, {}, {});
            ADD_FAILURE() << "read " << name;
        } catch (const ExchangeError& error) {
            EXPECT_EQ(error.fault().problem, Problem::CannotRead);
            EXPECT_EQ(error.what(), "ファイル " + name + " を読み込めません。");
        }
    }
}

}  // namespace
}  // namespace kagirio::exchange
