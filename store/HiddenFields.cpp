/*
 * Keeps an entry's hidden fields in one sorted vector: lookup, change and removal all start from
 * the same binary search by name, so they are right only while the order that wellFormed tests
 * holds.
 */
#include "store/HiddenFields.h"

#include <algorithm>

namespace kagirio::store::hidden {

namespace {

HiddenFields::const_iterator placeOf(const HiddenFields& fields, std::string_view name) {
    return std::lower_bound(
        fields.begin(), fields.end(), name,
        [](const HiddenField& field, std::string_view wanted) { return field.name < wanted; });
}

}  // namespace

const WipingString* find(const HiddenFields& fields, std::string_view name) {
    const auto at = placeOf(fields, name);
    return at != fields.end() && at->name == name ? &at->value : nullptr;
}

void set(HiddenFields& fields, std::string_view name, std::string_view value) {
    // The offset turns placeOf's const iterator into one that can be written through.
    const auto at = fields.begin() + (placeOf(fields, name) - fields.begin());
    if (at != fields.end() && at->name == name) {
        at->value = value;
        return;
    }
    // The place found is the first name not below the new one, so inserting there keeps the order:
    // "b" goes between "a" and "c".
    fields.insert(at, HiddenField{WipingString(name), WipingString(value)});
}

void drop(HiddenFields& fields, std::string_view name) {
    const auto at = placeOf(fields, name);
    if (at != fields.end() && at->name == name) {
        fields.erase(at);
    }
}

bool wellFormed(const HiddenFields& fields) {
    return std::adjacent_find(fields.begin(), fields.end(),
                              [](const HiddenField& a, const HiddenField& b) {
                                  // Equal neighbours fail too, which rules out duplicates.
                                  return !(a.name < b.name);
                              }) == fields.end();
}

}  // namespace kagirio::store::hidden
