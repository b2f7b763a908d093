#include "store/Secret.h"

#include <sodium.h>

#include <utility>

namespace kagirio::store {

void wipe(std::string& bytes) {
    // Growing to the capacity never reallocates, and makes every byte the buffer ever held
    // part of the string, so the zeros reach them all.
    bytes.resize(bytes.capacity());
    sodium_memzero(bytes.data(), bytes.size());
    bytes.clear();
}

// A short string lives inside the object itself, so a move copies its bytes and leaves them
// behind in the source: every move wipes the source, the caller's string included.
Secret::Secret(std::string&& bytes) : bytes_(std::move(bytes)) {
    wipe(bytes);
}

Secret::Secret(Secret&& other) noexcept : bytes_(std::move(other.bytes_)) {
    wipe(other.bytes_);
}

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        wipe(bytes_);
        bytes_ = std::move(other.bytes_);
        wipe(other.bytes_);
    }
    return *this;
}

Secret::~Secret() {
    wipe(bytes_);
}

void Secret::clear() {
    wipe(bytes_);
}

WipingString::WipingString(std::string&& text) noexcept : std::string(std::move(text)) {
    wipe(text);
}

WipingString::WipingString(WipingString&& other) noexcept : std::string(std::move(other)) {
    wipe(other);
}

WipingString& WipingString::operator=(WipingString&& other) noexcept {
    return *this = static_cast<std::string&&>(other);
}

WipingString& WipingString::operator=(std::string&& text) noexcept {
    if (this != &text) {
        wipe(*this);
        std::string::operator=(std::move(text));
        wipe(text);
    }
    return *this;
}

WipingString::~WipingString() {
    wipe(*this);
}

}  // namespace kagirio::store
