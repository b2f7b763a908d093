#pragma once

#include <span>

#include "store/Entry.h"
#include "store/Secret.h"

namespace kagirio::exchange {

// Entries as a KeePass 2 XML file (what KeePass 2 exports and what `keepassxc-cli import`
// reads), in UTF-8: one group named "カギリオ" holding an entry per stored entry, in the given
// order, with the strings Title, UserName, Password and URL. The password is marked to be
// protected in memory by the keeper that reads it, and written as plain text, as the format
// does.
class KeePassXmlWriter {
  public:
    // Throws ExchangeError: NotUnicode when an entry holds bytes that are not text,
    // NotXmlText when it holds a control character XML cannot carry.
    static store::Secret write(std::span<const store::Entry> entries);
};

}  // namespace kagirio::exchange
