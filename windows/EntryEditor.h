#pragma once

#include <optional>

#include <QWidget>

#include "store/Book.h"
#include "store/Entry.h"
#include "store/Line.h"
#include "ui/CopyWatch.h"
#include "ui/Desktop.h"

class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace kagirio::windows {

// The entry editor: one modeless window for adding and changing entries. A submit stores the
// entry in the book (saved at once) and reports it. A cancel (the button, Esc, the close box)
// closes the window and stores nothing: the text typed for an addition stays for the next
// one, while an entry taken out of the book for a change is wiped from the fields.
class EntryEditor final : public QWidget {
    Q_OBJECT
  public:
    // What a submit does; the submit button's caption says it ("決定（Insert）" or
    // "変更（Insert）").
    enum class Mode { Add, Change };

    // copies: where the login and password fields' copies are marked, tracked and taken off.
    EntryEditor(ui::Desktop& desktop, store::Book& book, ui::CopyWatch& copies);

    // Add: add mode, shown, the title field focused; the fields keep what they held.
    void startAdd();
    // Change: shown, filled with the entry, change mode, and the entry's handle held: a submit
    // replaces that entry, whatever other entry has its title.
    void startChange(const store::Entry& entry, store::EntryId id);
    // The program locks: the window is hidden, its fields wiped, and it is in add mode again.
    // True when that dropped anything typed or taken out of the book: an open edit, or the
    // text of a cancelled addition kept for the next one.
    bool dropEdit();

  signals:
    // The entry was stored and saved, added or in place of the one changed.
    void submitted();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void submit();
    void cancel();
    void generatePassword();
    void onKeyPress(QKeyEvent& key);
    void onKeyRelease(QKeyEvent& key);

    void setMode(Mode mode);
    bool readEntry(store::Entry* entry);
    void refuse(QLineEdit* field, const QString& message);
    void finishSubmit();
    void forgetFields();

    ui::Desktop& desktop_;
    store::Book& book_;

    QLineEdit* titleField_;
    QLineEdit* urlField_;
    QLineEdit* loginField_;
    QLineEdit* passwordField_;
    QPushButton* submitButton_;
    Mode mode_ = Mode::Add;
    std::optional<store::EntryId> changing_;  // the entry a change replaces
    bool holdsBookEntry_ = false;             // the fields were filled from the book for a change
};

}  // namespace kagirio::windows
