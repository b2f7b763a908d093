#include "store/Cp932.h"

#include <errno.h>
#include <iconv.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kagirio::store {
namespace {

using namespace std::string_literals;

const std::string kKagirioUtf8 = "カギリオ";
const Line kKagirioCp932 = "\x83\x4A\x83\x4D\x83\x8A\x83\x49";

TEST(Cp932Test, ConvertsJapaneseBothWays) {
    EXPECT_EQ(cp932::encode(kKagirioUtf8), kKagirioCp932);
    EXPECT_EQ(cp932::decode(kKagirioCp932), kKagirioUtf8);
    EXPECT_TRUE(cp932::decodes(kKagirioCp932));

    const std::string mixed = "ﾊﾝｶｸ 全角 ABC ①";  // half-width kana, kanji, NEC special
    const auto line = cp932::encode(mixed);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(cp932::decode(*line), mixed);
    EXPECT_EQ(cp932::encode(""), Line());
}

// Text of ASCII alone takes a shorter way than text with anything else in it; both must agree
// on every ASCII byte, "\\" and "~" included.
TEST(Cp932Test, AsciiIsTheSameBytesBothWays) {
    std::string ascii;
    for (int c = 1; c < 0x80; ++c) {
        ascii += static_cast<char>(c);
    }
    const Line withKana = ascii + "\x82\xA0";  // あ
    EXPECT_EQ(cp932::decode(ascii), ascii);
    EXPECT_EQ(cp932::decode(withKana), ascii + "あ");
    EXPECT_EQ(cp932::encode(ascii), ascii);
    EXPECT_EQ(cp932::encode(ascii + "あ"), withKana);
    EXPECT_TRUE(cp932::decodes(ascii));
}

TEST(Cp932Test, EncodingReportsTheFirstCharacterWithoutACp932Form) {
    struct Case {
        std::string utf8;
        char32_t character;
    };
    const Case cases[] = {
        {"ok é", U'é'},
        {"絵文字😀あ", U'\U0001F600'},
        {"한국어", U'한'},
        {"bad \xFF byte", U'\uFFFD'},
        {"cut short \xE3\x81", U'\uFFFD'},
        {"surrogate \xED\xA0\x80", U'\uFFFD'},
        {"overlong \xC0\xAF", U'\uFFFD'},
    };
    for (const Case& c : cases) {
        cp932::EncodeFailure failure;
        EXPECT_EQ(cp932::encode(c.utf8, &failure), std::nullopt) << c.utf8;
        EXPECT_EQ(failure.character, c.character) << c.utf8;
        EXPECT_EQ(failure.lookalike, 0u) << c.utf8;  // nothing to offer instead
    }
    EXPECT_EQ(cp932::encode("é"), std::nullopt);  // the report is optional
}

TEST(Cp932Test, DecodingReplacesEachUndecodableByteAndGoesOn) {
    struct Case {
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"a\xFF"
         "b",
         "a\uFFFDb"},
        {"\xFF\xFF", "\uFFFD\uFFFD"},
        {"end \x83", "end \uFFFD"},  // a lead byte with nothing after it
        {"\x83\x4A\x83", "カ\uFFFD"},
        {"nul\0ok"s, "nul\0ok"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp932::decode(c.bytes), c.utf8) << c.utf8;
    }
    EXPECT_FALSE(cp932::decodes("a\xFF"));
    EXPECT_FALSE(cp932::decodes("\x83"));
}

