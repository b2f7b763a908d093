#include "exchange/ExportText.h"

#include "exchange/ExchangeError.h"
#include "store/Cp932.h"
#include "store/Secret.h"

namespace kagirio::exchange {

void decodeExport(std::string& cp932, std::span<const store::Entry> entries, std::string* out) {
    const bool whole = store::cp932::decodeOnto(cp932, out);
    store::wipe(cp932);
    if (!whole) {
        store::wipe(*out);
        std::size_t number = 0;
        for (const store::Entry& entry : entries) {
            requireText(entry, ++number);
        }
    }
}

Fault titledFault(Problem problem, const store::Entry& entry, std::size_t number) {
    Fault fault = rowFault(problem, number, Counted::Entry);
    fault.text = store::cp932::decode(entry.title);
    return fault;
}

void requireText(const store::Entry& entry, std::size_t number) {
    for (const store::Line* field : {&entry.title, &entry.url, &entry.login, &entry.password}) {
        if (!store::cp932::decodes(*field)) {
            throw ExchangeError(titledFault(Problem::NotUnicode, entry, number));
        }
    }
}

}  // namespace kagirio::exchange
