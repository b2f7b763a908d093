#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QWidget>

#include "store/EntryKey.h"
#include "store/KdfParams.h"
#include "store/Line.h"
#include "store/PasswordFile.h"
#include "store/Secret.h"
#include "ui/Desktop.h"
#include "ui/WaitCursor.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kagirio::windows {

class MainWindow;

// The login window: the first window of every run and the program's main window (closing it
// ends the program). Reads "task.dat" when created, runs the first-start set-up once, and
// opens the main window only for the right master password. The key derivations of a login
// run off the window's thread: the window keeps painting meanwhile and takes no second login.
class LoginWindow final : public QWidget {
    Q_OBJECT
  public:
    // mainWindow: the main window, made when first asked for.
    LoginWindow(ui::Desktop& desktop, const store::KdfParams& kdf,
                std::function<MainWindow&()> mainWindow);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    using Entry = std::shared_ptr<const store::Secret>;  // the typed password, CP932 bytes
    // What the derivations of an accepted login hand over.
    struct Derived {
        std::optional<store::EntryKey> key;  // none when no key can open the entry file
        std::optional<store::Line> record;   // the verifier replacing an older plain password
    };

    void readPasswordFile();
    void runFirstStartSetUp();
    void logIn();
    void refuseLogin();
    void quit();
    void hideIncorrect();
    void onKeyRelease(QKeyEvent& key);

    void deriveEntryKey(const Entry& entry);
    void checkDerivedKey(const Entry& entry, const std::shared_ptr<Derived>& derived);
    void accept(Derived& derived);
    template <typename Result, typename Work, typename Then>
    void deriveOffThread(Work work, Then then);
    bool waiting() const { return waitCursor_.has_value(); }

    ui::Desktop& desktop_;
    std::function<MainWindow&()> mainWindow_;
    store::PasswordFile passwordFile_;
    std::optional<ui::WaitCursor> waitCursor_;  // while a derivation runs

    QLineEdit* passwordField_;
    QLabel* incorrectLabel_;
    QPushButton* loginButton_;
};

}  // namespace kagirio::windows
