// An import file as any bytes: what comes in is what the store can hold, and goes out and in
// again unchanged: as CSV in CP932 byte for byte, and as CSV in UTF-8 and as KeePass XML as the
// same text (a character with two CP932 forms may come back in the other).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/ExchangeError.h"
#include "exchange/Export.h"
#include "exchange/Import.h"
#include "store/Cp932.h"
#include "store/EntryCheck.h"

using namespace kagirio;

namespace {

using Entries = std::vector<store::Entry>;

std::string shown(const store::Entry& e, bool decoded) {
    std::string all;
    for (const store::Line* field : {&e.title, &e.url, &e.login, &e.password}) {
        all += (decoded ? store::cp932::decode(*field) : *field) + '\n';
    }
    return all;
}

bool same(const Entries& a, const Entries& b, bool decoded) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (shown(a[i], decoded) != shown(b[i], decoded)) {
            return false;
        }
    }
    return true;
}

Entries exportedAndImported(const Entries& entries, exchange::ExportFormat format,
                            exchange::CsvEncoding encoding) {
    const store::Secret bytes = exchange::exportEntries(entries, format, encoding);
    // CP932 comes in only when named, as the user who exported it names it.
    const exchange::ImportOptions options{.encoding = encoding == exchange::CsvEncoding::Cp932
                                                          ? exchange::SourceEncoding::Cp932
                                                          : exchange::SourceEncoding::Detect};
    exchange::ImportResult again = exchange::importEntries(bytes.view(), {}, options);
    if (!again.refused.empty()) {
        __builtin_trap();
    }
    return std::move(again.entries);
}

bool isText(const store::Entry& entry, bool forXml) {
    for (const store::Line* field : {&entry.title, &entry.url, &entry.login, &entry.password}) {
        for (const char c : *field) {
            if (forXml && static_cast<unsigned char>(c) < 0x20 && c != '\t') {
                return false;
            }
        }
        if (!store::cp932::decodes(*field)) {
            return false;
        }
    }
    return true;
}

void checkRoundTrips(const Entries& entries) {
    using exchange::CsvEncoding;
    using exchange::ExportFormat;
    if (!same(exportedAndImported(entries, ExportFormat::Csv, CsvEncoding::Cp932), entries,
              false)) {
        __builtin_trap();
    }
    bool text = true;
    bool xml = true;
    for (const store::Entry& entry : entries) {
        text = text && isText(entry, false);
        xml = xml && isText(entry, true);
    }
    if (text &&
        !same(exportedAndImported(entries, ExportFormat::Csv, CsvEncoding::Utf8), entries, true)) {
        __builtin_trap();
    }
    if (xml && !same(exportedAndImported(entries, ExportFormat::KeePassXml, CsvEncoding::Utf8),
                     entries, true)) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    exchange::ImportResult result;
    try {
        result = exchange::importEntries(bytes, {}, exchange::ImportOptions{.skipBad = true});
    } catch (const exchange::ExchangeError& notSaid) {
        if (notSaid.fault().problem != exchange::Problem::NotSaidCp932) {
            return 0;
        }
        // As the user who says the file is Shift_JIS reads it.
        try {
            result = exchange::importEntries(
                bytes, {},
                exchange::ImportOptions{.skipBad = true,
                                        .encoding = exchange::SourceEncoding::Cp932});
        } catch (const exchange::ExchangeError&) {
            return 0;
        }
    }
    for (const store::Entry& entry : result.entries) {
        if (entry.title.empty() || entry.url.empty() || entry.login.empty() ||
            entry.password.empty() || store::findEntryFault(entry)) {
            __builtin_trap();
        }
    }
    checkRoundTrips(result.entries);
    return 0;
}
