#pragma once

#include <cstddef>
#include <vector>

#include <QString>

#include "find/TitleMatch.h"
#include "store/Book.h"
#include "store/Line.h"

class QListWidget;

namespace kagirio::find {

// What the title list shows: the titles of the entries a typed text is found in (every title
// for no text), in store order. The stored bytes of each row's title and the handle of its
// entry are kept here, so a selected row names its own entry, with or without a filter and
// whatever other entry has the same title; the list's items hold nothing but the text they
// show.
class TitleFilter {
  public:
    explicit TitleFilter(const store::Book& book) : book_(book) {}

    // Takes the book's titles anew; after every change of the entries.
    void refresh();
    // Lets go of the titles and of the find forms of the titles, URLs and logins (a lock).
    void forget();
    // Fills the list, emptied first, with the titles the typed text finds; none is selected.
    void fill(QListWidget& list, const QString& typed);
    // The stored bytes of the title in this row of the list as last filled.
    const store::Line& titleAt(int row) const { return titles_.at(shown_.at(row)); }
    // The entry the row stands for, as last filled.
    store::EntryId entryAt(int row) const { return ids_.at(shown_.at(row)); }

  private:
    const store::Book& book_;
    store::Lines titles_;
    std::vector<store::EntryId> ids_;  // the entry of each title in titles_
    std::vector<std::size_t> shown_;   // the position in titles_ of each row listed
    // The entries in their find form, made when a text is first looked for after a change:
    // a list without a filter never pays for it.
    TitleMatch match_;
    bool prepared_ = false;
};

}  // namespace kagirio::find
