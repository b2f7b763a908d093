#include <gtest/gtest.h>

#include <string>
#include <tuple>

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
    SourceEncoding encoding = SourceEncoding::Detect;
};

void expectRead(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportResult result = importBytes(c.bytes, {}, false, c.encoding);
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

// The same entry in each encoding a file may come in; CP932 bytes, when the user says the file
// is CP932, are taken as they are, so a character with two CP932 forms ("纊" as ED 40 here,
// FA 5C as our encoder writes it) keeps the one in the file.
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
        {"CP932", *store::cp932::encode(text), {expected}, SourceEncoding::Cp932},
        {"CP932 byte for byte",
         "Title,Password\r\n\xED\x40,\x83\x70\r\n",
         {store::Entry{"\xED\x40", "*", "*", "\x83\x70"}},
         SourceEncoding::Cp932},
        {"UTF-8 with a BOM when the user says CP932",
         "\xEF\xBB\xBF" + text,
         {expected},
         SourceEncoding::Cp932},
    });
}

// UTF-16 and UTF-8 as Unicode defines them, nothing looser: after a BOM nothing else is tried,
// and a file that says it is UTF-8 is refused at its first byte that is not.
TEST(CsvImportTest, RefusesBytesThatAreNoText) {
    const std::string utf8Bom = "\xEF\xBB\xBFTitle,Password\r\n";  // 19 bytes
    struct NoTextCase {
        std::string name;
        std::string bytes;
        Problem problem;
        std::size_t offset = 0;
    };
    const NoTextCase cases[] = {
        {"neither UTF-8 nor CP932", "Title,Password\r\na\xFF\xFE,p\r\n", Problem::NotText},
        {"CP932 after a UTF-8 BOM", utf8Bom + "\x83\x70,p\r\n", Problem::NotUtf8, 19},
        {"an overlong form", utf8Bom + "\xC0\xAF,p\r\n", Problem::NotUtf8, 19},
        {"an overlong form of three bytes", utf8Bom + "\xE0\x80\xAF,p\r\n", Problem::NotUtf8, 19},
        {"a surrogate in UTF-8", utf8Bom + "\xED\xA0\x80,p\r\n", Problem::NotUtf8, 19},
        {"past U+10FFFF", utf8Bom + "\xF4\x90\x80\x80,p\r\n", Problem::NotUtf8, 19},
        {"a sequence cut short at the end", utf8Bom + "t,\xE3\x81", Problem::NotUtf8, 21},
        {"a lone high surrogate in UTF-16 LE",
         std::string("\xFF\xFE"
                     "a\0\x00\xD8,\0",
                     8),
         Problem::NotText},
        {"a low surrogate first in UTF-16 BE", std::string("\xFE\xFF\xDC\x00\x00a", 6),
         Problem::NotText},
        {"an odd byte at the end of UTF-16",
         std::string("\xFF\xFE"
                     "a\0b",
                     5),
         Problem::NotText},
    };
    for (const NoTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Fault fault = fileFaultOf(c.bytes);
        EXPECT_EQ(fault.problem, c.problem);
        if (c.problem == Problem::NotUtf8) {
            EXPECT_EQ(fault.offset, c.offset);
            EXPECT_EQ(fault.row, 2u);
        }
    }
}

