#pragma once

#include <QWidget>

#include "store/KdfParams.h"
#include "store/PasswordFile.h"
#include "ui/Desktop.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kagirio::windows {

class MainWindow;

// The login window: the first window of every run and the program's main window (closing it
// ends the program). Reads "task.dat" when created, runs the first-start set-up once, and
// opens the main window only for the right master password.
class LoginWindow final : public QWidget {
    Q_OBJECT
  public:
    LoginWindow(ui::Desktop& desktop, const store::KdfParams& kdf);
    void setMainWindow(MainWindow& mainWindow) { mainWindow_ = &mainWindow; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void readPasswordFile();
    void runFirstStartSetUp();
    void logIn();
    void refuseLogin();
    void quit();
    void hideIncorrect();
    void onKeyRelease(QKeyEvent& key);

    ui::Desktop& desktop_;
    MainWindow* mainWindow_ = nullptr;
    store::PasswordFile passwordFile_;

    QLineEdit* passwordField_;
    QLabel* incorrectLabel_;
    QPushButton* loginButton_;
};

}  // namespace kagirio::windows
