#include "store/EntryKey.h"

#include <sodium.h>

#include <cstring>
#include <utility>

#include "store/Argon2Calls.h"
#include "store/Sodium.h"
#include "store/StoreError.h"

namespace kagirio::store {

static_assert(std::tuple_size_v<Salt> == crypto_pwhash_SALTBYTES);
static_assert(EntryKey::kSize >= crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

EntryKey EntryKey::derive(std::string_view password, const Salt& salt, const KdfParams& params) {
    ensureSodium();
    auto* key = static_cast<std::uint8_t*>(sodium_malloc(kSize));
    if (key == nullptr) {
        throw StoreError(Problem::KeyOutOfMemory);
    }
    if (argon2Calls().deriveKey(key, kSize, nonNullBytes(password), password.size(), salt.data(),
                                params.passes, params.memoryBytes(),
                                crypto_pwhash_ALG_ARGON2ID13) != 0) {
        sodium_free(key);
        throw StoreError(Problem::KeyOutOfMemory);
    }
    sodium_mprotect_readonly(key);
    return EntryKey(key, salt, params);
}

Salt EntryKey::freshSalt() {
    ensureSodium();
    Salt salt;
    randombytes_buf(salt.data(), salt.size());
    return salt;
}

EntryKey EntryKey::copy() const {
    auto* key = static_cast<std::uint8_t*>(sodium_malloc(kSize));
    if (key == nullptr) {
        throw StoreError(Problem::KeyOutOfMemory);
    }
    std::memcpy(key, key_, kSize);
    sodium_mprotect_readonly(key);
    return EntryKey(key, salt_, params_);
}

bool EntryKey::sameAs(const EntryKey& other) const {
    return sodium_memcmp(key_, other.key_, kSize) == 0;
}

EntryKey::EntryKey(std::uint8_t* key, const Salt& salt, const KdfParams& params)
    : key_(key), salt_(salt), params_(params) {}

EntryKey::EntryKey(EntryKey&& other) noexcept
    : key_(std::exchange(other.key_, nullptr)), salt_(other.salt_), params_(other.params_) {}

EntryKey& EntryKey::operator=(EntryKey&& other) noexcept {
    if (this != &other) {
        sodium_free(key_);
        key_ = std::exchange(other.key_, nullptr);
        salt_ = other.salt_;
        params_ = other.params_;
    }
    return *this;
}

// sodium_free wipes the guarded pages before it releases them.
EntryKey::~EntryKey() {
    sodium_free(key_);
}

}  // namespace kagirio::store
