#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/Entry.h"
#include "store/EntryHistory.h"
#include "store/LineList.h"

namespace kagirio::store {

// The one in-memory copy of the saved entries: an ordered list of lines, four per entry
// (title, URL, login, password) starting at a base index that is a multiple of 4. Each entry
// also has a handle (EntryId) that names it while it is here, and a history (its identity on
// every machine, when it was made and last changed) and its hidden fields (HiddenFields.h); a
// removed entry leaves a Deletion. A copy keeps all of them.
class EntryStore {
  public:
    EntryStore() = default;
    EntryStore(EntryStore&&) noexcept = default;
    EntryStore& operator=(EntryStore&&) noexcept = default;
    // A copy, made only where one is meant (see LineList::clone).
    EntryStore clone() const;

    // Base index of the last entry with exactly this title (two entries may share one after a
    // change); nullopt when none has it.
    std::optional<std::size_t> findByTitle(std::string_view title) const;
    bool hasTitle(std::string_view title) const;
    // A new entry: a fresh identity, made and changed now, with these hidden fields.
    void appendEntry(const Entry& entry, HiddenFields fields = {});
    // Removes the line at base four times; the entry's deletion is marked now. Here, at an
    // addition and at a change, "now" is never at or before any change the store holds,
    // whatever the clock says, so the store's order is the order of its changes' times.
    void removeEntry(std::size_t base);
    // Removes every entry, marking each one's deletion.
    void removeAllEntries();
    // Replaces the entry with this handle by entry, which moves to the end with a new handle;
    // it stays the same entry to every machine (its identity and when it was made) and is
    // changed now. It keeps its hidden fields. When that entry is gone meanwhile, entry is
    // appended as a new one and nothing is removed.
    void replaceEntry(EntryId id, const Entry& entry);
    // The same with these hidden fields in place of the ones it had; false, changing nothing,
    // when the entry is gone.
    bool replaceEntry(EntryId id, const Entry& entry, HiddenFields fields);
    // The base index of the entry with this handle; nullopt when it is not here (any more).
    std::optional<std::size_t> findById(EntryId id) const;
    EntryId idAt(std::size_t base) const { return ids_.at(base / 4); }
    // Forgets every entry and every deletion, as a lock wipes the book: nothing is deleted.
    void clear();
    Lines titles() const;     // lines 0, 4, 8, ... of every complete entry, in store order
    bool hasEntries() const;  // line 0 is not empty
    std::size_t entryCount() const { return lines_.count() / 4; }
    // The base index of every entry, in store order.
    std::vector<std::size_t> bases() const;

    const Line& title(std::size_t base) const { return lines_.at(base); }
    const Line& url(std::size_t base) const { return lines_.at(base + 1); }
    const Line& login(std::size_t base) const { return lines_.at(base + 2); }
    const Line& password(std::size_t base) const { return lines_.at(base + 3); }
    Entry entryAt(std::size_t base) const {
        return {title(base), url(base), login(base), password(base)};
    }

    // The whole text, every line followed by CR LF, written into a buffer of textSize() bytes
    // (see LineList).
    std::size_t textSize() const { return lines_.textSize(); }
    void writeText(char* out) const { lines_.writeText(out); }
    // Replaces all lines by those of a file's text. Trailing empty lines that would leave a
    // partial entry are dropped, and a partial last entry is completed with the unfilled
    // marker, so later entries never land at shifted offsets and no stored byte is lost.
    // The entries get empty histories, no hidden fields, and there are no deletions:
    // setHistory (and setFields) follow.
    void setText(std::string_view text);
    // The history of every entry, in store order, and the deletions, as a file holds them.
    // False, changing nothing, when there are not exactly as many histories as entries.
    bool setHistory(std::vector<EntryHistory> histories, std::vector<Deletion> deletions);

    // The hidden fields of every entry, in store order, as a file holds them. False, changing
    // nothing, when there are not exactly as many as entries.
    bool setFields(std::vector<HiddenFields> fields);

    const EntryHistory& historyAt(std::size_t base) const { return histories_.at(base / 4); }
    const HiddenFields& fieldsAt(std::size_t base) const { return fields_.at(base / 4); }
    const std::vector<HiddenFields>& fields() const { return fields_; }
    // Whether any entry has a hidden field.
    bool hasHiddenFields() const;
    const std::vector<EntryHistory>& histories() const { return histories_; }
    const std::vector<Deletion>& deletions() const { return deletions_; }
    // The entries with their histories and hidden fields, in store order, and the deletions:
    // copies.
    BookState state() const;
    // Replaces everything by the state's entries, in its order, and its deletions. An entry
    // already here (by identity) keeps its handle; the others get new ones.
    void setState(const BookState& state);

  private:
    EntryId nextId();
    Millis nextChangeTime();
    // latest_ from the histories and deletions held.
    void noteTimes();
    void appendLines(const Entry& entry, const EntryHistory& history, HiddenFields fields);
    void removeLines(std::size_t base);

    LineList lines_;
    std::vector<EntryId> ids_;             // one per entry, in store order
    std::vector<EntryHistory> histories_;  // one per entry, in store order
    std::vector<HiddenFields> fields_;     // one per entry, in store order
    std::vector<Deletion> deletions_;
    // Counts on through clearing and loading, so no handle is ever given twice.
    std::uint64_t issued_ = 0;
    // The latest time a change or deletion held here was stamped with.
    Millis latest_ = std::numeric_limits<Millis>::min();
};

}  // namespace kagirio::store
