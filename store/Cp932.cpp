#include "store/Cp932.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "store/Secret.h"
#include "store/StoreError.h"
#include "store/Utf8.h"

namespace kagirio::store::cp932 {

namespace {

constexpr char32_t kReplacement = U'\uFFFD';
const std::string kReplacementUtf8 = "\xEF\xBF\xBD";

// One iconv conversion, closed when it goes out of scope.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw StoreError(Problem::Cp932Unavailable);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() { iconv_close(cd_); }

    // Converts as much of *in as it can into *out; false with errno set when it stops early.
    bool convert(std::string_view* in, std::string* out, std::size_t* filled) {
        char* inPtr = const_cast<char*>(in->data());
        std::size_t inLeft = in->size();
        char* outPtr = out->data() + *filled;
        std::size_t outLeft = out->size() - *filled;
        const std::size_t result = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
        in->remove_prefix(in->size() - inLeft);
        *filled = out->size() - outLeft;
        return result != static_cast<std::size_t>(-1);
    }

    void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

  private:
    iconv_t cd_;
};

// Opening a conversion costs far more than converting a title, and a list of thousands is
// decoded title by title: each thread keeps one conversion per direction, reset before every
// use. None of them is ever used by two conversions at once.
Converter& decoder() {
    thread_local Converter converter("UTF-8", "CP932");
    converter.reset();
    return converter;
}

Converter& encoder() {
    thread_local Converter converter("CP932", "UTF-8");
    converter.reset();
    return converter;
}

// Doubles the buffer, wiping the old one: the text may be a password.
void grow(std::string* out) {
    std::string larger(out->size() * 2 + 16, '\0');
    larger.replace(0, out->size(), *out);
    wipe(*out);
    out->swap(larger);
}

// The character a UTF-8 sequence starts with, or U+FFFD when the sequence is not valid UTF-8
// (cut short, overlong, a surrogate or past U+10FFFF).
char32_t firstCharacter(std::string_view utf8) {
    const Utf8Sequence first = firstUtf8Sequence(utf8);
    return first.length == 0 ? kReplacement : first.character;
}

bool isAscii(unsigned char byte) {
    return byte < 0x80;
}

// A byte that starts a two-byte character; the byte after it may look like ASCII ("ソ" is
// 83 5C).
bool isLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The top bit of each of eight bytes, which only bytes outside ASCII have.
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// Where the run of ASCII bytes from `at` ends, eight bytes at a time while it lasts.
std::size_t asciiRunEnd(std::string_view bytes, std::size_t at) {
    for (std::uint64_t eight = 0; at + sizeof eight <= bytes.size(); at += sizeof eight) {
        std::memcpy(&eight, bytes.data() + at, sizeof eight);
        if ((eight & kHighBits) != 0) {
            break;
        }
    }
    while (at < bytes.size() && isAscii(static_cast<unsigned char>(bytes[at]))) {
        ++at;
    }
    return at;
}

// The bytes that are not ASCII, eight at a time.
std::size_t nonAsciiCount(std::string_view bytes) {
    std::size_t count = 0;
    std::size_t at = 0;
    for (std::uint64_t eight = 0; at + sizeof eight <= bytes.size(); at += sizeof eight) {
        std::memcpy(&eight, bytes.data() + at, sizeof eight);
        // Each byte's top bit moved to its lowest, and the eight ones or zeros summed into
        // the top byte by the multiplication.
        count += static_cast<std::size_t>((((eight & kHighBits) >> 7) * 0x0101010101010101u) >> 56);
    }
    for (; at < bytes.size(); ++at) {
        count += isAscii(static_cast<unsigned char>(bytes[at])) ? 0 : 1;
    }
    return count;
}

// Converts one stretch of bytes onto the end of *text, each byte that does not decode as
// U+FFFD. Returns whether all decoded.
bool convertStretch(Converter& converter, std::string_view bytes, std::string* text,
                    std::size_t* filled) {
    converter.reset();
    bool whole = true;
    while (!converter.convert(&bytes, text, filled)) {
        if (errno == E2BIG) {
            grow(text);
            continue;
        }
        // EILSEQ or EINVAL (a lead byte at the very end): one byte is lost to the screen.
        whole = false;
        converter.reset();
        if (text->size() - *filled < kReplacementUtf8.size()) {
            grow(text);
        }
        text->replace(*filled, kReplacementUtf8.size(), kReplacementUtf8);
        *filled += kReplacementUtf8.size();
        bytes.remove_prefix(1);
    }
    return whole;
}

// Decodes onto the end of *out, replacing each byte that does not decode; what *out held is
// wiped where it was. Returns whether all decoded.
//
// ASCII decodes to itself, and an exported file is mostly ASCII (tags, URLs, logins): runs of
// it are copied, and only the stretches between them go through the conversion, split where
// no character can be cut: at an ASCII byte whose byte before cannot start a two-byte
// character.
bool decodeInto(std::string_view bytes, std::string* out) {
    Converter& converter = decoder();
    // An ASCII byte gives one byte of UTF-8, any other at most three, U+FFFD included: room
    // for the worst case at once, without three times the room a mostly ASCII text needs.
    std::string text(out->size() + bytes.size() + nonAsciiCount(bytes) * 2, '\0');
    text.replace(0, out->size(), *out);
    std::size_t filled = out->size();
    bool whole = true;
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t asciiStart = at;
        at = asciiRunEnd(bytes, at);
        text.replace(filled, at - asciiStart, bytes.substr(asciiStart, at - asciiStart));
        filled += at - asciiStart;
        const std::size_t stretchStart = at;
        while (at < bytes.size() && !(isAscii(byte(at)) && !isLeadByte(byte(at - 1)))) {
            ++at;
        }
        if (at > stretchStart) {
            whole = convertStretch(converter, bytes.substr(stretchStart, at - stretchStart), &text,
                                   &filled) &&
                    whole;
        }
    }
    text.resize(filled);
    out->swap(text);
    wipe(text);
    return whole;
}

