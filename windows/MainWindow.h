#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <QStringList>
#include <QWidget>

#include "store/Book.h"
#include "store/Entry.h"
#include "store/Line.h"
#include "store/LoginOutcome.h"
#include "ui/CopyWatch.h"
#include "ui/Desktop.h"
#include "ui/IntervalTimer.h"
#include "ui/Runtime.h"
#include "ui/ServiceSwitch.h"
#include "windows/EntryTransfer.h"
#include "windows/FindField.h"
#include "windows/OutsideNote.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QAction;
class QListWidget;
class QMenu;

namespace kagirio::windows {

class MasterPasswordChange;

// The main window: the title list, the detail display of the selected entry with its
// auto-clear, and the commands. The entries and settings are the book's; the window shows them
// and turns the user's clicks and keys into the book's changes.
class MainWindow final : public QWidget {
    Q_OBJECT
  public:
    // copies: the program's secret copies on the clipboard, which the display's auto-clear,
    // a lock and the end take off, whichever window made them. serviceSwitch: whether the
    // program provides the desktop's secret store, a checked row of the menu; none, no row.
    MainWindow(ui::Desktop& desktop, ui::Runtime& runtime, store::Book& book, ui::CopyWatch& copies,
               ui::ServiceSwitch* serviceSwitch = nullptr);

    // Shown in front, with the keyboard focus.
    void present();
    // Tells what loading the entries at the login met, reads the settings and lists the
    // titles. Throws the loading's failure again; a settings file that cannot be used is
    // reported here.
    void fill(const store::EntriesLoading& loading);
    // Lists the titles of the book again, in its order; an open find field still filters them.
    void rebuildTitleList();
    // Another machine's save was merged into the book: the titles listed anew with the
    // selected entry still selected (what the display shows stays until it clears), and a
    // short note of what came in.
    void showOutsideNews(const store::OutsideNews& news);
    // The program locks: the window is hidden and forgets what it showed (the titles, the
    // display, our copies on the clipboard).
    void forgetAndHide();
    // Minutes without a key or a click before the program locks, as the settings read last
    // said (0: never).
    std::uint32_t autoLockMinutes() const { return autoLockMinutes_; }

  signals:
    void addRequested();
    // The user confirmed a change of this entry, named by its handle in the book.
    void changeRequested(const store::Entry& entry, store::EntryId id);
    void quitRequested();
    void lockRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    struct Command;
    // Every command of the window, one row each, in the context menu's order.
    static std::span<const Command> commands();

    void buildControls();
    void buildButtons();
    void buildTitleList();
    void buildFindField();
    void buildDisplay();
    void buildFooter();
    void buildCommandMenu();
    void applySettings();
    void readAutoLock();

    void showClickedEntry();
    void onKeyPress(QKeyEvent& key);
    bool runControlKey(const QKeyEvent& key);
    void onKeyRelease(QKeyEvent& key);
    void onFindKeyRelease(const QKeyEvent& key);
    void runLetterCommand(QKeyEvent& key);
    void clearDisplay();
    void changeSelected();
    void deleteSelected();
    void openDisplayedUrl();
    void openUrl(const QString& url);  // or says that no program opens it
    void deleteAll();
    void quit();
    void showKeyHelp();
    void switchSecretService();
    void showSecretServiceState();
    void offerHomePage();
    void closeFind();
    void filterTitles();

    void leaveFindField();
    void copyDisplayed(const QLineEdit& display);
    void showSelectedEntry();
    void display(const store::Entry& entry);
    void takeCopiesOff();
    std::optional<store::EntryId> confirmAboutSelected(const QString& question);
    bool autoClearOn() const;

    ui::Desktop& desktop_;
    store::Book& book_;
    std::unique_ptr<ui::IntervalTimer> autoClearTimer_;
    std::uint32_t autoLockMinutes_;
    MasterPasswordChange* passwordChange_;

    QListWidget* titleList_;  // the rows hold their text; the find field keeps their bytes
    std::unique_ptr<FindField> findField_;
    std::unique_ptr<OutsideNote> outsideNote_;
    EntryTransfer transfer_;
    QMenu* commandMenu_;
    ui::ServiceSwitch* serviceSwitch_;
    QAction* serviceRow_ = nullptr;  // checked while the secret store is provided
    QLineEdit* loginDisplay_;
    QLabel* titleDisplay_;
    QLineEdit* passwordDisplay_;
    store::Line displayedUrl_;
    // What the program's secret fields put on the clipboard since it was last cleared.
    ui::CopyWatch& copies_;
};

}  // namespace kagirio::windows