// The whole text through one iconv conversion, one U+FFFD for each byte it stops at: what
// decoding must give, however it splits the text to copy ASCII as it is.
std::string decodedWhole(std::string_view bytes) {
    const iconv_t cd = iconv_open("UTF-8", "CP932");
    std::string out(bytes.size() * 3 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    while (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const std::string_view replacement = "\uFFFD";
        outPtr = std::copy(replacement.begin(), replacement.end(), outPtr);
        outLeft -= replacement.size();
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// ASCII beside two-byte characters whose second byte looks like ASCII, and pairs that do not
// decode, in every mix: random text from the bytes where a wrong split would show.
TEST(Cp932Test, DecodingInStretchesGivesWhatTheWholeTextGives) {
    const std::string tricky =
        "\x5C\x7E\x40\x20"
        "A\x83\x81\x85\x9F\xE0\xFC\xFD\xA0\xB1\xDF\xED\xFA\x7F";
    std::mt19937 random(932);
    std::uniform_int_distribution<std::size_t> pick(0, tricky.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, 12);
    const std::string cases[] = {"\x83\x5C\x83\x5C~", "\x85\x81\x40", "\x81\x20\x41",
                                 "\x81\x81\x40",      "abc\x83",      "\x83"};
    for (const std::string& bytes : cases) {
        EXPECT_EQ(cp932::decode(bytes), decodedWhole(bytes));
    }
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(length(random), '\0');
        for (char& byte : bytes) {
            byte = tricky[pick(random)];
        }
        ASSERT_EQ(cp932::decode(bytes), decodedWhole(bytes)) << ::testing::PrintToString(bytes);
        ASSERT_EQ(cp932::decodes(bytes), decodedWhole(bytes).find("\uFFFD") == std::string::npos);
    }
}

// Two byte forms decode to the same character, so decoded text can never be used to find the
// stored line again: only the stored bytes can.
TEST(Cp932Test, SomeCharactersHaveTwoForms) {
    const Line necSelected = "\xED\x40";
    const Line ibmExtension = "\xFA\x5C";
    EXPECT_EQ(cp932::decode(necSelected), "纊");
    EXPECT_EQ(cp932::decode(ibmExtension), "纊");
    const auto encoded = cp932::encode("纊");
    ASSERT_TRUE(encoded.has_value());
    EXPECT_TRUE(*encoded == necSelected || *encoded == ibmExtension);
    const int formsKept = (cp932::encode(cp932::decode(necSelected)) == necSelected) +
                          (cp932::encode(cp932::decode(ibmExtension)) == ibmExtension);
    EXPECT_EQ(formsKept, 1);
}

// A stored character must read back as the one typed. Where its CP932 form reads back as
// another character, that one is offered instead; characters that keep their form still pass.
TEST(Cp932Test, StoresOnlyWhatReadsBackAsTyped) {
    struct Case {
        std::string typed;
        char32_t refused;  // 0: stored
        char32_t lookalike;
    };
    const Case cases[] = {
        {"¥", U'¥', U'\\'},
        {"£", U'£', U'￡'},
        {"¢", U'¢', U'￠'},
        {"¬", U'¬', U'￢'},
        {"−", U'−', U'－'},
        {"—", U'—', U'―'},
        {"‖", U'‖', U'∥'},
        {"‾", U'‾', U'~'},
        {"〜", U'〜', U'～'},
        {"a¥b£c−d", U'¥', U'\\'},
        {"ok＄−", U'−', U'－'},  // the first swapped character, after good ones
        {"−é", U'−', U'－'},     // swapped before one with no form at all
        {"é−", U'é', 0},
        // A tag character, which the conversion drops: nothing reads back, nothing is offered.
        {"a\U000E0039b", U'\U000E0039', 0},
        {"カナ ﾊﾝｶｸ ①Ⅹ㈱", 0, 0},
        {"纊 髙 﨑 ∵ ≒", 0, 0},      // NEC and IBM extension kanji, symbols with two forms
        {"\\~ ￠￡￢－―∥～", 0, 0},  // the look-alikes themselves
    };
    for (const Case& c : cases) {
        cp932::EncodeFailure failure;
        const auto line = cp932::encode(c.typed, &failure);
        if (c.refused == 0) {
            ASSERT_TRUE(line.has_value()) << c.typed;
            EXPECT_EQ(cp932::decode(*line), c.typed);
            continue;
        }
        EXPECT_EQ(line, std::nullopt) << c.typed;
        EXPECT_EQ(failure.character, c.refused) << c.typed;
        EXPECT_EQ(failure.lookalike, c.lookalike) << c.typed;
    }
}

// The one character a message names, in each length UTF-8 gives one.
TEST(Cp932Test, ACharacterIsWrittenAsUtf8InEachLength) {
    EXPECT_EQ(cp932::utf8Of(U'A'), "A");
    EXPECT_EQ(cp932::utf8Of(U'é'), "é");
    EXPECT_EQ(cp932::utf8Of(U'〜'), "〜");
    EXPECT_EQ(cp932::utf8Of(U'😀'), "😀");
}

}  // namespace
}  // namespace kagirio::store