// Converts the whole text; nullopt when a character has no CP932 form. *convertible is the
// number of bytes before the first such character (all of them on success).
std::optional<Line> convertAll(Converter& converter, std::string_view utf8,
                               std::size_t* convertible) {
    const std::size_t size = utf8.size();
    // A character takes at most two bytes in CP932 and at least one in UTF-8.
    Line line(utf8.size() * 2 + 16, '\0');
    std::size_t filled = 0;
    while (!converter.convert(&utf8, &line, &filled)) {
        if (errno == E2BIG) {
            grow(&line);
            continue;
        }
        *convertible = size - utf8.size();
        wipe(line);
        return std::nullopt;
    }
    *convertible = size;
    line.resize(filled);
    std::optional<Line> result(std::move(line));
    wipe(line);  // a short line is copied by the move, not taken
    return result;
}

bool readsBackAs(std::string_view bytes, std::string_view utf8) {
    std::string back;
    const bool same = decodeInto(bytes, &back) && back == utf8;
    wipe(back);
    return same;
}

// The number of bytes of the UTF-8 sequence a valid lead byte starts.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    return (lead & 0xF0) == 0xE0 ? 3 : 4;
}

// The first character of valid, convertible UTF-8 text whose CP932 form decodes to another
// character, one character at a time (CP932 has no shift state, so each converts on its own).
std::optional<EncodeFailure> firstSwappedCharacter(Converter& converter, std::string_view utf8) {
    while (!utf8.empty()) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(utf8.front()));
        const std::string_view character = utf8.substr(0, length);
        utf8.remove_prefix(character.size());
        converter.reset();
        std::size_t convertible = 0;
        std::optional<Line> form = convertAll(converter, character, &convertible);
        std::string back;
        if (form) {
            decodeInto(*form, &back);
            wipe(*form);
        }
        const bool swapped = back != character;
        // A character the conversion drops reads back as nothing: there is nothing to offer.
        const char32_t lookalike = back.empty() ? 0 : firstCharacter(back);
        const EncodeFailure found{firstCharacter(character),
                                  lookalike == kReplacement ? 0 : lookalike};
        wipe(back);
        if (swapped) {
            return found;
        }
    }
    return std::nullopt;
}

// ASCII is the same bytes in CP932 as in UTF-8, both ways (0x5C stays "\\" and 0x7E "~"),
// and most URLs, logins and passwords are nothing else: they need no conversion.
bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return isAscii(static_cast<unsigned char>(c)); });
}

}  // namespace

std::optional<Line> encode(std::string_view utf8, EncodeFailure* failure) {
    if (isAscii(utf8)) {
        return Line(utf8);
    }
    Converter& converter = encoder();
    std::size_t convertible = 0;
    std::optional<Line> line = convertAll(converter, utf8, &convertible);
    if (line && readsBackAs(*line, utf8)) {
        return line;
    }
    if (line) {
        wipe(*line);
    }
    if (failure != nullptr) {
        // The first character in the text: a swapped one before the first without any form.
        const std::string_view rest = utf8.substr(convertible);
        *failure = firstSwappedCharacter(converter, utf8.substr(0, convertible))
                       .value_or(EncodeFailure{firstCharacter(rest), 0});
    }
    return std::nullopt;
}

std::string decode(std::string_view bytes) {
    if (isAscii(bytes)) {
        return std::string(bytes);
    }
    std::string text;
    decodeInto(bytes, &text);
    return text;
}

bool decodeOnto(std::string_view bytes, std::string* out) {
    return decodeInto(bytes, out);
}

bool decodes(std::string_view bytes) {
    if (isAscii(bytes)) {
        return true;
    }
    std::string text;
    const bool whole = decodeInto(bytes, &text);
    wipe(text);
    return whole;
}

std::string utf8Of(char32_t character) {
    std::string out;
    const auto byte = [&out](char32_t value) { out += static_cast<char>(value); };
    if (character < 0x80) {
        byte(character);
    } else if (character < 0x800) {
        byte(0xC0 | (character >> 6));
        byte(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        byte(0xE0 | (character >> 12));
        byte(0x80 | ((character >> 6) & 0x3F));
        byte(0x80 | (character & 0x3F));
    } else {
        byte(0xF0 | (character >> 18));
        byte(0x80 | ((character >> 12) & 0x3F));
        byte(0x80 | ((character >> 6) & 0x3F));
        byte(0x80 | (character & 0x3F));
    }
    return out;
}

}  // namespace kagirio::store::cp932
