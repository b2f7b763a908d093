#pragma once

#include <memory>
#include <string_view>

#include <QWidget>

#include "store/EntryFile.h"
#include "store/EntryStore.h"
#include "store/KdfParams.h"
#include "store/Line.h"
#include "store/Settings.h"
#include "ui/Desktop.h"
#include "ui/IntervalTimer.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kagirio {

namespace windows {
class ClickLabel;
}
class TForm2;
class TForm3;

// The main window: the title list, the detail display of the selected entry with its
// auto-clear, and the commands. It owns the entry store and the settings for the whole run.
class TForm1 final : public QWidget {
    Q_OBJECT
  public:
    TForm1(ui::Desktop& desktop, const store::KdfParams& kdf, TForm3& form3);
    void setEditor(TForm2& form2) { form2_ = &form2; }

    // Called by the login window with the accepted master password (CP932 bytes).
    // passwordFileRead: false when "task.dat" could not be read; nothing is saved then.
    void unlockEntryFile(std::string_view password, bool passwordFileRead);
    void openMainWindow();

    // For the entry editor: the store, and the two steps that follow every change of it.
    store::EntryStore& entries() { return Memo1; }
    void saveEntryFile();
    void rebuildTitleList();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildControls();
    void connectHandlers();

    void ListBox1Click();
    void FormKeyUp(QKeyEvent& key);
    void FormKeyPress(QKeyEvent& key);
    void Timer1Timer();
    void Button1Click();  // add
    void Button2Click();  // change
    void Button3Click();  // delete
    void Button4Click();  // open the URL
    void Button5Click();  // delete all
    void Button6Click();  // quit
    void Panel1Click();   // key help
    void Image1Click();   // banner

    void appendTitles();
    void showSelectedEntry();
    bool confirmAboutSelected(const QString& question, store::Line* title);
    store::Line titleAt(int row) const;

    ui::Desktop& desktop_;
    TForm3& form3_;
    TForm2* form2_ = nullptr;
    store::EntryFile entryFile_;

    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button5;
    QPushButton* Button6;
    QLabel* Label6;         // explains the unfilled marker
    QListWidget* ListBox1;  // the title list; each item keeps its title's stored bytes
    QLabel* Label1;         // caption of the login display
    QLineEdit* Edit1;       // login display
    QLabel* Label10;        // title display
    QLabel* Label3;         // caption of the password display
    QLineEdit* Edit2;       // password display
    QPushButton* Button4;
    windows::ClickLabel* Image1;                // the maker's banner
    QLabel* Label8;                             // the maker's notice line
    QLabel* Label7;                             // credits, reading on into the version
    QLabel* Label9;                             // version
    windows::ClickLabel* Panel1;                // "info."
    store::Line Label5;                         // URL of the displayed entry
    store::EntryStore Memo1;                    // the entry store
    store::Settings Memo2;                      // the lines of "setting.ini"
    std::unique_ptr<ui::IntervalTimer> Timer1;  // auto-clear
};

}  // namespace kagirio
