#include "store/Cp932.h"

#include <errno.h>
#include <iconv.h>

#include <string>
#include <utility>

#include "store/Secret.h"
#include "store/StoreError.h"

namespace kagirio::store::cp932 {

namespace {

constexpr char32_t kReplacement = U'\uFFFD';
const std::string kReplacementUtf8 = "\xEF\xBF\xBD";

// One iconv conversion, closed when it goes out of scope.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw StoreError(messages::cp932Unavailable());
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
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    if (utf8.empty()) {
        return kReplacement;
    }
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        return kReplacement;
    }
    if (utf8.size() < length) {
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return kReplacement;
        }
        value = (value << 6) | (byte(i) & 0x3F);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    if (value < smallest || value > 0x10FFFF || surrogate) {
        return kReplacement;
    }
    return value;
}

// Decodes into *out, replacing each byte that does not decode. Returns whether all decoded.
bool decodeInto(std::string_view bytes, std::string* out) {
    Converter converter("UTF-8", "CP932");
    // Every byte gives at most three bytes of UTF-8, U+FFFD included.
    std::string text(bytes.size() * 3 + 16, '\0');
    std::size_t filled = 0;
    bool whole = true;
    while (!converter.convert(&bytes, &text, &filled)) {
        if (errno == E2BIG) {
            grow(&text);
            continue;
        }
        // EILSEQ or EINVAL (a lead byte at the very end): one byte is lost to the screen.
        whole = false;
        converter.reset();
        if (text.size() - filled < kReplacementUtf8.size()) {
            grow(&text);
        }
        text.replace(filled, kReplacementUtf8.size(), kReplacementUtf8);
        filled += kReplacementUtf8.size();
        bytes.remove_prefix(1);
    }
    text.resize(filled);
    out->swap(text);
    wipe(text);
    return whole;
}

}  // namespace

std::optional<Line> encode(std::string_view utf8, EncodeFailure* failure) {
    Converter converter("CP932", "UTF-8");
    // A character takes at most two bytes in CP932 and at least one in UTF-8.
    Line line(utf8.size() * 2 + 16, '\0');
    std::size_t filled = 0;
    while (!converter.convert(&utf8, &line, &filled)) {
        if (errno == E2BIG) {
            grow(&line);
            continue;
        }
        if (failure != nullptr) {
            failure->character = firstCharacter(utf8);
        }
        wipe(line);
        return std::nullopt;
    }
    line.resize(filled);
    std::optional<Line> result(std::move(line));
    wipe(line);  // a short line is copied by the move, not taken
    return result;
}

std::string decode(std::string_view bytes) {
    std::string text;
    decodeInto(bytes, &text);
    return text;
}

bool decodes(std::string_view bytes) {
    std::string text;
    const bool whole = decodeInto(bytes, &text);
    wipe(text);
    return whole;
}

}  // namespace kagirio::store::cp932
