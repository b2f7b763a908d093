#pragma once

#include <span>

#include "store/Entry.h"
#include "store/Secret.h"

namespace kagirio::exchange {

enum class CsvEncoding {
    Utf8,   // with a BOM, so spreadsheet programs read it as UTF-8
    Cp932,  // the stored bytes as they are, for Japanese spreadsheet programs
};

// Entries as CSV that other keepers read without a mapping step: the header
// "Title","Username","Password","URL", then a row per entry in the given order, every field in
// double quotes (a quote in it doubled), every row ended by CR LF.
class CsvWriter {
  public:
    // Throws ExchangeError (NotUnicode) for UTF-8 when an entry holds bytes that are not text.
    static store::Secret write(std::span<const store::Entry> entries, CsvEncoding encoding);
};

}  // namespace kagirio::exchange
