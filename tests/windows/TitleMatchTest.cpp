#include <gtest/gtest.h>

#include <vector>

#include "find/TitleMatch.h"
#include "store/Line.h"
#include "ui/TextBridge.h"

namespace kagirio::windows {
namespace {

store::Line line(const char* utf8) {
    const auto stored = ui::toLine(QString::fromUtf8(utf8));
    EXPECT_TRUE(stored.has_value()) << utf8;
    return stored.value_or(store::Line());
}

struct MatchCase {
    const char* title;
    const char* url;
    const char* login;
    const char* typed;
    bool found;
};

// Each case is one stored entry and one typed text.
TEST(TitleMatchTest, FindsTheTypedTextWhateverItsWidthKanaOrCase) {
    const MatchCase cases[] = {
        // The same word typed three ways, stored three ways.
        {"アカウント", "*", "*", "ｱｶｳﾝﾄ", true},
        {"アカウント", "*", "*", "あかうんと", true},
        {"アカウント", "*", "*", "アカウント", true},
        {"ｱｶｳﾝﾄ", "*", "*", "あかうんと", true},
        {"あかうんと", "*", "*", "ｱｶｳﾝﾄ", true},
        {"会社のアカウント", "*", "*", "かうん", true},
        // Voiced marks and the long vowel sign, half-width ones included.
        {"ガス料金", "*", "*", "ｶﾞｽ", true},
        {"ガス料金", "*", "*", "がす", true},
        {"ガス料金", "*", "*", "カス", false},
        {"メール", "*", "*", "ﾒｰﾙ", true},
        {"ぱすもキャンペーン", "*", "*", "パスモ", true},
        // Letters and digits of either width, either case.
        {"Ｇｍａｉｌ", "*", "*", "gmail", true},
        {"gmail", "*", "*", "ＧＭＡＩＬ", true},
        {"Bank 2", "*", "*", "bANK ２", true},
        {"No.１２３", "*", "*", "123", true},
        // URL and login count, the password never does; an unfilled "*" is no text.
        {"銀行", "https://bank.example/", "*", "BANK.EX", true},
        {"銀行", "*", "taro@example.jp", "Taro@", true},
        {"銀行", "*", "*", "*", false},
        // A title of "*" is what the user typed, not a field left empty.
        {"*", "*", "*", "*", true},
        {"メモ*", "*", "*", "*", true},
        {"銀行", "*", "*", "ぎんこう", false},
        {"銀行", "*", "*", "銀行 ", false},
    };
    for (const MatchCase& c : cases) {
        find::TitleMatch match;
        match.addEntry(line(c.title), line(c.url), line(c.login));
        EXPECT_EQ(match.matching(QString::fromUtf8(c.typed)).size(), c.found ? 1u : 0u)
            << c.title << " / " << c.url << " / " << c.login << " typed " << c.typed;
    }
}

TEST(TitleMatchTest, GivesMatchesInStoreOrderAndEveryEntryForNoText) {
    find::TitleMatch match;
    match.addEntry(line("メール"), line("*"), line("*"));
    match.addEntry(line("銀行"), line("https://mail.bank.example/"), line("*"));
    match.addEntry(line("ガス"), line("*"), line("*"));
    match.addEntry(line("めーる 2"), line("*"), line("*"));

    EXPECT_EQ(match.matching(QStringLiteral("mail")), (std::vector<std::size_t>{1}));
    EXPECT_EQ(match.matching(QStringLiteral("ﾒｰﾙ")), (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(match.matching(QString()), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_TRUE(match.matching(QStringLiteral("電話")).empty());

    match.clear();
    EXPECT_TRUE(match.matching(QString()).empty());
}

// A stored title whose bytes are not all CP932 still takes part through what it shows.
TEST(TitleMatchTest, AnUndecodableTitleIsFoundByWhatItShows) {
    find::TitleMatch match;
    match.addEntry(store::Line("abc\x81", 4), "*", "*");
    EXPECT_EQ(match.matching(QStringLiteral("ABC")).size(), 1u);
}

}  // namespace
}  // namespace kagirio::windows
