#include "store/EntryStore.h"

#include <sodium.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "store/ClockCalls.h"
#include "store/Sodium.h"

namespace kagirio::store {

namespace {

constexpr std::size_t kLinesPerEntry = 4;

std::uint64_t freshMark() {
    ensureSodium();
    std::uint64_t mark = 0;
    randombytes_buf(&mark, sizeof mark);
    return mark;
}

EntryHistory freshHistory(Millis now) {
    ensureSodium();
    EntryHistory history;
    randombytes_buf(history.identity.bytes.data(), history.identity.bytes.size());
    history.created = now;
    history.changed = now;
    history.changeMark = freshMark();
    return history;
}

// Now, but never at or before the time given.
Millis after(Millis changed) {
    const Millis now = clockCalls().now();
    if (changed < now) {
        return now;
    }
    return changed < std::numeric_limits<Millis>::max() ? changed + 1 : changed;
}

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

// A change is stamped now, but after every change the store holds, of this entry or another.
// A clock behind another machine's (or set back) would otherwise stamp the user's change
// earlier than the version it replaced, and a merge, which takes the later change, would bring
// that version back; and entries added within one millisecond (an import) would come out of a
// merge, which orders entries by their time, in an order of chance.
Millis EntryStore::nextChangeTime() {
    latest_ = after(latest_);
    return latest_;
}

void EntryStore::noteTimes() {
    latest_ = std::numeric_limits<Millis>::min();
    for (const EntryHistory& history : histories_) {
        latest_ = std::max(latest_, history.changed);
    }
    for (const Deletion& deletion : deletions_) {
        latest_ = std::max(latest_, deletion.deleted);
    }
}

EntryId EntryStore::nextId() {
    return EntryId{++issued_};
}

EntryStore EntryStore::clone() const {
    EntryStore copy;
    copy.lines_ = lines_.clone();
    copy.ids_ = ids_;
    copy.histories_ = histories_;
    copy.fields_ = fields_;
    copy.deletions_ = deletions_;
    copy.issued_ = issued_;
    copy.latest_ = latest_;
    return copy;
}

bool EntryStore::hasTitle(std::string_view title) const {
    return findByTitle(title).has_value();
}

void EntryStore::appendEntry(const Entry& entry, HiddenFields fields) {
    appendLines(entry, freshHistory(nextChangeTime()), std::move(fields));
}

void EntryStore::appendLines(const Entry& entry, const EntryHistory& history, HiddenFields fields) {
    lines_.append(entry.title);
    lines_.append(entry.url);
    lines_.append(entry.login);
    lines_.append(entry.password);
    ids_.push_back(nextId());
    histories_.push_back(history);
    fields_.push_back(std::move(fields));
}

void EntryStore::removeLines(std::size_t base) {
    for (std::size_t i = 0; i < kLinesPerEntry; ++i) {
        lines_.removeAt(base);
    }
    const auto at = static_cast<std::ptrdiff_t>(base / kLinesPerEntry);
    ids_.erase(ids_.begin() + at);
    histories_.erase(histories_.begin() + at);
    fields_.erase(fields_.begin() + at);
}

void EntryStore::removeEntry(std::size_t base) {
    const EntryHistory& history = historyAt(base);
    const Deletion deletion{history.identity, nextChangeTime()};
    removeLines(base);
    deletions_.push_back(deletion);
}

void EntryStore::removeAllEntries() {
    for (const EntryHistory& history : histories_) {
        deletions_.push_back(Deletion{history.identity, nextChangeTime()});
    }
    lines_.clear();
    ids_.clear();
    histories_.clear();
    fields_.clear();
}

void EntryStore::replaceEntry(EntryId id, const Entry& entry) {
    const std::optional<std::size_t> base = findById(id);
    if (!base) {
        appendEntry(entry);
        return;
    }
    replaceEntry(id, entry, fieldsAt(*base));
}

bool EntryStore::replaceEntry(EntryId id, const Entry& entry, HiddenFields fields) {
    const std::optional<std::size_t> base = findById(id);
    if (!base) {
        return false;
    }
    // A change of the hidden fields alone is a change like any other: a merge takes it.
    EntryHistory history = historyAt(*base);
    history.changed = nextChangeTime();
    history.changeMark = freshMark();
    removeLines(*base);
    appendLines(entry, history, std::move(fields));
    return true;
}

void EntryStore::clear() {
    lines_.clear();
    ids_.clear();
    histories_.clear();
    fields_.clear();
    deletions_.clear();
    latest_ = std::numeric_limits<Millis>::min();
}

bool EntryStore::setHistory(std::vector<EntryHistory> histories, std::vector<Deletion> deletions) {
    if (histories.size() != entryCount()) {
        return false;
    }
    histories_ = std::move(histories);
    deletions_ = std::move(deletions);
    noteTimes();
    return true;
}

bool EntryStore::setFields(std::vector<HiddenFields> fields) {
    if (fields.size() != entryCount()) {
        return false;
    }
    fields_ = std::move(fields);
    return true;
}

bool EntryStore::hasHiddenFields() const {
    return std::any_of(fields_.begin(), fields_.end(),
                       [](const HiddenFields& fields) { return !fields.empty(); });
}

BookState EntryStore::state() const {
    BookState state;
    state.entries.reserve(entryCount());
    for (std::size_t k = 0; k < entryCount(); ++k) {
        state.entries.push_back(KnownEntry{entryAt(k * kLinesPerEntry), histories_[k], fields_[k]});
    }
    state.deletions = deletions_;
    return state;
}

void EntryStore::setState(const BookState& state) {
    // An entry that was here keeps its handle, whatever version it now has: a window that
    // shows or edits it goes on naming it through a merge.
    std::map<EntryIdentity, EntryId> handles;
    for (std::size_t k = 0; k < histories_.size(); ++k) {
        handles.emplace(histories_[k].identity, ids_[k]);
    }
    clear();
    for (const KnownEntry& known : state.entries) {
        appendLines(known.entry, known.history, known.fields);
        if (const auto kept = handles.find(known.history.identity); kept != handles.end()) {
            ids_.back() = kept->second;
        }
    }
    deletions_ = state.deletions;
    noteTimes();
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
    histories_.assign(entryCount(), EntryHistory{});
    fields_.assign(entryCount(), HiddenFields{});
    deletions_.clear();
}

}  // namespace kagirio::store
