#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QStringList>
#include <QWidget>

#include "store/EntryFile.h"
#include "store/EntryKey.h"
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

namespace kagirio::windows {

class EntryEditor;
class LoginWindow;

// The main window: the title list, the detail display of the selected entry with its
// auto-clear, and the commands. It owns the entry store and the settings for the whole run.
class MainWindow final : public QWidget {
    Q_OBJECT
  public:
    MainWindow(ui::Desktop& desktop, const store::KdfParams& kdf, LoginWindow& loginWindow);
    void setEditor(EntryEditor& editor) { editor_ = &editor; }

    // For the login window: what the entry key is derived with (nullopt: no key can open the
    // entry file), and whether a derived key opens it, which proves the password.
    std::optional<store::KeyRecipe> entryKeyRecipe() const { return entryFile_.keyRecipe(); }
    bool entryFileOpensWith(const store::EntryKey& key) const { return entryFile_.opensWith(key); }
    // Called by the login window with the key of the accepted master password.
    // passwordFileRead: false when "task.dat" could not be read; nothing is saved then.
    void unlockEntryFile(std::optional<store::EntryKey> key, bool passwordFileRead);
    // Shows this window in place of the login window and loads the entries and settings.
    void open();

    const store::EntryStore& entries() const { return entries_; }
    // Every change of the entries: changes the store, saves it and rebuilds the title list.
    // A failed save ends these steps there: the store keeps the change, the list and the
    // file stay as they were.
    void changeEntries(const std::function<void(store::EntryStore&)>& change);
    // Lists the titles of the store again, in store order.
    void rebuildTitleList();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildControls();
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
    void showKeyHelp();
    void offerHomePage();

    void appendTitles();
    void showSelectedEntry();
    void forgetShownSecrets();
    bool confirmAboutSelected(const QString& question, store::Line* title);
    store::Line titleAt(int row) const;

    ui::Desktop& desktop_;
    LoginWindow& loginWindow_;
    EntryEditor* editor_ = nullptr;
    store::EntryFile entryFile_;
    store::EntryStore entries_;
    store::Settings settings_;
    std::unique_ptr<ui::IntervalTimer> autoClearTimer_;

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
