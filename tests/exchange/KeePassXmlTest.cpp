#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include <QString>
#include <QXmlStreamReader>

#include "ExchangeTesting.h"
#include "exchange/Export.h"
#include "exchange/Import.h"

namespace kagirio::exchange {
namespace {

using testing::entry;
using testing::fileFaultOf;
using testing::importBytes;

std::string exportedXml(const std::vector<store::Entry>& entries) {
    return std::string(exportEntries(entries, ExportFormat::KeePassXml).view());
}

TEST(KeePassXmlTest, WhatIsExportedReadsBackByteForByte) {
    const std::vector<store::Entry> entries = {
        entry("銀行 <本店> & \"支店\"", "https://bank.example/?a=1&b=2", "taro", "p\"a,ss<&>'"),
        entry("メール\tタブ", "*", "*", "  spaces  "),
        entry("ｶﾅ", "*", "*", "]]>"),
    };
    const std::string xml = exportedXml(entries);
    const ImportResult result = importBytes(xml);
    EXPECT_TRUE(result.refused.empty());
    EXPECT_SAME_ENTRIES(result.entries, entries);
}

// The file's shape as KeePass 2 writes it, checked with an XML reader of its own.
TEST(KeePassXmlTest, WritesOneGroupWithAnEntryOfFourStringsEach) {
    const std::string xml =
        exportedXml({entry("t", "*", "u", "p"), entry("t2", "https://x.example/", "*", "p2")});
    ASSERT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    QStringList path;
    QStringList seen;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            path << reader.name().toString();
            const QString attribute =
                reader.attributes().value(QStringLiteral("ProtectInMemory")).toString();
            if (reader.name() == u"Name" || reader.name() == u"Key" || reader.name() == u"Value") {
                seen << path.join(u'/') + (attribute.isEmpty() ? "" : "@" + attribute) + "=" +
                            reader.readElementText();
                path.removeLast();
            }
        } else if (reader.isEndElement()) {
            path.removeLast();
        }
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    const QString string = QStringLiteral("KeePassFile/Root/Group/Entry/String/");
    EXPECT_EQ(seen, (QStringList{
                        "KeePassFile/Root/Group/Name=カギリオ",
                        string + "Key=Title",
                        string + "Value=t",
                        string + "Key=UserName",
                        string + "Value=u",
                        string + "Key=Password",
                        string + "Value@True=p",
                        string + "Key=URL",
                        string + "Value=",
                        string + "Key=Title",
                        string + "Value=t2",
                        string + "Key=UserName",
                        string + "Value=",
                        string + "Key=Password",
                        string + "Value@True=p2",
                        string + "Key=URL",
                        string + "Value=https://x.example/",
                    }));
}

std::string keePassFile(const std::string& groups) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KeePassFile><Meta><Generator>KeePass"
           "</Generator></Meta><Root>" +
           groups + "</Root></KeePassFile>\n";
}

std::string xmlEntry(const std::string& title, const std::string& password,
                     const std::string& more = "") {
    return "<Entry><UUID>AAAAAAAAAAAAAAAAAAAAAA==</UUID><String><Key>Title</Key><Value>" + title +
           "</Value></String><String><Key>Password</Key><Value ProtectInMemory=\"True\">" +
           password + "</Value></String>" + more + "</Entry>";
}

// Every entry of every group, however deep, in file order; not the old versions an entry
// keeps, nor the strings and elements this store has no place for.
TEST(KeePassXmlTest, ReadsEveryEntryOfEveryGroupAndNoOldVersion) {
    const std::string file = keePassFile(
        "<Group><Name>Root</Name>" + xmlEntry("a", "1") +
        "<Group><Name>Sub</Name><Group><Name>Deeper</Name>" +
        xmlEntry("b", "2",
                 "<String><Key>UserName</Key><Value>u</Value></String>"
                 "<String><Key>URL</Key><Value>https://b.example/?x=1&amp;y=2</Value></String>"
                 "<String><Key>Notes</Key><Value>two\nlines</Value></String>"
                 "<String><Key>Custom</Key><Value>c</Value></String>"
                 "<Times><LastModificationTime>2024-01-01T00:00:00Z</LastModificationTime></Times>"
                 "<History>" +
                     xmlEntry("b", "old") + "</History>") +
        "</Group></Group>" + xmlEntry("c", "3") + "</Group>");
    const ImportResult result = importBytes(file);
    EXPECT_TRUE(result.refused.empty());
    EXPECT_SAME_ENTRIES(result.entries, (std::vector<store::Entry>{
                                            entry("a", "*", "*", "1"),
                                            entry("b", "https://b.example/?x=1&y=2", "u", "2"),
                                            entry("c", "*", "*", "3"),
                                        }));
}

