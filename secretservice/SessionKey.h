#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <QByteArray>

#include "store/Secret.h"

namespace kagirio::secretservice {

// The key of one "dh-ietf1024-sha256-aes128-cbc-pkcs7" session: Diffie-Hellman over the
// second Oakley group (1024 bits, generator 2), the shared secret padded to the prime's 128
// bytes and put through HKDF-SHA-256 (no salt, no info) to an AES-128 key; each secret is
// AES-128-CBC with PKCS#7 padding under a fresh random IV. Every primitive is OpenSSL's: the
// protocol fixes them, and the book's own cryptography stays with libsodium.
class SessionKey {
  public:
    // Our half of the exchange and the key, for a client's public key (big-endian bytes);
    // nothing for a key that is not a valid element of the group.
    struct Agreed;
    static std::optional<Agreed> agree(const QByteArray& clientPublic);

    SessionKey(const SessionKey&) = delete;
    SessionKey& operator=(const SessionKey&) = delete;
    SessionKey(SessionKey&& other) noexcept;
    SessionKey& operator=(SessionKey&& other) noexcept;
    ~SessionKey();

    struct Sealed {
        QByteArray iv;  // the secret's parameters on the wire
        QByteArray cipher;
    };
    // Nothing only when OpenSSL fails.
    std::optional<Sealed> seal(std::string_view plain) const;
    // Nothing for a wrong IV, a cipher text that is no whole number of blocks, or bad padding.
    std::optional<store::WipingString> open(const QByteArray& iv, const QByteArray& cipher) const;

    // The key as raw bytes, for building one from a known exchange.
    explicit SessionKey(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

  private:
    std::array<std::uint8_t, 16> bytes_{};
};

struct SessionKey::Agreed {
    QByteArray ourPublic;  // big-endian, 128 bytes
    SessionKey key;
};

// The last step of the exchange on its own, as both sides take it: the AES key from the
// shared secret's 128 bytes. Nothing when OpenSSL fails.
std::optional<std::array<std::uint8_t, 16>> aesKeyFromShared(std::string_view shared);

}  // namespace kagirio::secretservice
