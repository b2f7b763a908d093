// data.dat as any bytes: which form it is taken for, its header, and opening the seal under one
// fixed key at the cheapest cost (a header asking for another cost or salt does not open, so no
// input makes this derive anything), then filling a store from what opened.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "store/EntryFile.h"
#include "store/EntryKey.h"
#include "store/PlainText.h"
#include "store/SealedText.h"

using namespace kagirio::store;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The seeds in corpus/sealed_file are sealed under this key.
    static const EntryKey key =
        EntryKey::derive("master", Salt{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
                         KdfParams::cheapest());
    const std::string_view file(reinterpret_cast<const char*>(data), size);

    // A file is sealed, plain, foreign text or damaged: a sealed one is never taken for any
    // kind of text, and so never sealed over nor reported as a text in the wrong form.
    if (sealed::hasMark(file) && plain::formOf(file) != plain::Form::Damaged) {
        __builtin_trap();
    }
    if (const auto header = sealed::readHeader(file)) {
        if (!header->params.withinBounds() || header->version < sealed::kTextOnlyVersion ||
            header->version > sealed::kFieldsVersion) {
            __builtin_trap();
        }
    }
    // Whatever opens seals again, with a fresh nonce, to a file that opens to the same text.
    if (const auto text = sealed::open(file, key)) {
        const auto again = sealed::open(sealed::seal(text->view(), key), key);
        if (!again || again->view() != text->view()) {
            __builtin_trap();
        }
        // A store filled from it has one history and one set of hidden fields per entry; a
        // file of the first version always fills one.
        EntryStore store;
        const std::uint32_t version = sealed::readHeader(file)->version;
        const bool filled = EntryFile::fillStore(store, text->view(), version, file);
        if ((!filled && version == sealed::kTextOnlyVersion) ||
            (filled && (store.histories().size() != store.entryCount() ||
                        store.fields().size() != store.entryCount()))) {
            __builtin_trap();
        }
    }
    return 0;
}
