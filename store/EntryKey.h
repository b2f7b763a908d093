#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "store/KdfParams.h"

namespace kagirio::store {

using Salt = std::array<std::uint8_t, 16>;

// What a key is derived with, besides the password: copied to the thread that derives it.
struct KeyRecipe {
    Salt salt{};
    KdfParams params;
};

// The 32-byte key that seals "data.dat", with the salt and cost it was derived with.
// The key lives in guarded, locked memory and is wiped when the object dies. Move-only.
class EntryKey {
  public:
    static constexpr std::size_t kSize = 32;

    // Argon2id 1.3 over the password bytes. Throws StoreError when memory runs out. Touches
    // nothing but its arguments, so it may run on any thread.
    static EntryKey derive(std::string_view password, const Salt& salt, const KdfParams& params);
    static EntryKey derive(std::string_view password, const KeyRecipe& recipe) {
        return derive(password, recipe.salt, recipe.params);
    }
    static Salt freshSalt();
    // The same key in guarded memory of its own, for a worker that compares another with it.
    EntryKey copy() const;
    // Whether the other key has the same bytes, compared in constant time.
    bool sameAs(const EntryKey& other) const;

    EntryKey(EntryKey&& other) noexcept;
    EntryKey& operator=(EntryKey&& other) noexcept;
    EntryKey(const EntryKey&) = delete;
    EntryKey& operator=(const EntryKey&) = delete;
    ~EntryKey();

    const std::uint8_t* bytes() const { return key_; }
    const Salt& salt() const { return salt_; }
    const KdfParams& params() const { return params_; }

  private:
    EntryKey(std::uint8_t* key, const Salt& salt, const KdfParams& params);

    std::uint8_t* key_ = nullptr;  // sodium_malloc'd
    Salt salt_{};
    KdfParams params_{};
};

}  // namespace kagirio::store
