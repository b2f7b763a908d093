#pragma once

#include <QString>

#include "store/Book.h"
#include "store/Line.h"
#include "windows/TitleMatch.h"

class QListWidget;

namespace kagirio::windows {

// What the title list shows: the titles of the entries a typed text is found in (every title
// for no text), in store order. Each item keeps its title's stored bytes, so a selected item
// names its entry exactly as it does without a filter.
class TitleFilter {
  public:
    // Takes the book's entries anew; after every change of them.
    void take(const store::Book& book);
    // Fills the list, emptied first, with the titles the typed text finds; none is selected.
    void fill(QListWidget& list, const QString& typed) const;

  private:
    TitleMatch match_;
    store::Lines titles_;
};

}  // namespace kagirio::windows
