#pragma once

#include <string>
#include <string_view>

namespace kagirio::store {

// Bytes that must not outlive their use (a password, a decrypted text): wiped when the
// object dies or is cleared. Move-only, so no silent copy stays behind.
class Secret {
  public:
    Secret() = default;
    // Takes the bytes and wipes the string they came in, which a short string's move leaves
    // holding them.
    explicit Secret(std::string&& bytes);
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;
    ~Secret();

    std::string_view view() const { return bytes_; }
    bool empty() const { return bytes_.empty(); }
    std::size_t size() const { return bytes_.size(); }
    void clear();

  private:
    std::string bytes_;
};

// Overwrites a string's whole buffer (capacity included) with zeros and empties it.
void wipe(std::string& bytes);

}  // namespace kagirio::store
