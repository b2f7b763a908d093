#pragma once

#include <string_view>
#include <vector>

#include "store/Secret.h"

namespace kagirio::store {

// A value an entry keeps beside its four lines, never shown in the book's windows: what a
// program that stores its secrets here gave and the lines cannot hold exactly. Name and value
// are any bytes; they are wiped like the lines, since a value may be a secret.
struct HiddenField {
    WipingString name;
    WipingString value;
    friend bool operator==(const HiddenField&, const HiddenField&) = default;
};

// An entry's hidden fields: sorted by name (bytes), each name once. Most entries have none.
using HiddenFields = std::vector<HiddenField>;

namespace hidden {

// The value of the field of this name; nullptr when the entry has none.
const WipingString* find(const HiddenFields& fields, std::string_view name);
// Sets the field of this name to value, adding it in its place when there is none.
void set(HiddenFields& fields, std::string_view name, std::string_view value);
// Removes the field of this name, if any.
void drop(HiddenFields& fields, std::string_view name);
// Whether the fields are sorted by name, each name once: what every entry holds.
bool wellFormed(const HiddenFields& fields);

}  // namespace hidden
}  // namespace kagirio::store
