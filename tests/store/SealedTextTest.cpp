#include "store/SealedText.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <string>

#include "OutsideReader.h"
#include "store/KdfParams.h"

namespace kagirio::store {
namespace {

using testing::openLikeAnOutsideTool;
using testing::u32At;

const KdfParams kCheap = KdfParams::cheapest();

EntryKey keyFor(std::string_view password, const Salt& salt = Salt{1, 2, 3}) {
    return EntryKey::derive(password, salt, kCheap);
}

void putU32(std::string& file, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        file[at + i] = static_cast<char>(value >> (8 * i));
    }
}

TEST(KdfParamsTest, BoundsAdmitOurCostsAndRefuseHostileOnes) {
    EXPECT_EQ(KdfParams::production(), (KdfParams{3, 131072}));
    EXPECT_TRUE(KdfParams::production().withinBounds());
    EXPECT_TRUE(KdfParams::cheapest().withinBounds());
    EXPECT_EQ(KdfParams::costliest(), (KdfParams{4, 262144}));
    EXPECT_TRUE(KdfParams::costliest().withinBounds());
    EXPECT_FALSE((KdfParams{0, 131072}).withinBounds());
    EXPECT_FALSE((KdfParams{5, 131072}).withinBounds());
    EXPECT_FALSE((KdfParams{3, 262145}).withinBounds());
    EXPECT_FALSE((KdfParams{32, 1048576}).withinBounds());  // 36 s here
    EXPECT_FALSE((KdfParams{3, KdfParams::cheapest().memoryKiB - 1}).withinBounds());
    EXPECT_FALSE((KdfParams{3, 0xFFFFFFFF}).withinBounds());
}

TEST(SealedTextTest, HeaderFollowsTheDocumentedLayout) {
    const EntryKey key = keyFor("pw", Salt{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6});
    const std::string text = "title\r\n*\r\n*\r\npassword\r\n";
    const std::string file = sealed::seal(text, key);

    ASSERT_EQ(file.size(), 60 + text.size() + 16);
    EXPECT_EQ(file.substr(0, 8), std::string("\0KGRSEAL", 8));
    EXPECT_EQ(u32At(file, 8), 2u);
    EXPECT_EQ(u32At(file, 12), kCheap.passes);
    EXPECT_EQ(u32At(file, 16), kCheap.memoryKiB);
    EXPECT_EQ(file.substr(20, 16),
              std::string(reinterpret_cast<const char*>(key.salt().data()), 16));
    EXPECT_EQ(file.find("password"), std::string::npos);

    EXPECT_EQ(openLikeAnOutsideTool(file, "pw"), text);
    EXPECT_EQ(openLikeAnOutsideTool(file, "Pw"), std::nullopt);
}

TEST(SealedTextTest, EverySealTakesAFreshNonce) {
    const EntryKey key = keyFor("pw");
    const std::string first = sealed::seal("same text", key);
    const std::string second = sealed::seal("same text", key);
    EXPECT_EQ(first.substr(0, 36), second.substr(0, 36));
    EXPECT_NE(first.substr(36, 24), second.substr(36, 24));
    EXPECT_NE(first.substr(60), second.substr(60));
}

TEST(SealedTextTest, OpensWhatItSealedIncludingTheEmptyText) {
    const EntryKey key = keyFor("");
    for (const std::string text : {"", "a\r\n", "\x83\x4A\x83\x4D\r\n*\r\n*\r\npw\r\n"}) {
        const auto opened = sealed::open(sealed::seal(text, key), key);
        ASSERT_TRUE(opened.has_value()) << text;
        EXPECT_EQ(opened->view(), text);
    }
}

TEST(SealedTextTest, RefusesFilesThatDoNotOpenUnderTheKey) {
    const EntryKey key = keyFor("right");
    const std::string file = sealed::seal("entries\r\n", key);

    EXPECT_FALSE(sealed::open(file, keyFor("wrong")).has_value());
    EXPECT_FALSE(sealed::open(file, keyFor("right", Salt{4, 4, 4})).has_value());
    EXPECT_FALSE(
        sealed::open(file, EntryKey::derive("right", key.salt(), KdfParams{2, 8})).has_value());

    // Every byte is covered: header bytes as additional data, the rest by the tag.
    for (std::size_t at = 0; at < file.size(); ++at) {
        std::string damaged = file;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
        EXPECT_FALSE(sealed::open(damaged, key).has_value()) << "byte " << at;
    }
    for (std::size_t size : {0, 8, 59, 60, 75}) {
        EXPECT_FALSE(sealed::open(file.substr(0, size), key).has_value()) << "size " << size;
    }
    EXPECT_FALSE(sealed::open(file + "x", key).has_value());
}

TEST(SealedTextTest, HeaderIsReadOnlyWhenUsable) {
    const EntryKey key = keyFor("pw");
    const std::string file = sealed::seal("", key);
    const auto header = sealed::readHeader(file.substr(0, 60));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->version, 2u);
    EXPECT_EQ(header->params, kCheap);
    EXPECT_EQ(header->salt, key.salt());
    // Files of the first version, which held the text alone, are read as well.
    const auto first = sealed::readHeader(sealed::seal("", key, sealed::kTextOnlyVersion));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->version, 1u);
    // And those whose entries have hidden fields.
    const auto third = sealed::readHeader(sealed::seal("", key, sealed::kFieldsVersion));
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(third->version, 3u);

    struct Patch {
        std::size_t at;
        std::uint32_t value;
    };
    for (const Patch patch : {Patch{8, 4}, Patch{8, 0}, Patch{12, 0}, Patch{12, 33}, Patch{16, 4},
                              Patch{16, 1048577}, Patch{16, 0xFFFFFFFF}}) {
        std::string patched = file;
        putU32(patched, patch.at, patch.value);
        EXPECT_FALSE(sealed::readHeader(patched).has_value()) << patch.at << "=" << patch.value;
    }
    EXPECT_FALSE(sealed::readHeader(file.substr(0, 59)).has_value());
}

