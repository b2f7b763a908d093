#include "store/LineList.h"

#include <gtest/gtest.h>

#include <string>

#include "store/Secret.h"

namespace kagirio::store {
namespace {

Lines linesOf(const LineList& list) {
    Lines lines;
    for (std::size_t i = 0; i < list.count(); ++i) {
        lines.push_back(list.at(i));
    }
    return lines;
}

struct SplitCase {
    std::string name;
    std::string text;
    Lines lines;
};

TEST(LineListTest, SplitsTextAtEveryKindOfLineBreak) {
    using namespace std::string_literals;
    const SplitCase cases[] = {
        {"empty text", "", {}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF only", "a\nb\n", {"a", "b"}},
        {"CR only", "a\rb\r", {"a", "b"}},
        {"no final break", "a\r\nb", {"a", "b"}},
        {"a final break gives no extra line", "a\r\n\r\n", {"a", ""}},
        {"one break only", "\r\n", {""}},
        {"LF then CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"CR then CR LF is two breaks", "a\r\r\nb", {"a", "", "b"}},
        {"ends at the first NUL", "a\r\nb\0c\r\nd\r\n"s, {"a", "b"}},
        {"NUL first", "\0a\r\n"s, {}},
        {"spaces and tabs are kept", " a \t\r\n", {" a \t"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(linesOf(LineList::fromText(c.text)), c.lines) << c.name;
    }
}

TEST(LineListTest, KeepsLinesLongerThan4096BytesWhole) {
    const std::string longLine(10000, 'x');
    const LineList list = LineList::fromText(longLine + "\r\nnext\r\n");
    ASSERT_EQ(list.count(), 2u);
    EXPECT_EQ(list.at(0), longLine);
    EXPECT_EQ(list.text(), longLine + "\r\nnext\r\n");
}

TEST(LineListTest, TextEndsEveryLineWithCrLf) {
    EXPECT_EQ(LineList::fromText("a\nb\rc").text(), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(LineList().text(), "");
}

TEST(LineListTest, ReadingAndRemovingPastTheEndDoNothing) {
    LineList list = LineList::fromText("a\r\nb\r\nc\r\n");
    EXPECT_EQ(list.at(3), "");
    EXPECT_EQ(list.at(1000), "");
    list.removeAt(3);
    EXPECT_EQ(list.count(), 3u);
    list.removeAt(1);
    EXPECT_EQ(linesOf(list), (Lines{"a", "c"}));
    EXPECT_EQ(list.textSize(), list.text().size());
}

TEST(LineListTest, MoveLeavesTheSourceEmpty) {
    LineList source = LineList::fromText("a\r\n");
    LineList target = LineList::fromText("x\r\ny\r\n");
    target = std::move(source);
    EXPECT_EQ(linesOf(target), (Lines{"a"}));
    EXPECT_EQ(target.textSize(), 3u);
    EXPECT_EQ(source.count(), 0u);  // NOLINT(bugprone-use-after-move): the state is defined
    EXPECT_EQ(source.textSize(), 0u);
    LineList constructed(std::move(target));
    EXPECT_EQ(constructed.text(), "a\r\n");
    EXPECT_EQ(target.textSize(), 0u);  // NOLINT(bugprone-use-after-move)
    target.append("b");
    EXPECT_EQ(target.text(), "b\r\n");
}

// A shrunk string still holds its old bytes past its end; wiping must reach them.
TEST(WipeTest, ZerosTheWholeBufferNotOnlyTheVisibleBytes) {
    std::string secret(64, 'p');
    secret.resize(3);
    const char* buffer = secret.data();
    const std::size_t capacity = secret.capacity();
    wipe(secret);
    EXPECT_TRUE(secret.empty());
    ASSERT_EQ(secret.data(), buffer);
    for (std::size_t i = 0; i < capacity; ++i) {
        ASSERT_EQ(buffer[i], '\0') << "byte " << i;
    }
}

}  // namespace
}  // namespace kagirio::store
