#include "store/PlainText.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace kagirio::store::plain {

namespace {

// The mark is a NUL and these letters. A sealed file whose first byte was changed, lost, or
// got a byte put in front of it has them within its first ten bytes.
constexpr std::string_view kMarkLetters = "KGRSEAL";
constexpr std::size_t kMarkSearched = 10;

bool isControl(unsigned char byte) {
    return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F;
}

}  // namespace

bool looksPlain(std::string_view file) {
    if (file.empty()) {
        return true;
    }
    if (file.front() == '\0' || file.substr(0, kMarkSearched).find(kMarkLetters) != file.npos) {
        return false;
    }
    // The text up to the first NUL holds no control byte, and what follows a NUL (which older
    // versions ignored) none but NULs: a random or encrypted block almost surely holds one.
    return std::all_of(file.begin(), file.end(), [](char c) {
        return c == '\0' || !isControl(static_cast<unsigned char>(c));
    });
}

}  // namespace kagirio::store::plain
