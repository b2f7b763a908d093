#pragma once

#include <QWidget>

#include "store/KdfParams.h"
#include "store/PasswordFile.h"
#include "ui/Desktop.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kagirio {

class TForm1;

// The login window: the first window of every run and the program's main window (closing it
// ends the program). Reads "task.dat" when created, runs the first-start set-up once, and
// opens the main window only for the right master password.
class TForm3 final : public QWidget {
    Q_OBJECT
  public:
    TForm3(ui::Desktop& desktop, const store::KdfParams& kdf);
    void setMainWindow(TForm1& form1) { form1_ = &form1; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void FormCreate();
    void Button1Click();  // log in
    void Button2Click();  // end the program
    void Edit2Change();
    void FormKeyUp(QKeyEvent& key);

    void runFirstStartSetUp();
    void refuseLogin();

    ui::Desktop& desktop_;
    TForm1* form1_ = nullptr;

    QLabel* Label2;    // "PASSWORD >>"
    QLineEdit* Edit2;  // the password entry
    QLabel* Label1;    // "LOGIN INCORRECT"
    QPushButton* Button1;
    QPushButton* Button2;
    store::PasswordFile Memo1;  // the lines of "task.dat"
};

}  // namespace kagirio
