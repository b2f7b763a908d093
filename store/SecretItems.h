#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/EntryHistory.h"
#include "store/Secret.h"

namespace kagirio::store {

class Book;

// An item's attributes as a client of the desktop's secret store gives them: names and values
// in any Unicode (UTF-8 bytes), sorted by name, each name once.
using ItemAttributes = std::vector<std::pair<std::string, std::string>>;

// A secret as a client hands it over: any bytes, and the content type it named.
struct ItemSecret {
    WipingString bytes;
    std::string contentType = "text/plain";
};

// What a client may read of an item without its secret.
struct ItemInfo {
    EntryIdentity identity;
    std::string label;  // UTF-8, exactly as the client gave it
    ItemAttributes attributes;
    std::int64_t created = 0;   // seconds since 1970-01-01 00:00 UTC
    std::int64_t modified = 0;  // seconds since 1970-01-01 00:00 UTC
};

// The entries that programs stored through the desktop's secret store, as those programs see
// them. An item is an entry of the book: its label is the title, its secret the password,
// git's attributes fill the URL ("protocol://server") and the login ("user"); whatever the
// entry's lines cannot hold exactly (any attribute, a label or secret that is not a storable
// line) is kept exactly in the entry's hidden fields, which travel and merge with it. Entries
// the user made by hand are never items. Every call asks the open book; a locked book has no
// items. Changes are saved at once as the book's own are, and a failed save throws StoreError
// with the book unchanged.
class SecretItems {
  public:
    explicit SecretItems(Book& book) : book_(book) {}

    bool open() const;
    // The items whose attributes include every one wanted (an empty wish: every item), in the
    // book's order.
    std::vector<EntryIdentity> search(const ItemAttributes& wanted) const;
    std::optional<ItemInfo> info(const EntryIdentity& item) const;
    std::optional<ItemSecret> secret(const EntryIdentity& item) const;
    // A new item; with replace, an item whose attributes are exactly these is changed instead
    // (the first one, when there are several) and keeps its identity.
    EntryIdentity create(const std::string& label, const ItemAttributes& attributes,
                         ItemSecret secret, bool replace);
    // False when there is no such item (any more).
    bool remove(const EntryIdentity& item);
    bool setSecret(const EntryIdentity& item, ItemSecret secret);
    bool setLabel(const EntryIdentity& item, const std::string& label);
    bool setAttributes(const EntryIdentity& item, const ItemAttributes& attributes);

  private:
    Book& book_;
};

}  // namespace kagirio::store
