#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

namespace kagirio::exchange {

// Splits CSV text into rows of fields as RFC 4180 reads them: fields separated by commas,
// rows ended by CR LF (or LF, or CR, alone); a field in double quotes may hold commas, line
// breaks and doubled quotes. A quote inside an unquoted field is kept as it is, as spreadsheet
// programs do. Works on UTF-8 and CP932 bytes alike: every byte it looks for is ASCII below
// 0x40, which is never part of a CP932 character.
class CsvReader {
  public:
    // Called for each row that holds anything, with its number as a spreadsheet shows it (the
    // first row is 1; empty rows count but are not passed on). The fields are views into the
    // text, or into copies wiped after the call.
    using RowHandler =
        std::function<void(std::size_t row, std::span<const std::string_view> fields)>;

    // Throws ExchangeError (BrokenQuotes, with the row) when a quoted field is not closed, or
    // something other than a comma or a line break follows its closing quote.
    static void read(std::string_view text, const RowHandler& handleRow);
};

}  // namespace kagirio::exchange
