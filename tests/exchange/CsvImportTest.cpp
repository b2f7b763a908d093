#include <gtest/gtest.h>

#include <string>

#include <QString>
#include <vector>

#include "ExchangeTesting.h"
#include "exchange/Import.h"

namespace kagirio::exchange {
namespace {

using testing::entry;
using testing::fileFaultOf;
using testing::importBytes;

struct ReadCase {
    std::string name;
    std::string bytes;
    std::vector<store::Entry> expected;
};

void expectRead(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportResult result = importBytes(c.bytes);
        EXPECT_TRUE(result.refused.empty());
        EXPECT_SAME_ENTRIES(result.entries, c.expected);
    }
}

const std::string kHeader = "Title,Username,Password,URL\r\n";

TEST(CsvImportTest, ReadsQuotedFieldsAsRfc4180DoesAndKeepsTheRestAsWritten) {
    expectRead({
        {"plain", kHeader + "a,b,c,d\r\n", {entry("a", "d", "b", "c")}},
        {"commas inside quotes",
         kHeader + "\"a,1\",b,\"p,w\",d\r\n",
         {entry("a,1", "d", "b", "p,w")}},
        {"doubled quotes",
         kHeader + "\"say \"\"hi\"\"\",b,\"p\"\"w\",\"\"\"\"\r\n",
         {entry("say \"hi\"", "\"", "b", "p\"w")}},
        {"a quote inside a plain field stays",
         kHeader + "a\"b,u,p\",\r\n",
         {entry("a\"b", "*", "u", "p\"")}},
        {"spaces belong to the field", kHeader + " a ,u, p ,\r\n", {entry(" a ", "*", "u", " p ")}},
        {"empty URL and login, quoted or not",
         kHeader + "x,\"\",pw,\r\n\"y\",,\"pw\",\"\"",
         {entry("x", "*", "*", "pw"), entry("y", "*", "*", "pw")}},
        {"LF alone, and no break at the end",
         "Title,Password\na,p\nb,q",
         {entry("a", "*", "*", "p"), entry("b", "*", "*", "q")}},
        {"CR alone",
         "Title,Password\ra,p\rb,q\r",
         {entry("a", "*", "*", "p"), entry("b", "*", "*", "q")}},
        {"empty rows are passed over",
         "\r\nTitle,Password\r\n\r\na,p\r\n\r\n\r\n",
         {entry("a", "*", "*", "p")}},
        {"a line break inside a column that is not read",
         "Title,Notes,Password\r\n"
         "a,\"one\r\ntwo\",p\r\nb,,q\r\n",
         {entry("a", "*", "*", "p"), entry("b", "*", "*", "q")}},
        {"only a header", kHeader, {}},
    });
}

TEST(CsvImportTest, TheHeaderDecidesTheColumns) {
    expectRead({
        {"our own export",
         "\"Title\",\"Username\",\"Password\",\"URL\"\r\n\"t\",\"u\",\"p\",\"w\"\r\n",
         {entry("t", "w", "u", "p")}},
        {"KeePassXC's export",
         "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
         "\"Last Modified\",\"Created\"\n"
         "\"Root\",\"t\",\"u\",\"p\",\"w\",\"n\",\"\",\"0\",\"2024-01-01T00:00:00Z\",\"\"\n",
         {entry("t", "w", "u", "p")}},
        {"Bitwarden's export",
         "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
         "login_password,login_totp\n"
         "Work,1,login,t,\"a note\non two lines\",,0,w,u,p,otpauth://x\n",
         {entry("t", "w", "u", "p")}},
        {"case and spaces around names are ignored",
         " PASSWORD ,title,Url\r\np,t,w\r\n",
         {entry("t", "w", "*", "p")}},
        {"no URL or login column", "Password,Title\r\np,t\r\n", {entry("t", "*", "*", "p")}},
    });
}

// The same entry in each encoding a file may come in; CP932 bytes are taken as they are, so
// a character with two CP932 forms ("纊" as ED 40 here, FA 5C as our encoder writes it) keeps
// the one in the file.
TEST(CsvImportTest, TellsTheEncodingFromTheBytes) {
    const std::string text =
        "Title,Username,Password,URL\r\n銀行 ｶﾅ,太郎,パス～,https://例.jp/\r\n";
    const auto utf16 = [&](bool bigEndian) {
        const std::u16string units = QString::fromUtf8(text.c_str()).toStdU16String();
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t unit : units) {
            const char high = static_cast<char>(unit >> 8);
            const char low = static_cast<char>(unit & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    const store::Entry expected = entry("銀行 ｶﾅ", "https://例.jp/", "太郎", "パス～");
    expectRead({
        {"UTF-8 with a BOM", "\xEF\xBB\xBF" + text, {expected}},
        {"UTF-8 without a BOM", text, {expected}},
        {"UTF-16 LE", utf16(false), {expected}},
        {"UTF-16 BE", utf16(true), {expected}},
        {"CP932", *store::cp932::encode(text), {expected}},
        {"CP932 byte for byte",
         "Title,Password\r\n\xED\x40,\x83\x70\r\n",
         {store::Entry{"\xED\x40", "*", "*", "\x83\x70"}}},
    });
}

// UTF-16 and UTF-8 as Unicode defines them, nothing looser: after a BOM nothing else is tried.
TEST(CsvImportTest, RefusesBytesThatAreNoText) {
    const std::string utf8Bom = "\xEF\xBB\xBFTitle,Password\r\n";
    const std::pair<std::string, std::string> cases[] = {
        {"neither UTF-8 nor CP932", "Title,Password\r\na\xFF\xFE,p\r\n"},
        {"CP932 after a UTF-8 BOM", utf8Bom + "\x83\x70,p\r\n"},
        {"an overlong form", utf8Bom + "\xC0\xAF,p\r\n"},
        {"an overlong form of three bytes", utf8Bom + "\xE0\x80\xAF,p\r\n"},
        {"a surrogate in UTF-8", utf8Bom + "\xED\xA0\x80,p\r\n"},
        {"past U+10FFFF", utf8Bom + "\xF4\x90\x80\x80,p\r\n"},
        {"a sequence cut short at the end", utf8Bom + "t,\xE3\x81"},
        {"a lone high surrogate in UTF-16 LE", std::string("\xFF\xFE"
                                                           "a\0\x00\xD8,\0",
                                                           8)},
        {"a low surrogate first in UTF-16 BE", std::string("\xFE\xFF\xDC\x00\x00a", 6)},
        {"an odd byte at the end of UTF-16", std::string("\xFF\xFE"
                                                         "a\0b",
                                                         5)},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_EQ(fileFaultOf(bytes).problem, Problem::NotText) << name;
    }
}

TEST(CsvImportTest, RefusesFilesWithoutAUsableHeaderOrWithBrokenQuotes) {
    struct FileCase {
        std::string name;
        std::string bytes;
        Problem problem;
        std::size_t row;
        store::EntryField field;
    };
    const FileCase cases[] = {
        {"empty", "", Problem::NoHeader, 0, store::EntryField::Title},
        {"empty rows only", "\r\n\r\n", Problem::NoHeader, 0, store::EntryField::Title},
        {"no password column", "Title,Username,URL\r\n", Problem::MissingColumn, 0,
         store::EntryField::Password},
        {"no title column", "Username,Password\r\n", Problem::MissingColumn, 0,
         store::EntryField::Title},
        {"two title columns", "Title,name,Password\r\n", Problem::DuplicateColumn, 0,
         store::EntryField::Title},
        {"a quote never closed", kHeader + "a,b,c,d\r\n\"e,f,g,h\r\n", Problem::BrokenQuotes, 3,
         store::EntryField::Title},
        {"text after a closing quote", kHeader + "\"a\"b,c,d,e\r\n", Problem::BrokenQuotes, 2,
         store::EntryField::Title},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Fault fault = fileFaultOf(c.bytes);
        EXPECT_EQ(fault.problem, c.problem);
        EXPECT_EQ(fault.row, c.row);
        EXPECT_EQ(fault.field, c.field);
    }
    EXPECT_EQ(fileFaultOf("Title,name,Password\r\n").text, "Title, name");
}

// Every refused row is reported with its number as a spreadsheet shows it (the header is row
// 1, a quoted line break does not start a row); nothing comes in unless skipBad says so.
TEST(CsvImportTest, RefusesRowsTheStoreCannotHoldWithTheirNumbers) {
    const std::string file = kHeader +
                             "good,u,p,\r\n"                           // 2
                             ",u,p,\r\n"                               // 3
                             "t,u,,\r\n"                               // 4
                             "\"two\r\nlines\",u,p,\r\n"               // 5
                             "t,u,p\r\n"                               // 6
                             "波〜,u,p,\r\n"                           // 7
                             "t,u,\"p\nw\",\r\n"                       // 8
                             + std::string(4096, 'x') + ",u,p,\r\n" +  // 9
                             "also good,,p2,\r\n"                      // 10
                             "t,😀,p,\r\n"                              // 11
                             "t,u,p,\"https://a\r\nb\"\r\n"            // 12
                             "t,u,p〜,\r\n"                            // 13
                             "t,u,p,w,extra\r\n"                       // 14
                             + std::string("t,u\0v,p,\r\n", 10);       // 15
    struct Refusal {
        std::size_t row;
        Problem problem;
        store::EntryField field;
        char32_t character;
        char32_t lookalike;
    };
    const Refusal expected[] = {
        {3, Problem::NoTitle, store::EntryField::Title, 0, 0},
        {4, Problem::NoPassword, store::EntryField::Title, 0, 0},
        {5, Problem::LineBreak, store::EntryField::Title, 0, 0},
        {6, Problem::FieldCount, store::EntryField::Title, 0, 0},
        {7, Problem::NotCp932, store::EntryField::Title, U'〜', U'～'},
        {8, Problem::LineBreak, store::EntryField::Password, 0, 0},
        {9, Problem::TooLong, store::EntryField::Title, 0, 0},
        {11, Problem::NotCp932, store::EntryField::Login, U'😀', 0},
        {12, Problem::LineBreak, store::EntryField::Url, 0, 0},
        {13, Problem::NotCp932, store::EntryField::Password, U'〜', U'～'},
        {14, Problem::FieldCount, store::EntryField::Title, 0, 0},
        {15, Problem::Nul, store::EntryField::Login, 0, 0},
    };
    for (const bool skipBad : {false, true}) {
        SCOPED_TRACE(skipBad ? "skipping bad rows" : "all or nothing");
        const ImportResult result = importBytes(file, {}, skipBad);
        ASSERT_EQ(result.refused.size(), std::size(expected));
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            const Fault& got = result.refused[i];
            SCOPED_TRACE("row " + std::to_string(expected[i].row));
            EXPECT_EQ(got.row, expected[i].row);
            EXPECT_EQ(got.counted, Counted::Row);
            EXPECT_EQ(got.problem, expected[i].problem);
            EXPECT_EQ(got.field, expected[i].field);
            EXPECT_EQ(got.character, expected[i].character);
            EXPECT_EQ(got.lookalike, expected[i].lookalike);
        }
        const std::vector<store::Entry> good = {entry("good", "*", "u", "p"),
                                                entry("also good", "*", "*", "p2")};
        EXPECT_SAME_ENTRIES(result.entries, skipBad ? good : std::vector<store::Entry>{});
    }
}

TEST(CsvImportTest, CountsTitlesThatAreThereAlreadyOrCameEarlierInTheFile) {
    const std::string file = "Title,Password\r\n銀行,a\r\nメール,b\r\nメール,c\r\n新規,d\r\n";
    const ImportResult result =
        importBytes(file, {*store::cp932::encode("銀行"), *store::cp932::encode("ガス")});
    EXPECT_EQ(result.entries.size(), 4u);
    EXPECT_EQ(result.sameTitles, 2u);

    // When a refused row keeps the file out, nothing is counted either.
    const ImportResult refused = importBytes(file + ",e\r\n", {*store::cp932::encode("銀行")});
    EXPECT_TRUE(refused.entries.empty());
    EXPECT_EQ(refused.sameTitles, 0u);
}

}  // namespace
}  // namespace kagirio::exchange
