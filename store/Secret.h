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

// A string that overwrites its bytes when it dies, and whose move hands its buffer over and
// wipes what a short string's move leaves behind in the source. It is a std::string in every
// other way, so code that reads or fills it needs no change; an aggregate of them moves
// without copying a secret and needs no destructor of its own.
class WipingString : public std::string {
  public:
    WipingString() = default;
    WipingString(const char* text) : std::string(text) {}
    WipingString(std::string_view text) : std::string(text) {}
    WipingString(const std::string& text) : std::string(text) {}
    // Like Secret's, takes the bytes and wipes the string they came in.
    WipingString(std::string&& text) noexcept;
    WipingString(const WipingString&) = default;
    WipingString(WipingString&& other) noexcept;
    WipingString& operator=(const WipingString&) = default;
    WipingString& operator=(WipingString&& other) noexcept;
    WipingString& operator=(std::string&& text) noexcept;
    using std::string::operator=;
    ~WipingString();
};

}  // namespace kagirio::store
