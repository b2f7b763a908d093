// The service's parts that need no bus: whose calls are served, what a path names, and the
// session cipher's edges.
#include <gtest/gtest.h>

#include "secretservice/CallerCheck.h"
#include "secretservice/ObjectPaths.h"
#include "secretservice/SessionKey.h"

namespace kagirio::secretservice {
namespace {

TEST(CallerCheckTest, OnlyTheSameUserIsServed) {
    struct Case {
        std::optional<uint> caller;
        uint own;
        bool served;
    };
    const Case cases[] = {
        {1000u, 1000u, true},         {0u, 0u, true},
        {0u, 1000u, false},           {1001u, 1000u, false},
        {std::nullopt, 1000u, false}, {std::nullopt, 0u, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sameUser(c.caller, c.own), c.served)
            << (c.caller ? std::to_string(*c.caller) : "unknown") << " for " << c.own;
    }
}

TEST(ObjectPathsTest, EachPathNamesOneObjectOrNone) {
    store::EntryIdentity identity;
    for (std::size_t i = 0; i < identity.bytes.size(); ++i) {
        identity.bytes[i] = static_cast<std::uint8_t>(0xf0 + i);
    }
    const QString item = itemPath(identity);
    EXPECT_EQ(item,
              "/org/freedesktop/secrets/collection/kagirio/"
              "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    const Target parsed = targetOf(item);
    EXPECT_EQ(parsed.kind, Target::Kind::Item);
    EXPECT_EQ(parsed.item, identity);

    using Kind = Target::Kind;
    const std::pair<const char*, Kind> cases[] = {
        {"/org/freedesktop/secrets", Kind::Service},
        {"/org/freedesktop/secrets/collection/kagirio", Kind::Collection},
        {"/org/freedesktop/secrets/aliases/default", Kind::Collection},
        {"/org/freedesktop/secrets/aliases/login", Kind::None},
        {"/org/freedesktop/secrets/collection/login", Kind::None},
        {"/org/freedesktop/secrets/collection/kagirio/locked/0", Kind::StandIn},
        {"/org/freedesktop/secrets/collection/kagirio/locked/01", Kind::None},
        {"/org/freedesktop/secrets/session/12", Kind::Session},
        {"/org/freedesktop/secrets/session/x", Kind::None},
        {"/org/freedesktop/secrets/prompt/3", Kind::Prompt},
        {"/org/freedesktop/secrets/prompt/", Kind::None},
        {"/org/freedesktop/secrets/collection/kagirio/F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF",
         Kind::None},
        {"/org/freedesktop/secrets/collection/kagirio/f0f1f2f3f4f5f6f7f8f9fafbfcfdfe", Kind::None},
        {"/org/freedesktop/secrets/collection", Kind::Folder},
    };
    for (const auto& [path, kind] : cases) {
        EXPECT_EQ(targetOf(QString::fromLatin1(path)).kind, kind) << path;
    }
    EXPECT_EQ(targetOf(QStringLiteral("/org/freedesktop/secrets/prompt/42")).number, 42u);
}

// A public value outside 1 < y < p - 1 would give a shared secret anyone knows.
TEST(SessionKeyTest, AClientKeyOutsideTheGroupIsRefused) {
    const QByteArray prime = QByteArray::fromHex(
        "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A0879"
        "8E3404DDEF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B"
        "0BFF5CB6F406B7EDEE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF");
    QByteArray primeLessOne = prime;
    primeLessOne[primeLessOne.size() - 1] = '\xfe';
    for (const QByteArray& bad : {QByteArray(), QByteArray(1, '\0'), QByteArray(1, '\1'),
                                  primeLessOne, prime, QByteArray(129, '\1')}) {
        EXPECT_FALSE(SessionKey::agree(bad).has_value()) << bad.toHex().toStdString();
    }
    const std::optional<SessionKey::Agreed> agreed = SessionKey::agree(QByteArray(1, '\2'));
    ASSERT_TRUE(agreed.has_value());
    EXPECT_EQ(agreed->ourPublic.size(), 128);
}

TEST(SessionKeyTest, WhatIsSealedOpensWithItsOwnIvAndNothingElseOpens) {
    std::array<std::uint8_t, 16> bytes{};
    bytes.fill(7);
    const SessionKey key(bytes);
    const std::optional<SessionKey::Sealed> sealed = key.seal("秘密");
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(sealed->iv.size(), 16);
    EXPECT_EQ(sealed->cipher.size(), 16);
    EXPECT_EQ(std::string(*key.open(sealed->iv, sealed->cipher)), "秘密");
    // A fresh IV every time.
    EXPECT_NE(key.seal("秘密")->iv, sealed->iv);

    QByteArray otherIv = sealed->iv;
    otherIv[0] = static_cast<char>(otherIv[0] ^ 1);
    const std::optional<store::WipingString> changed = key.open(otherIv, sealed->cipher);
    EXPECT_TRUE(!changed || std::string(*changed) != "秘密");
    EXPECT_FALSE(key.open(sealed->iv.left(15), sealed->cipher));
    EXPECT_FALSE(key.open(sealed->iv, sealed->cipher.left(15)));
    EXPECT_FALSE(key.open(sealed->iv, QByteArray()));
    bytes.fill(8);
    const std::optional<store::WipingString> wrongKey =
        SessionKey(bytes).open(sealed->iv, sealed->cipher);
    EXPECT_TRUE(!wrongKey || std::string(*wrongKey) != "秘密");
}

}  // namespace
}  // namespace kagirio::secretservice
