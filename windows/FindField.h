#pragma once

#include "find/TitleFilter.h"
#include "store/Book.h"

class QLineEdit;
class QListWidget;
class QWidget;

namespace kagirio::windows {

// Find as you type under the title list: a field, hidden until asked for, whose text decides
// which titles the list shows. Closed, it leaves the list and every other control as they
// are; open, the list gives it its lower part, so every row can still be scrolled to.
class FindField {
  public:
    // Made in the window, below the list, hidden.
    FindField(QWidget& window, QListWidget& list, const store::Book& book);

    QLineEdit& field() { return *field_; }
    // Shown, with the keyboard focus and its text selected, so typing replaces it.
    void open();
    // Emptied, so every title is listed again, and hidden.
    void close();
    // A lock: closed, and the titles, URLs and logins it held to find in are let go.
    void forget();
    bool isOpen() const;
    // The window's keys go into the field.
    bool hasKeys() const;
    // The book's entries changed: its titles anew, the field's text still applied.
    void refresh();
    // The list after the field's text.
    void fillList();
    // The stored bytes of the title in this row of the list.
    const store::Line& titleAt(int row) const { return filter_.titleAt(row); }
    // The entry that row of the list stands for.
    store::EntryId entryAt(int row) const { return filter_.entryAt(row); }

  private:
    QWidget& window_;
    QListWidget& list_;
    QLineEdit* field_;
    find::TitleFilter filter_;
};

}  // namespace kagirio::windows
