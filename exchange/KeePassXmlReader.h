#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "exchange/RowConversion.h"

namespace kagirio::exchange {

// Reads the entries of a KeePass 2 XML file: every entry of every group, wherever the group
// stands (also inside elements the reader does not know), in file order; the old versions an
// entry keeps in its history are not entries, nor those of the recycle bin, wherever Meta and
// the bin's UUID stand. Of each entry the strings Title, UserName, Password and URL are read;
// what else it has (notes, a one-time password, other strings, attachments, history, tags,
// a group below the top one) is told as lost.
class KeePassXmlReader {
  public:
    // Called with each entry's number (from 1) and its fields as UTF-8, and what it loses.
    using EntryHandler =
        std::function<void(std::size_t entry, const RowFields& fields, std::span<const Lost> lost)>;

    // Throws ExchangeError: BrokenXml (with the line), NotKeePassXml, or ProtectedValue when a
    // value is encrypted as inside a database file.
    static void read(std::string_view utf8, const EntryHandler& handleEntry);
};

}  // namespace kagirio::exchange