TEST(SealedTextTest, TheMarkTellsSealedFromPlain) {
    EXPECT_TRUE(sealed::hasMark(std::string("\0KGRSEAL", 8)));
    EXPECT_FALSE(sealed::hasMark(std::string("\0KGRSEA", 7)));
    EXPECT_FALSE(sealed::hasMark(std::string("\0KGRSEAX", 8)));
    EXPECT_FALSE(sealed::hasMark("KGRSEAL title\r\n"));
    EXPECT_FALSE(sealed::hasMark(""));
}

TEST(EntryKeyTest, DependsOnPasswordSaltAndCost) {
    const Salt salt{1};
    const EntryKey key = EntryKey::derive("pw", salt, kCheap);
    const auto sameAs = [&](const EntryKey& other) {
        return std::memcmp(key.bytes(), other.bytes(), EntryKey::kSize) == 0;
    };
    EXPECT_TRUE(sameAs(EntryKey::derive("pw", salt, kCheap)));
    EXPECT_FALSE(sameAs(EntryKey::derive("pW", salt, kCheap)));
    EXPECT_FALSE(sameAs(EntryKey::derive("pw", Salt{2}, kCheap)));
    EXPECT_FALSE(sameAs(EntryKey::derive("pw", salt, KdfParams{2, kCheap.memoryKiB})));
    EXPECT_NE(EntryKey::freshSalt(), EntryKey::freshSalt());

    EntryKey moved = EntryKey::derive("pw", salt, kCheap);
    const EntryKey target = std::move(moved);
    EXPECT_TRUE(sameAs(target));
    EXPECT_EQ(moved.bytes(), nullptr);  // NOLINT(bugprone-use-after-move): the state is defined
}

}  // namespace
}  // namespace kagirio::store
