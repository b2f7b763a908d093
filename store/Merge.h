#pragma once

#include <cstddef>
#include <vector>

#include "store/EntryHistory.h"
#include "store/Secret.h"

namespace kagirio::store {

// What a merge brought into `ours`, as the user is told it.
struct MergeReport {
    std::size_t added = 0;    // living now, not living in ours before
    std::size_t changed = 0;  // living in both, and the other side's version won
    std::size_t deleted = 0;  // living in ours before, deleted now
    // Titles two or more different living entries share after the merge, where at least one of
    // them came in or changed: both are kept, and the user is told which. In the order the
    // first entry of each stands in the merged book.
    std::vector<WipingString> sharedTitles;
};

struct MergeResult {
    BookState merged;
    MergeReport report;
};

// Merges two copies of a book by entry identity (docs/merging.md):
// - one identity, two living versions: the later (changed, changeMark) wins; on a tie the
//   later created, then the greater title, URL and login bytes; a password is never looked at,
//   so two versions that differ in nothing else keep ours';
// - a deletion mark at or after a version's `changed` deletes it; a change after the mark
//   keeps the entry and drops the mark;
// - deletion marks: the latest per identity, for identities that do not live;
// - entries come out by (changed, changeMark, identity) and marks by identity, whichever side
//   is ours, so merge(a, b) and merge(b, a) give one book, and merging copies in any order
//   gives the same book on every machine.
// An entry's hidden fields belong to its version: they come with the version that wins, and
// are never mixed from two versions.
// One copy of each kept entry is made, into the result; nothing else holds a password.
MergeResult merge(const BookState& ours, const BookState& theirs);

}  // namespace kagirio::store
