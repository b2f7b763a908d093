#pragma once

#include <QObject>
#include <QString>

#include "store/Book.h"
#include "store/PasswordChange.h"
#include "ui/Desktop.h"
#include "ui/OffThread.h"
#include "ui/Runtime.h"

class QWidget;

namespace kagirio::windows {

// The change of master password, a command of the main window: a question, three masked
// prompts (current, new, new again), then the derivations off the window's thread with the
// wait cursor, and the book's change. キャンセル at any prompt ends it with nothing changed.
class MasterPasswordChange final : public QObject {
  public:
    MasterPasswordChange(ui::Desktop& desktop, ui::Runtime& runtime, store::Book& book,
                         QWidget& window);

    // Runs the command; does nothing while an earlier one is still deriving.
    void start();
    // A lock came: the answer of a derivation still running is dropped, nothing changes.
    void drop();

  private:
    struct Typed;

    bool askAll(Typed& typed);
    bool newPasswordTaken(Typed& typed);
    void finish(store::PasswordChangeVerdict verdict);

    ui::Desktop& desktop_;
    store::Book& book_;
    ui::OffThread* offThread_;
};

}  // namespace kagirio::windows
