#include <gtest/gtest.h>

#include <string>

#include "exchange/Messages.h"
#include "store/Cp932.h"

namespace kagirio::exchange {
namespace {

TEST(MessagesTest, TheLocaleVariablesChooseTheLanguageInTheirOrder) {
    const struct {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        Language language;
    } cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", Language::Japanese},
        {nullptr, nullptr, "ja", Language::Japanese},
        {nullptr, nullptr, "en_US.UTF-8", Language::English},
        {nullptr, nullptr, nullptr, Language::English},
        {"C", nullptr, "ja_JP.UTF-8", Language::English},
        {"", "ja_JP.eucJP", "C", Language::Japanese},
        {nullptr, "POSIX", "ja_JP.UTF-8", Language::English},
        {"ja_JP.UTF-8", "C", "C", Language::Japanese},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(languageOf(c.lcAll, c.lcMessages, c.lang), c.language)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

Fault notCp932(store::EntryField field, char32_t lookalike) {
    Fault fault = rowFault(Problem::NotCp932, 7, Counted::Row, field);
    fault.character = U'〜';
    fault.lookalike = lookalike;
    return fault;
}

// A few sentences in both languages; a character of the password is never shown. A row
// refused for several characters names each.
TEST(MessagesTest, SaysEachFaultWithItsPlace) {
    Fault notUtf8 = fileFault(Problem::NotUtf8);
    notUtf8.row = 3;
    notUtf8.offset = 41;
    Fault twoCharacters = rowFault(Problem::NotCp932, 7);
    twoCharacters.character = U'é';
    twoCharacters.others = {Unstorable{store::EntryField::Password, U'😀', 0}};
    const struct {
        Fault fault;
        std::string japanese;
        std::string english;
    } cases[] = {
        {rowFault(Problem::NoTitle, 3), "3 行目: タイトルがありません。", "Row 3: no title."},
        {rowFault(Problem::LineBreak, 2, Counted::Entry, store::EntryField::Url),
         "2 件目: URLに改行が含まれています。1 行にしてください。",
         "Entry 2: the URL holds a line break; make it one line."},
        {rowFault(Problem::Nul, 5, Counted::Row, store::EntryField::Login),
         "5 行目: ログインに NUL 文字 (U+0000) が含まれています。取り除いてください。",
         "Row 5: the login holds a NUL character (U+0000); remove it."},
        {rowFault(Problem::TooLong, 4, Counted::Row, store::EntryField::Title),
         "4 行目: タイトルが長すぎます（4095 バイトまで）。",
         "Row 4: the title is too long (at most 4095 bytes)."},
        {notCp932(store::EntryField::Title, U'～'),
         "7 行目: "
         "タイトルの「〜」(U+301C)はシフトJISで保存できません。代わりに「～」(U+FF5E)を使って"
         "ください。",
         "Row 7: the title's \"〜\" (U+301C) cannot be stored in Shift_JIS; use \"～\" (U+FF5E) "
         "instead."},
        {notCp932(store::EntryField::Login, 0),
         "7 行目: "
         "ログインの「〜」(U+301C)はシフトJISで保存できません。別の文字に置き換えてください。",
         "Row 7: the login's \"〜\" (U+301C) cannot be stored in Shift_JIS; replace it with "
         "another character."},
        {notCp932(store::EntryField::Password, U'～'),
         "7 行目: "
         "パスワードに、シフトJISで保存できない文字があります。別の文字に置き換えてください。",
         "Row 7: the password holds a character that cannot be stored in Shift_JIS; replace it "
         "with another character."},
        {fileFault(Problem::FileExists, "out.csv"), "ファイル out.csv は既にあります。",
         "The file out.csv already exists."},
        {notUtf8,
         "UTF-8 のはずのファイルの 3 行目、バイト位置 41 に、UTF-8 として正しくないバイ"
         "トがあります。何も読み込みませんでした。",
         "The file should be UTF-8 but is not at line 3, byte offset 41; nothing was imported."},
        {twoCharacters,
         "7 行目: タイトルの「é」(U+00E9)はシフトJISで保存できません。別の文字に置き換えてくだ"
         "さい。パスワードに、シフトJISで保存できない文字があります。別の文字に置き換えてくださ"
         "い。",
         "Row 7: the title's \"é\" (U+00E9) cannot be stored in Shift_JIS; replace it with "
         "another character. Also the password holds a character that cannot be stored in "
         "Shift_JIS; replace it with another character."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(c.fault, Language::Japanese), c.japanese);
        EXPECT_EQ(describe(c.fault, Language::English), c.english);
    }
}

TEST(MessagesTest, EveryProblemHasASentenceInBothLanguages) {
    for (int p = 0; p <= static_cast<int>(Problem::NotXmlText); ++p) {
        const Fault fault = rowFault(static_cast<Problem>(p), 1);
        for (const Language language : {Language::Japanese, Language::English}) {
            const std::string text = describe(fault, language);
            EXPECT_GT(text.size(), 12u) << p << ": " << text;
        }
    }
}

TEST(MessagesTest, SummariesAndTheWarningBeforeAnExport) {
    EXPECT_EQ(importSummary(12, 2, Language::Japanese),
              "12 件を読み込みました（同じタイトル 2 件）");
    EXPECT_EQ(importSummary(1, 0, Language::English),
              "Imported 1 entry (0 with a title already there)");
    EXPECT_EQ(
        renamedLine(Renamed{"Google", *store::cp932::encode("個人/Google")}, Language::Japanese),
        "「Google」→「個人/Google」");
    EXPECT_EQ(lossLine(Loss{Lost::Column, "Colour", 2}, Language::English),
              "column \"Colour\": 2 rows");
    EXPECT_EQ(lossLine(Loss{Lost::Notes, {}, 1}, Language::Japanese), "メモ: 1 件");
    Fault titled = rowFault(Problem::NoPassword, 3);
    titled.title = "Café";
    EXPECT_EQ(describeWithTitle(titled, Language::Japanese),
              "3 行目「Café」: パスワードがありません。");
    EXPECT_EQ(describe(titled, Language::Japanese), "3 行目: パスワードがありません。");
    EXPECT_EQ(exportSummary(3, Language::Japanese), "3 件を書き出しました。");
    EXPECT_EQ(exportSummary(1, Language::English), "Exported 1 entry.");
    EXPECT_TRUE(
        exportWarning(Language::Japanese).starts_with("書き出したファイルは暗号化されません。"));
    EXPECT_NE(exportWarning(Language::Japanese).find("削除してください"), std::string::npos);
}

}  // namespace
}  // namespace kagirio::exchange
