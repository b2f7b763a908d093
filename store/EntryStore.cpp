#include "store/EntryStore.h"

#include <algorithm>
#include <optional>

namespace kagirio::store {

namespace {

constexpr std::size_t kLinesPerEntry = 4;

}  // namespace

std::optional<std::size_t> EntryStore::findByTitle(std::string_view wanted) const {
    // The whole store is scanned: the later of two equal titles wins.
    std::optional<std::size_t> found;
    for (std::size_t k = 0; k < entryCount(); ++k) {
        const std::size_t base = k * kLinesPerEntry;
        if (title(base) == wanted) {
            found = base;
        }
    }
    return found;
}

std::optional<std::size_t> EntryStore::findById(EntryId id) const {
    const auto found = std::find(ids_.begin(), ids_.end(), id);
    if (found == ids_.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - ids_.begin()) * kLinesPerEntry;
}

EntryId EntryStore::nextId() {
    return EntryId{++issued_};
}

EntryStore EntryStore::clone() const {
    EntryStore copy;
    copy.lines_ = lines_.clone();
    copy.ids_ = ids_;
    copy.issued_ = issued_;
    return copy;
}

bool EntryStore::hasTitle(std::string_view title) const {
    return findByTitle(title).has_value();
}

void EntryStore::appendEntry(const Entry& entry) {
    lines_.append(entry.title);
    lines_.append(entry.url);
    lines_.append(entry.login);
    lines_.append(entry.password);
    ids_.push_back(nextId());
}

void EntryStore::removeEntry(std::size_t base) {
    for (std::size_t i = 0; i < kLinesPerEntry; ++i) {
        lines_.removeAt(base);
    }
    ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(base / kLinesPerEntry));
}

void EntryStore::replaceEntry(EntryId id, const Entry& entry) {
    if (const auto base = findById(id)) {
        removeEntry(*base);
    }
    appendEntry(entry);
}

void EntryStore::clear() {
    lines_.clear();
    ids_.clear();
}

std::vector<std::size_t> EntryStore::bases() const {
    std::vector<std::size_t> bases(entryCount());
    for (std::size_t k = 0; k < bases.size(); ++k) {
        bases[k] = k * kLinesPerEntry;
    }
    return bases;
}

Lines EntryStore::titles() const {
    Lines titles;
    titles.reserve(entryCount());
    for (std::size_t k = 0; k < entryCount(); ++k) {
        titles.push_back(title(k * kLinesPerEntry));
    }
    return titles;
}

bool EntryStore::hasEntries() const {
    return !lines_.at(0).empty();
}

void EntryStore::setText(std::string_view text) {
    lines_ = LineList::fromText(text);
    // Only a hand-edited or damaged file gets here. Blank lines closing a partial entry are
    // layout, not data; whatever else stands there is kept, and the entry is completed so the
    // next appended entry starts at a multiple of four.
    while (lines_.count() % kLinesPerEntry != 0 && lines_.at(lines_.count() - 1).empty()) {
        lines_.removeAt(lines_.count() - 1);
    }
    while (lines_.count() % kLinesPerEntry != 0) {
        lines_.append(kUnfilledMarker);
    }
    ids_.clear();
    for (std::size_t k = 0; k < entryCount(); ++k) {
        ids_.push_back(nextId());
    }
}

}  // namespace kagirio::store