// The group the keeper moves deleted entries to holds none the user keeps: its entries, and
// those of any group inside it, are not taken; with the bin switched off it is a group as any.
TEST(KeePassXmlTest, LeavesTheRecycleBinOut) {
    const std::string bin = "cmVjeWNsZWJpbjAwMDAwMA==";
    const auto file = [&bin](const std::string& enabled) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KeePassFile><Meta>"
               "<RecycleBinEnabled>" +
               enabled + "</RecycleBinEnabled><RecycleBinUUID>" + bin +
               "</RecycleBinUUID></Meta><Root><Group><UUID>cm9vdDAwMDAwMDAwMDAwMA==</UUID>"
               "<Name>Root</Name>" +
               xmlEntry("kept", "1") + "<Group><UUID>" + bin + "</UUID><Name>Recycle Bin</Name>" +
               xmlEntry("deleted", "2") + "<Group><UUID>c3ViMDAwMDAwMDAwMDAwMA==</UUID>" +
               xmlEntry("deleted too", "3") + "</Group></Group>" + xmlEntry("also kept", "4") +
               "</Group></Root></KeePassFile>\n";
    };
    EXPECT_SAME_ENTRIES(importBytes(file("True")).entries,
                        (std::vector<store::Entry>{entry("kept", "*", "*", "1"),
                                                   entry("also kept", "*", "*", "4")}));
    EXPECT_EQ(importBytes(file("False")).entries.size(), 4u);
}

// The bin is found whatever the order: its Name before its UUID, Meta after Root. Entries
// inside elements the reader does not know are read, not passed over.
TEST(KeePassXmlTest, FindsTheRecycleBinAndEveryEntryWhateverTheOrder) {
    const std::string bin = "cmVjeWNsZWJpbjAwMDAwMA==";
    const std::string meta = "<Meta><RecycleBinUUID>" + bin + "</RecycleBinUUID></Meta>";
    const std::string root = "<Root><Group><Name>Root</Name>" + xmlEntry("kept", "1") +
                             "<Group><Name>Recycle Bin</Name>" + xmlEntry("deleted", "2") +
                             "<UUID>" + bin + "</UUID></Group><Unknown>" +
                             xmlEntry("wrapped", "3") + "</Unknown></Group></Root>";
    for (const std::string& inside : {meta + root, root + meta}) {
        EXPECT_SAME_ENTRIES(importBytes("<KeePassFile>" + inside + "</KeePassFile>").entries,
                            (std::vector<store::Entry>{entry("kept", "*", "*", "1"),
                                                       entry("wrapped", "*", "*", "3")}));
    }
}

