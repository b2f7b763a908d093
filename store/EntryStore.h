#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/Entry.h"
#include "store/LineList.h"

namespace kagirio::store {

// The one in-memory copy of the saved entries: an ordered list of lines, four per entry
// (title, URL, login, password) starting at a base index that is a multiple of 4. Each entry
// also has a handle (EntryId) that names it while it is here; a copy keeps them.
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
    void appendEntry(const Entry& entry);
    void removeEntry(std::size_t base);  // removes the line at base four times
    // Replaces the entry with this handle by entry, which moves to the end with a new handle.
    // When that entry is gone meanwhile, entry is appended and nothing is removed.
    void replaceEntry(EntryId id, const Entry& entry);
    // The base index of the entry with this handle; nullopt when it is not here (any more).
    std::optional<std::size_t> findById(EntryId id) const;
    EntryId idAt(std::size_t base) const { return ids_.at(base / 4); }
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
    void setText(std::string_view text);

  private:
    EntryId nextId();

    LineList lines_;
    std::vector<EntryId> ids_;  // one per entry, in store order
    // Counts on through clearing and loading, so no handle is ever given twice.
    std::uint64_t issued_ = 0;
};

}  // namespace kagirio::store
