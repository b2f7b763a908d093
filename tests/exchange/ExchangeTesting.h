#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/ExchangeError.h"
#include "exchange/Import.h"
#include "store/Cp932.h"
#include "store/Entry.h"

namespace kagirio::exchange::testing {

// An entry as a test writes it: four UTF-8 texts, stored as CP932 lines.
inline store::Entry entry(std::string_view title, std::string_view url, std::string_view login,
                          std::string_view password) {
    const auto line = [](std::string_view utf8) {
        const auto stored = store::cp932::encode(utf8);
        EXPECT_TRUE(stored.has_value()) << utf8;
        return stored.value_or(store::Line());
    };
    return store::Entry{line(title), line(url), line(login), line(password)};
}

// Entries compared byte for byte, shown decoded when they differ.
inline std::string shown(const std::vector<store::Entry>& entries) {
    std::string out;
    for (const store::Entry& e : entries) {
        for (const store::Line* field : {&e.title, &e.url, &e.login, &e.password}) {
            out += "[" + store::cp932::decode(*field) + "]";
        }
        out += "\n";
    }
    return out;
}

inline bool sameEntries(const std::vector<store::Entry>& a, const std::vector<store::Entry>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].title != b[i].title || a[i].url != b[i].url || a[i].login != b[i].login ||
            a[i].password != b[i].password) {
            return false;
        }
    }
    return true;
}

#define EXPECT_SAME_ENTRIES(actual, expected)                                \
    EXPECT_TRUE(::kagirio::exchange::testing::sameEntries(actual, expected)) \
        << "got:\n"                                                          \
        << ::kagirio::exchange::testing::shown(actual) << "expected:\n"      \
        << ::kagirio::exchange::testing::shown(expected)

inline ImportResult importBytes(std::string_view bytes, const store::Lines& present = {},
                                bool skipBad = false,
                                SourceEncoding encoding = SourceEncoding::Detect) {
    return importEntries(bytes, present, ImportOptions{.skipBad = skipBad, .encoding = encoding});
}

// The fault a whole file is refused with; a failure of the test when it is taken.
inline Fault fileFaultOf(std::string_view bytes, SourceEncoding encoding = SourceEncoding::Detect) {
    try {
        importBytes(bytes, {}, false, encoding);
    } catch (const ExchangeError& error) {
        return error.fault();
    }
    ADD_FAILURE() << "no file fault for: " << bytes;
    return Fault{};
}

}  // namespace kagirio::exchange::testing