// Bytes that are not UTF-8 are never taken for CP932 unless the user says so: a Windows-1252
// file would otherwise come in as half-width katakana ("ß" is DF, "ﾟ" in CP932), its
// passwords changed without a word. The user who says so gets CP932 byte for byte; a file the
// user calls UTF-8 is refused where it is not.
TEST(CsvImportTest, NeverGuessesAnEncodingSilently) {
    const std::string windows1252 = "Title,Username,Password\r\n\xC9t\xC9,user,Pa\xDFwort1\r\n";
    const Fault notSaid = fileFaultOf(windows1252);
    EXPECT_EQ(notSaid.problem, Problem::NotSaidCp932);
    EXPECT_EQ(notSaid.offset, 25u);
    EXPECT_EQ(notSaid.row, 2u);

    const std::string cp932 = *store::cp932::encode("Title,Password\r\n銀行,パス\r\n");
    EXPECT_EQ(fileFaultOf(cp932).problem, Problem::NotSaidCp932);
    EXPECT_EQ(fileFaultOf(cp932, SourceEncoding::Utf8).problem, Problem::NotUtf8);
    EXPECT_SAME_ENTRIES(importBytes(cp932, {}, false, SourceEncoding::Cp932).entries,
                        (std::vector<store::Entry>{entry("銀行", "*", "*", "パス")}));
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

// Every entry stays reachable by its title: one whose title the book has, or an earlier row,
// comes in under the first free "title (n)", or "group/title" where the file names a group.
TEST(CsvImportTest, GivesTitlesThatAreThereAlreadyOrCameEarlierInTheFileANewOne) {
    const std::string file =
        "Title,Password\r\n銀行,a\r\nメール,b\r\nメール,c\r\n新規,d\r\nメール (2),e\r\n";
    const ImportResult result =
        importBytes(file, {*store::cp932::encode("銀行"), *store::cp932::encode("ガス")});
    EXPECT_SAME_ENTRIES(result.entries, (std::vector<store::Entry>{
                                            entry("銀行 (2)", "*", "*", "a"),
                                            entry("メール", "*", "*", "b"),
                                            entry("メール (2)", "*", "*", "c"),
                                            entry("新規", "*", "*", "d"),
                                            entry("メール (2) (2)", "*", "*", "e"),
                                        }));
    EXPECT_EQ(result.sameTitles, 3u);
    ASSERT_EQ(result.renamed.size(), 3u);
    EXPECT_EQ(result.renamed[1].from, *store::cp932::encode("メール"));
    EXPECT_EQ(result.renamed[1].to, *store::cp932::encode("メール (2)"));

    // When a refused row keeps the file out, nothing is renamed either.
    const ImportResult refused = importBytes(file + ",e\r\n", {*store::cp932::encode("銀行")});
    EXPECT_TRUE(refused.entries.empty());
    EXPECT_EQ(refused.sameTitles, 0u);

    // KeePassXC's Group column starts with the database's top group, Bitwarden's folder not.
    // A group path that is taken too, or cannot be a title, gets a number after all.
    const ImportResult grouped = importBytes(
        "Group,Title,Password\r\nRoot,G,1\r\nRoot/仕事,G,2\r\nRoot/仕事,G,3\r\n"
        "Root/😀,G,4\r\n\"Root/a\nb\",G,5\r\n");
    EXPECT_SAME_ENTRIES(grouped.entries, (std::vector<store::Entry>{
                                             entry("G", "*", "*", "1"),
                                             entry("仕事/G", "*", "*", "2"),
                                             entry("仕事/G (2)", "*", "*", "3"),
                                             entry("G (2)", "*", "*", "4"),
                                             entry("G (3)", "*", "*", "5"),
                                         }));
    EXPECT_SAME_ENTRIES(
        importBytes("folder,name,login_password\r\n,G,1\r\n仕事,G,2\r\n").entries,
        (std::vector<store::Entry>{entry("G", "*", "*", "1"), entry("仕事/G", "*", "*", "2")}));

    // A title as long as a title can be has no room for a number: that row is refused.
    const std::string longest(store::kMaxTitleBytes, 'x');
    const ImportResult full = importBytes(
        "Title,Password\r\n" + longest + ",1\r\n" + longest + ",2\r\nok,3\r\n", {}, true);
    EXPECT_EQ(full.entries.size(), 2u);
    ASSERT_EQ(full.refused.size(), 1u);
    EXPECT_EQ(full.refused[0].problem, Problem::TooLong);
    EXPECT_EQ(full.refused[0].row, 3u);
}

using Losses = std::vector<std::tuple<Lost, std::string, std::size_t>>;

void expectLosses(const ImportResult& result, const Losses& expected) {
    ASSERT_EQ(result.losses.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result.losses[i].what, std::get<0>(expected[i])) << i;
        EXPECT_EQ(result.losses[i].column, std::get<1>(expected[i])) << i;
        EXPECT_EQ(result.losses[i].entries, std::get<2>(expected[i])) << i;
    }
}

// What the store has no place for is counted by what it is, over the entries that come in;
// KeePassXC's icon number and times and Bitwarden's item type, which every entry has, are not.
TEST(CsvImportTest, CountsWhatTheStoreDoesNotKeep) {
    expectLosses(importBytes("Group,Title,Username,Password,URL,Notes,TOTP,Icon,Colour\r\n"
                             "Root,a,u,1,,note,,0,red\r\n"
                             "Root/Sub,b,u,2,,, ,0,blue\r\n"
                             "Root,c,u,3,,,otpauth://totp/x?secret=A,,\r\n"
                             "Root,,u,4,,lost with its row,,0,\r\n",
                             {}, true),
                 {{Lost::Notes, "", 1},
                  {Lost::Column, "Colour", 2},
                  {Lost::Groups, "", 1},
                  {Lost::Totp, "", 1}});
    // Bitwarden's: its folder is a group, its fields are custom fields.
    expectLosses(
        importBytes("folder,favorite,type,name,notes,fields,login_uri,login_username,"
                    "login_password,login_totp\r\n"
                    "仕事,1,login,a,,PIN: 1,,u,1,\r\n"),
        {{Lost::Column, "favorite", 1}, {Lost::CustomFields, "", 1}, {Lost::Groups, "", 1}});
    expectLosses(importBytes(kHeader + "a,u,p,\r\n"), {});
}

// A row refused for characters the store cannot keep names every one of them, in every
// field, each once, and carries its title; of a password only that it holds one.
TEST(CsvImportTest, NamesEveryCharacterARowCannotKeep) {
    const ImportResult result =
        importBytes("Title,Username,Password\r\nCafé 〜 é,Zoë,p😀é\r\n", {}, true);
    ASSERT_EQ(result.refused.size(), 1u);
    const Fault& fault = result.refused[0];
    EXPECT_EQ(fault.problem, Problem::NotCp932);
    EXPECT_EQ(fault.title, "Café 〜 é");
    const std::vector<std::pair<store::EntryField, char32_t>> expected = {
        {store::EntryField::Title, U'é'},
        {store::EntryField::Title, U'〜'},
        {store::EntryField::Login, U'ë'},
        {store::EntryField::Password, U'😀'},
    };
    ASSERT_EQ(fault.others.size() + 1, expected.size());
    EXPECT_EQ(fault.field, expected[0].first);
    EXPECT_EQ(fault.character, expected[0].second);
    for (std::size_t i = 1; i < expected.size(); ++i) {
        EXPECT_EQ(fault.others[i - 1].field, expected[i].first) << i;
        EXPECT_EQ(fault.others[i - 1].character, expected[i].second) << i;
    }
    EXPECT_EQ(fault.others[0].lookalike, U'～');

    // A BOM at the start of a field is a character the store cannot keep, not a mark: the row
    // is refused, never stored with an empty title.
    const ImportResult bom = importBytes("Title,Password\r\n\xEF\xBB\xBFメール,p\r\n", {}, true);
    EXPECT_TRUE(bom.entries.empty());
    ASSERT_EQ(bom.refused.size(), 1u);
    EXPECT_EQ(bom.refused[0].character, U'\uFEFF');
}

}  // namespace
}  // namespace kagirio::exchange
