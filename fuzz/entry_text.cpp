// The entry text of data.dat as any bytes: setting it as the store's text, writing the store's
// text back, and the test that tells an older plain file from a damaged one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/EntryStore.h"
#include "store/PlainText.h"

using namespace kagirio::store;

namespace {

std::size_t lineBreaks(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = text.find("\r\n"); at != text.npos; at = text.find("\r\n", at + 2)) {
        ++count;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    EntryStore store;
    store.setText(text);
    std::string written(store.textSize(), '\0');
    store.writeText(written.data());

    // Whole entries only, each line ended by CR LF and holding no other break; the length a
    // save sizes its buffer by is the text's.
    if (store.textSize() != written.size() || lineBreaks(written) != store.entryCount() * 4 ||
        written.find_first_of(std::string_view("\0", 1)) != written.npos ||
        lineBreaks(written) !=
            static_cast<std::size_t>(std::count(written.begin(), written.end(), '\n'))) {
        __builtin_trap();
    }
    // What the store writes reads back as the same store.
    EntryStore again;
    again.setText(written);
    std::string rewritten(again.textSize(), '\0');
    again.writeText(rewritten.data());
    if (rewritten != written) {
        __builtin_trap();
    }
    // A text taken for an older plain file still looks plain once written back, so a file read
    // as plain never turns into one that is refused.
    if (plain::looksPlain(text) && !plain::looksPlain(written)) {
        __builtin_trap();
    }
    return 0;
}
