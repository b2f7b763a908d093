#pragma once

#include <functional>
#include <string>

#include "exchange/Import.h"
#include "store/Book.h"
#include "ui/Desktop.h"
#include "ui/Runtime.h"

#include <QWidget>

namespace kagirio::ui {
class OffThread;
}

namespace kagirio::windows {

// Export and import in the main window: the question, the file dialog, the file itself
// (through exchange/, as the command-line companion does) and what the user is told.
class EntryTransfer {
  public:
    // window: where the wait cursor shows while a file is read.
    EntryTransfer(ui::Desktop& desktop, ui::Runtime& runtime, store::Book& book, QWidget& window);

    // Every entry into a file the user chooses, after a warning that it will not be encrypted
    // (no unless the user says yes). Throws what cannot be written.
    void exportEntries();
    // The entries of a file the user chooses, appended in one save. The file is read and
    // checked off the window's thread, then the user is asked where it matters: a file that
    // is not UTF-8 is read as Shift_JIS only when the user says so, having seen its first
    // titles and logins as they would be stored; refused rows are listed and the others come
    // in only when the user says so; what the store does not keep (notes, groups and the like)
    // is said before anything comes in. imported runs when entries were added. Something that
    // is not a regular file is refused before anything is read.
    void importEntries(std::function<void()> imported);
    // A lock came: the answer of a read still running is dropped, nothing comes in.
    void drop();

  private:
    // What the worker hands back: the file read, and whether only as Shift_JIS.
    struct Reading {
        exchange::ImportResult result;
        bool asShiftJis = false;
    };
    static Reading read(const std::string& path, const store::Lines& titles);

    void startReading(std::string path, std::function<void()> imported);
    void take(const Reading& reading, std::function<void()> imported);
    bool userTakes(const Reading& reading);

    ui::Desktop& desktop_;
    store::Book& book_;
    ui::OffThread* offThread_;
};

}  // namespace kagirio::windows
