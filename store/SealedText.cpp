#include "store/SealedText.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <utility>

#include "store/LittleEndian.h"
#include "store/Sodium.h"

namespace kagirio::store::sealed {

namespace {

constexpr std::array<unsigned char, 8> kMark{0x00, 0x4B, 0x47, 0x52, 0x53, 0x45, 0x41, 0x4C};

constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kPassesAt = 12;
constexpr std::size_t kMemoryAt = 16;
constexpr std::size_t kSaltAt = 20;
constexpr std::size_t kNonceAt = 36;
constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;

static_assert(kSaltAt + std::tuple_size_v<Salt> == kNonceAt);
static_assert(kNonceAt + kNonceSize == kHeaderSize);
static_assert(kTagSize == crypto_aead_xchacha20poly1305_ietf_ABYTES);

const unsigned char* bytesOf(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* bytesOf(std::string& text) {
    return reinterpret_cast<unsigned char*>(text.data());
}

std::uint32_t readU32(std::string_view file, std::size_t at) {
    return static_cast<std::uint32_t>(readLittleEndian(file.data() + at, 4));
}

void writeU32(std::string& file, std::size_t at, std::uint32_t value) {
    putLittleEndian(file.data() + at, value, 4);
}

// Fills the first kHeaderSize bytes of a sealed file's buffer.
void writeHeader(std::string& file, const EntryKey& key, std::uint32_t version) {
    std::memcpy(file.data(), kMark.data(), kMark.size());
    writeU32(file, kVersionAt, version);
    writeU32(file, kPassesAt, key.params().passes);
    writeU32(file, kMemoryAt, key.params().memoryKiB);
    std::memcpy(file.data() + kSaltAt, key.salt().data(), key.salt().size());
    randombytes_buf(file.data() + kNonceAt, kNonceSize);
}

}  // namespace

bool hasMark(std::string_view file) {
    return file.size() >= kMark.size() && std::memcmp(file.data(), kMark.data(), kMark.size()) == 0;
}

std::optional<Header> readHeader(std::string_view file) {
    if (file.size() < kHeaderSize || !hasMark(file)) {
        return std::nullopt;
    }
    Header header;
    header.version = readU32(file, kVersionAt);
    header.params = KdfParams{readU32(file, kPassesAt), readU32(file, kMemoryAt)};
    std::memcpy(header.salt.data(), file.data() + kSaltAt, header.salt.size());
    const bool known = header.version >= kTextOnlyVersion && header.version <= kFieldsVersion;
    if (!known || !header.params.withinBounds()) {
        return std::nullopt;
    }
    return header;
}

std::string seal(std::string_view text, const EntryKey& key, std::uint32_t version) {
    return sealInPlace(
        text.size(), [text](char* out) { std::memcpy(out, text.data(), text.size()); }, key,
        version);
}

std::string sealInPlace(std::size_t textSize, const std::function<void(char*)>& writeText,
                        const EntryKey& key, std::uint32_t version) {
    ensureSodium();
    // Header, text and tag in one buffer, sized once. libsodium encrypts a message where it
    // lies, and the tag lands right after it.
    std::string file(kHeaderSize + textSize + kTagSize, '\0');
    writeHeader(file, key, version);
    unsigned char* const text = bytesOf(file) + kHeaderSize;
    writeText(reinterpret_cast<char*>(text));
    unsigned long long sealedSize = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(text, &sealedSize, text, textSize, bytesOf(file),
                                               kHeaderSize, nullptr, bytesOf(file) + kNonceAt,
                                               key.bytes());
    return file;
}

std::optional<Secret> open(std::string_view file, const EntryKey& key) {
    const auto header = readHeader(file);
    if (!header || header->params != key.params() || header->salt != key.salt() ||
        file.size() < kSmallestFile) {
        return std::nullopt;
    }
    ensureSodium();
    const std::string_view sealedText = file.substr(kHeaderSize);
    std::string text(sealedText.size() - kTagSize, '\0');
    unsigned long long textSize = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            bytesOf(text), &textSize, nullptr, bytesOf(sealedText), sealedText.size(),
            bytesOf(file), kHeaderSize, bytesOf(file) + kNonceAt, key.bytes()) != 0) {
        wipe(text);
        return std::nullopt;
    }
    return Secret(std::move(text));
}

}  // namespace kagirio::store::sealed
