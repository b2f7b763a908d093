#pragma once

#include <QWidget>

#include "store/Book.h"
#include "store/Line.h"
#include "store/LoginOutcome.h"
#include "store/LoginTrial.h"
#include "store/Secret.h"
#include "ui/Desktop.h"
#include "ui/OffThread.h"
#include "ui/Runtime.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kagirio::windows {

// The login window: the first window of every run and the program's main window (closing it
// ends the program). Reads "task.dat" when created, runs the first-start set-up once, and
// reports a login only for the right master password. The key derivations run off the
// window's thread: the window keeps painting meanwhile and takes no second login.
class LoginWindow final : public QWidget {
    Q_OBJECT
  public:
    LoginWindow(ui::Desktop& desktop, ui::Runtime& runtime, store::Book& book);

    // After a lock: shown in front, the password field empty and focused, no "LOGIN
    // INCORRECT". The texts and the window stay those of the first login.
    void showForNextLogin();

  signals:
    // The right master password was typed and the book is open: what its loading met is to be
    // told, and what follows the login to be run, by whoever shows the entries.
    void loggedIn(const kagirio::store::LoginOutcome& outcome);
    // The login window closes (Esc, its quit button, its close box, the main window's quit)
    // and the program is about to end: whoever waits for a login hears now that none comes.
    void leaving();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildControls();
    void readPasswordFile();
    void runFirstStartSetUp();
    QString chooseFirstPassword();
    void makePasswordRecord(store::Secret password);
    void storePasswordRecord(store::Line record);
    void logIn();
    void finishLogin(store::LoginVerdict verdict);
    void refuseLogin();
    void quit();
    void hideIncorrect();
    void onKeyRelease(QKeyEvent& key);

    ui::Desktop& desktop_;
    ui::Runtime& runtime_;
    store::Book& book_;
    ui::OffThread* offThread_;

    QLineEdit* passwordField_;
    QLabel* incorrectLabel_;
    QPushButton* loginButton_;
};

}  // namespace kagirio::windows
