#pragma once

#include <string_view>

#include "store/Entry.h"
#include "store/HiddenFields.h"

namespace kagirio::store::itemfields {

// The hidden fields of an entry that a program stored through the desktop's secret store
// (SecretItems.h). Only an entry with kItem = "1" is such an item.
inline constexpr std::string_view kItem = "secret-service/item";
inline constexpr std::string_view kItemValue = "1";
// One field per attribute: the prefix and the attribute's name, the attribute's value.
inline constexpr std::string_view kAttributePrefix = "secret-service/attribute/";
// The exact label, secret and content type, only when the lines cannot hold them exactly.
inline constexpr std::string_view kLabel = "secret-service/label";
inline constexpr std::string_view kSecret = "secret-service/secret";
inline constexpr std::string_view kContentType = "secret-service/content-type";

// The hidden fields an entry keeps through the user's own change of its lines (the editor):
// all of them, but for what the lines now tell instead. A changed password drops the exact
// secret and its content type, a changed title the exact label: the new line is the one the
// user meant.
HiddenFields keptThroughEdit(HiddenFields fields, const Entry& before, const Entry& after);

}  // namespace kagirio::store::itemfields
