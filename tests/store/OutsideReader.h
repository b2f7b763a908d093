#pragma once

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace kagirio::store::testing {

// A little-endian 32-bit number of a file.
inline std::uint32_t u32At(const std::string& file, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= std::uint32_t{static_cast<unsigned char>(file[at + i])} << (8 * i);
    }
    return value;
}

// Opens a sealed file the way an outside tool would, from the documented layout and the
// password alone, with nothing of ours but the bytes: the entry text, up to its first NUL.
inline std::optional<std::string> openLikeAnOutsideTool(const std::string& file,
                                                        const std::string& password) {
    if (sodium_init() < 0) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    if (file.size() < 76 || std::memcmp(bytes, "\0KGRSEAL", 8) != 0 || u32At(file, 8) < 1 ||
        u32At(file, 8) > 3) {
        return std::nullopt;
    }
    unsigned char key[32];
    if (crypto_pwhash(key, sizeof key, password.data(), password.size(), bytes + 20,
                      u32At(file, 12), std::size_t{u32At(file, 16)} * 1024,
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return std::nullopt;
    }
    std::string text(file.size() - 76, '\0');
    unsigned long long size = 0;
    const int result = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char*>(text.data()), &size, nullptr, bytes + 60, file.size() - 60,
        bytes, 60, bytes + 36, key);
    sodium_memzero(key, sizeof key);
    if (result != 0) {
        return std::nullopt;
    }
    text.resize(std::min<std::size_t>(text.find('\0'), size));
    return text;
}

}  // namespace kagirio::store::testing
