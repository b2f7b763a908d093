#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "exchange/RowConversion.h"

namespace kagirio::exchange {

// Reads the entries of a KeePass 2 XML file: every entry of every group, wherever the group
// stands, in file order; the old versions an entry keeps in its history are not entries. Of
// each entry the strings Title, UserName, Password and URL are read, all others left.
class KeePassXmlReader {
  public:
    // Called with each entry's number (from 1) and its fields as UTF-8.
    using EntryHandler = std::function<void(std::size_t entry, const RowFields& fields)>;

    // Throws ExchangeError: BrokenXml (with the line), NotKeePassXml, or ProtectedValue when a
    // value is encrypted as inside a database file.
    static void read(std::string_view utf8, const EntryHandler& handleEntry);
};

}  // namespace kagirio::exchange
