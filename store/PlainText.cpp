#include "store/PlainText.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace kagirio::store::plain {

namespace {

using namespace std::string_view_literals;

// The seal's mark: a NUL and the letters. A sealed file whose first byte was changed, lost, or
// got a byte put in front of it has the letters within its first ten bytes.
constexpr std::string_view kMark = "\0KGRSEAL"sv;
constexpr std::string_view kMarkLetters = kMark.substr(1);
constexpr std::size_t kMarkSearched = 10;

// UTF-32 little-endian begins as UTF-16 little-endian does, so it is covered by that one.
constexpr std::array kByteOrderMarks = {
    "\xFF\xFE"sv,      // UTF-16 (and UTF-32) little-endian
    "\xFE\xFF"sv,      // UTF-16 big-endian
    "\0\0\xFE\xFF"sv,  // UTF-32 big-endian
};

constexpr char kDosEndOfFile = '\x1A';

bool isControl(unsigned char byte) {
    return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F;
}

bool startsWithByteOrderMark(std::string_view file) {
    for (const std::string_view mark : kByteOrderMarks) {
        if (file.starts_with(mark)) {
            return true;
        }
    }
    return false;
}

// A file without a byte-order mark: plain text, NULs only at its end; text and NULs mixed
// (UTF-16 without a mark, mostly); or anything with another control byte, which a random or
// encrypted block almost surely holds.
Form formOfBody(std::string_view body) {
    bool nulSeen = false;
    bool textAfterNul = false;
    for (const char c : body) {
        if (c == '\0') {
            nulSeen = true;
        } else if (isControl(static_cast<unsigned char>(c))) {
            return Form::Damaged;
        } else {
            textAfterNul = textAfterNul || nulSeen;
        }
    }
    if (textAfterNul) {
        return Form::ForeignText;
    }
    // Nothing but NULs from the first byte on holds no text at all: a file zeroed by a crash
    // or a sealed one cut short, not an older version's empty store.
    return !body.empty() && body.front() == '\0' ? Form::Damaged : Form::Plain;
}

// A sealed file whose first byte changed, or one cut short within its mark.
bool looksLikeDamagedSeal(std::string_view file) {
    return file.substr(0, kMarkSearched).find(kMarkLetters) != file.npos ||
           (file.size() > 1 && kMark.starts_with(file));
}

}  // namespace

Form formOf(std::string_view file) {
    if (looksLikeDamagedSeal(file)) {
        return Form::Damaged;
    }
    if (startsWithByteOrderMark(file)) {
        return Form::ForeignText;
    }
    return formOfBody(textOf(file));
}

std::string_view textOf(std::string_view plainFile) {
    if (plainFile.ends_with(kDosEndOfFile)) {
        plainFile.remove_suffix(1);
    }
    return plainFile;
}

}  // namespace kagirio::store::plain