// Entries of groups below the top one lose their group; one whose title is taken comes in
// under its groups' path. Notes, one-time passwords, other strings, attachments, old
// versions and tags are counted by entry.
TEST(KeePassXmlTest, NamesTakenTitlesByTheirGroupsAndCountsWhatIsNotKept) {
    const std::string file = keePassFile(
        "<Group><Name>Passwords</Name>" +
        xmlEntry("Google", "1",
                 "<String><Key>Notes</Key><Value>n</Value></String>"
                 "<String><Key>otp</Key><Value>otpauth://totp/x?secret=A</Value></String>") +
        "<Group><Name>仕事</Name>" +
        xmlEntry("Google", "2",
                 "<String><Key>Notes</Key><Value></Value></String>"
                 "<String><Key>PIN</Key><Value>1234</Value></String>"
                 "<Binary><Key>a.txt</Key><Value Ref=\"0\"/></Binary>"
                 "<Tags>x</Tags><History>" +
                     xmlEntry("Google", "old") + "</History>") +
        "<Group><Name>海外</Name>" + xmlEntry("Google", "3") + "</Group>" +
        xmlEntry("仕事/Google", "4") + "</Group></Group>");
    const ImportResult result = importBytes(file);
    EXPECT_SAME_ENTRIES(result.entries, (std::vector<store::Entry>{
                                            entry("Google", "*", "*", "1"),
                                            entry("仕事/Google", "*", "*", "2"),
                                            entry("仕事/海外/Google", "*", "*", "3"),
                                            entry("仕事/仕事/Google", "*", "*", "4"),
                                        }));
    EXPECT_EQ(result.sameTitles, 3u);
    const std::vector<std::pair<Lost, std::size_t>> expected = {
        {Lost::Notes, 1}, {Lost::Totp, 1},    {Lost::CustomFields, 1}, {Lost::Attachments, 1},
        {Lost::Tags, 1},  {Lost::History, 1}, {Lost::Groups, 3},
    };
    ASSERT_EQ(result.losses.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result.losses[i].what, expected[i].first) << i;
        EXPECT_EQ(result.losses[i].entries, expected[i].second) << i;
    }
}

// A file from outside may nest groups as deep as it likes: reading it takes no stack per level.
TEST(KeePassXmlTest, GroupsNestedFarDeeperThanAnyKeeperWritesAreReadWithoutRecursion) {
    constexpr int kLevels = 300000;
    std::string groups;
    for (int level = 0; level < kLevels; ++level) {
        groups += "<Group>";
    }
    groups += xmlEntry("deep", "1");
    for (int level = 0; level < kLevels; ++level) {
        groups += "</Group>";
    }
    EXPECT_SAME_ENTRIES(importBytes(keePassFile(groups)).entries,
                        (std::vector<store::Entry>{entry("deep", "*", "*", "1")}));
}

// The bytes are told apart before the XML is read: a BOM says the encoding, and CP932 is read
// when the user says so. Without a BOM, a file that declares UTF-8, or no encoding at all,
// and is not is refused at its first wrong byte; one that declares another is CP932 only
// when the user says so.
TEST(KeePassXmlTest, ReadsXmlInEveryEncodingATextFileMayHave) {
    const std::string file = keePassFile("<Group>" + xmlEntry("銀行", "パス") + "</Group>");
    std::string utf16 = "\xFF\xFE";
    for (const char16_t unit : QString::fromStdString(file).toStdU16String()) {
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    std::string shiftJis = *store::cp932::encode(file);
    shiftJis.replace(shiftJis.find("utf-8"), 5, "Shift_JIS");
    for (const std::string& bytes : {"\xEF\xBB\xBF" + file, utf16, shiftJis}) {
        const ImportResult result = importBytes(bytes, {}, false, SourceEncoding::Cp932);
        EXPECT_SAME_ENTRIES(result.entries,
                            (std::vector<store::Entry>{entry("銀行", "*", "*", "パス")}));
    }
    EXPECT_EQ(fileFaultOf(shiftJis).problem, Problem::NotSaidCp932);

    std::string broken = file;
    const std::size_t at = broken.find("パス");
    broken[at + 1] = 'x';  // a sequence cut short
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(broken.begin(), broken.begin() + at, '\n'));
    for (const std::string& declared : {std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"),
                                        std::string("<?xml version='1.0'?>\n"), std::string()}) {
        SCOPED_TRACE(declared);
        std::string bytes = broken;
        bytes.replace(0, bytes.find("<KeePassFile"), declared);
        const std::size_t offset = at - broken.find("<KeePassFile") + declared.size();
        const Fault fault = fileFaultOf(bytes);
        EXPECT_EQ(fault.problem, Problem::NotUtf8);
        EXPECT_EQ(fault.offset, offset);
        EXPECT_EQ(fault.row, line - (declared.empty() ? 1 : 0));
    }
}

