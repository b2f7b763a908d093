// Text as any bytes through the CP932 converter: typed text (UTF-8) is stored only when it
// reads back as typed, and stored bytes always show.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/Cp932.h"

using namespace kagirio::store;

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // As typed text.
    cp932::EncodeFailure failure;
    if (const auto line = cp932::encode(bytes, &failure)) {
        if (cp932::decode(*line) != bytes) {
            __builtin_trap();
        }
    } else if (failure.lookalike != 0) {
        // The character offered instead is another one, and it can be stored.
        if (failure.lookalike == failure.character ||
            !cp932::encode(cp932::utf8Of(failure.lookalike))) {
            __builtin_trap();
        }
    }

    // As stored bytes: what shows on screen stores again as bytes that show the same.
    const std::string shown = cp932::decode(bytes);
    if (cp932::decodes(bytes)) {
        const auto line = cp932::encode(shown);
        if (!line || cp932::decode(*line) != shown) {
            __builtin_trap();
        }
    }
    return 0;
}
