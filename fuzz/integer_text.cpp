// Line 2 of setting.ini as any bytes, read as the auto-clear delay.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/IntegerText.h"

using namespace kagirio::store;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto value = parseInteger(text);
    if (!value) {
        return 0;
    }
    // A value reads back from its decimal form, and nothing may follow a number.
    if (parseInteger(std::to_string(*value)) != value || parseInteger(text + " ").has_value()) {
        __builtin_trap();
    }
    return 0;
}
