#include "store/EntryCheck.h"

#include <array>
#include <string_view>
#include <utility>

namespace kagirio::store {

namespace {

std::optional<FieldFault> faultOf(std::string_view field, std::size_t maxBytes) {
    // Three quick searches rather than one slow one: an import checks every field of
    // thousands of rows.
    if (field.find('\r') != std::string_view::npos || field.find('\n') != std::string_view::npos) {
        return FieldFault::LineBreak;
    }
    if (field.find('\0') != std::string_view::npos) {
        return FieldFault::Nul;
    }
    if (field.size() > maxBytes) {
        return FieldFault::TooLong;
    }
    return std::nullopt;
}

}  // namespace

std::size_t maxBytes(EntryField field) {
    return field == EntryField::Title ? kMaxTitleBytes : kMaxFieldBytes;
}

void markUnfilled(Entry& entry) {
    for (Line* field : {static_cast<Line*>(&entry.url), static_cast<Line*>(&entry.login)}) {
        if (field->empty()) {
            *field = kUnfilledMarker;
        }
    }
}

std::string_view fieldText(std::string_view stored, EntryField field) {
    const bool mayBeUnfilled = field == EntryField::Url || field == EntryField::Login;
    return mayBeUnfilled && stored == kUnfilledMarker ? std::string_view() : stored;
}

std::optional<EntryFault> findEntryFault(const Entry& entry) {
    const std::array<std::pair<EntryField, const Line*>, 4> fields{{
        {EntryField::Title, &entry.title},
        {EntryField::Url, &entry.url},
        {EntryField::Login, &entry.login},
        {EntryField::Password, &entry.password},
    }};
    for (const auto& [field, text] : fields) {
        if (const auto fault = faultOf(*text, maxBytes(field))) {
            return EntryFault{field, *fault};
        }
    }
    return std::nullopt;
}

}  // namespace kagirio::store
