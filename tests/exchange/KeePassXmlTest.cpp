#include <gtest/gtest.h>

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

// The bytes are told apart before the XML is read; what the declaration says does not count.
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
        const ImportResult result = importBytes(bytes);
        EXPECT_SAME_ENTRIES(result.entries,
                            (std::vector<store::Entry>{entry("銀行", "*", "*", "パス")}));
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
