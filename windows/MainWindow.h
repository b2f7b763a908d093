#pragma once

#include <memory>

#include <QStringList>
#include <QWidget>

#include "store/Book.h"
#include "store/Entry.h"
#include "store/Line.h"
#include "ui/Desktop.h"
#include "ui/IntervalTimer.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;

namespace kagirio::windows {

class MasterPasswordChange;

// The main window: the title list, the detail display of the selected entry with its
// auto-clear, and the commands. The entries and settings are the book's; the window shows them
// and turns the user's clicks and keys into the book's changes.
class MainWindow final : public QWidget {
    Q_OBJECT
  public:
    MainWindow(ui::Desktop& desktop, store::Book& book);

    // Shown in front, with the keyboard focus.
    void present();
    // Loads the entries the login unlocked and the settings, and lists the titles. Throws
    // the entry file's reports; a settings file that cannot be used is reported here.
    void fill();
    // Lists the titles of the book again, in its order.
    void rebuildTitleList();

  signals:
    void addRequested();
    // The user confirmed a change of the entry titled oldTitle (its stored bytes).
    void changeRequested(const store::Entry& entry, const store::Line& oldTitle);
    void quitRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildControls();
    void buildButtons();
    void buildTitleList();
    void buildDisplay();
    void buildFooter();
    void applySettings();

    void showClickedEntry();
    void onKeyRelease(QKeyEvent& key);
    void runLetterCommand(QKeyEvent& key);
    void clearDisplay();
    void addEntry();
    void changeSelected();
    void deleteSelected();
    void openDisplayedUrl();
    void deleteAll();
    void quit();
    void changePassword();  // the master password
    void showKeyHelp();
    void offerHomePage();

    void appendTitles();
    void showSelectedEntry();
    void display(const store::Entry& entry);
    void forgetShownSecrets();
    bool confirmAboutSelected(const QString& question, store::Line* title);
    store::Line titleAt(int row) const;
    bool autoClearOn() const;

    ui::Desktop& desktop_;
    store::Book& book_;
    std::unique_ptr<ui::IntervalTimer> autoClearTimer_;
    MasterPasswordChange* passwordChange_;

    QListWidget* titleList_;  // each item keeps its title's stored bytes
    QLineEdit* loginDisplay_;
    QLabel* titleDisplay_;
    QLineEdit* passwordDisplay_;
    store::Line displayedUrl_;
    // Every login and password shown since the display was last cleared: the clipboard may
    // hold any of them.
    QStringList shownSecrets_;
};

}  // namespace kagirio::windows