TEST(KeePassXmlTest, RefusesEntriesWithTheirNumbersAndBrokenFilesWhole) {
    const std::string file =
        keePassFile("<Group>" + xmlEntry("a", "1") + xmlEntry("b", "") + xmlEntry("", "3") +
                    xmlEntry("d&#10;e", "4") + xmlEntry("波〜", "5") + "</Group>");
    const ImportResult result = importBytes(file, {}, true);
    EXPECT_SAME_ENTRIES(result.entries, (std::vector<store::Entry>{entry("a", "*", "*", "1")}));
    ASSERT_EQ(result.refused.size(), 4u);
    const Problem problems[] = {Problem::NoPassword, Problem::NoTitle, Problem::LineBreak,
                                Problem::NotCp932};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(result.refused[i].row, i + 2);
        EXPECT_EQ(result.refused[i].counted, Counted::Entry);
        EXPECT_EQ(result.refused[i].problem, problems[i]);
    }

    EXPECT_EQ(fileFaultOf("<html><body>a</body></html>").problem, Problem::NotKeePassXml);
    // A document type could declare entities that grow a small file a thousandfold.
    std::string expansions;
    for (int i = 0; i < 200; ++i) {
        expansions += "&a;";
    }
    EXPECT_EQ(fileFaultOf("<?xml version=\"1.0\"?>\n<!DOCTYPE KeePassFile [<!ENTITY a \"" +
                          std::string(4000, 'x') + "\">]>\n<KeePassFile><Root><Group>" +
                          xmlEntry("a", expansions) + "</Group></Root></KeePassFile>\n")
                  .problem,
              Problem::NotKeePassXml);
    const Fault broken = fileFaultOf(keePassFile("<Group>\n" + xmlEntry("a", "1") + "\n</Grop>"));
    EXPECT_EQ(broken.problem, Problem::BrokenXml);
    EXPECT_EQ(broken.row, 4u);
    EXPECT_EQ(fileFaultOf("<KeePassFile><Root>").problem, Problem::BrokenXml);
    const Fault encrypted = fileFaultOf(keePassFile(
        "<Group>" + xmlEntry("a", "1") +
        "<Entry><String><Key>Password</Key><Value Protected=\"True\">QUJD</Value></String>"
        "</Entry></Group>"));
    EXPECT_EQ(encrypted.problem, Problem::ProtectedValue);
    EXPECT_EQ(encrypted.row, 2u);
}

// XML 1.0 cannot carry a control character other than a tab, not even escaped.
TEST(KeePassXmlTest, RefusesToExportWhatXmlCannotCarry) {
    const struct {
        store::Entry entry;
        Problem problem;
    } cases[] = {
        {store::Entry{"bell\x07", "*", "*", "p"}, Problem::NotXmlText},
        {store::Entry{"t", "*", "*", "\x1F"}, Problem::NotXmlText},
        {store::Entry{"t", "*", "\x81", "p"}, Problem::NotUnicode},
    };
    for (const auto& c : cases) {
        try {
            exportedXml({entry("fine", "*", "*", "p"), c.entry});
            ADD_FAILURE() << "exported " << c.entry.title << "/" << c.entry.password;
        } catch (const ExchangeError& error) {
            EXPECT_EQ(error.fault().problem, c.problem);
            EXPECT_EQ(error.fault().row, 2u);
        }
    }
    // With both faults in the list, the message names the first entry that has one.
    const store::Entry control{"bell\x07", "*", "*", "p"};
    const store::Entry notText{"t", "*", "\x81", "p"};
    for (const auto& [second, third, problem] :
         {std::tuple{control, notText, Problem::NotXmlText},
          std::tuple{notText, control, Problem::NotUnicode}}) {
        try {
            exportedXml({entry("fine", "*", "*", "p"), second, third});
            ADD_FAILURE() << "exported both";
        } catch (const ExchangeError& error) {
            EXPECT_EQ(error.fault().problem, problem);
            EXPECT_EQ(error.fault().row, 2u);
        }
    }
}

}  // namespace
}  // namespace kagirio::exchange
