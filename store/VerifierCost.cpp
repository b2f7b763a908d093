#include "store/VerifierCost.h"

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "store/Sodium.h"

namespace kagirio::store {

namespace {

constexpr std::string_view kPrefix = "$argon2id$v=19$m=";
// Our verifiers have a 16-byte salt and a 32-byte hash; these limits keep well around them
// (8 bytes is Argon2's own least salt), and anything outside is damage.
constexpr std::size_t kMinSaltBytes = 8;
constexpr std::size_t kMinHashBytes = 16;
constexpr std::size_t kMaxBase64Bytes = 64;

// Takes text up to (not including) the separator off the front, and the separator with it.
std::optional<std::string_view> takeUntil(std::string_view& text, char separator) {
    const std::size_t end = text.find(separator);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view part = text.substr(0, end);
    text.remove_prefix(end + 1);
    return part;
}

// A decimal number as libsodium writes it: no sign, no leading zero, 32 bits.
std::optional<std::uint32_t> readNumber(std::optional<std::string_view> digits) {
    if (!digits || digits->empty() || digits->size() > 10 ||
        (digits->size() > 1 && digits->front() == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : *digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Unpadded Base64 that decodes to between minBytes and kMaxBase64Bytes bytes.
bool isBase64Of(std::string_view text, std::size_t minBytes) {
    std::array<unsigned char, kMaxBase64Bytes> bytes{};
    std::size_t size = 0;
    const char* end = nullptr;
    const bool decoded =
        sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &size,
                          &end, sodium_base64_VARIANT_ORIGINAL_NO_PADDING) == 0;
    return decoded && end == text.data() + text.size() && size >= minBytes;
}

}  // namespace

std::optional<KdfParams> verifierCost(std::string_view verifier) {
    if (!verifier.starts_with(kPrefix)) {
        return std::nullopt;
    }
    verifier.remove_prefix(kPrefix.size());
    const auto memoryKiB = readNumber(takeUntil(verifier, ','));
    if (!memoryKiB || !verifier.starts_with("t=")) {
        return std::nullopt;
    }
    verifier.remove_prefix(2);
    const auto passes = readNumber(takeUntil(verifier, ','));
    if (!passes || !verifier.starts_with("p=1$")) {
        return std::nullopt;
    }
    verifier.remove_prefix(4);
    ensureSodium();
    const auto salt = takeUntil(verifier, '$');
    if (!salt || !isBase64Of(*salt, kMinSaltBytes) || !isBase64Of(verifier, kMinHashBytes)) {
        return std::nullopt;
    }
    return KdfParams{*passes, *memoryKiB};
}

}  // namespace kagirio::store
