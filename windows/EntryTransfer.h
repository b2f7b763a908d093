#pragma once

#include "store/Book.h"
#include "ui/Desktop.h"

namespace kagirio::windows {

// Export and import in the main window: the question, the file dialog, the file itself
// (through exchange/, as the command-line companion does) and what the user is told.
class EntryTransfer {
  public:
    EntryTransfer(ui::Desktop& desktop, store::Book& book);

    // Every entry into a file the user chooses, after a warning that it will not be encrypted
    // (no unless the user says yes). Throws what cannot be written.
    void exportEntries();
    // The entries of a file the user chooses, appended in one save when every row is good;
    // otherwise nothing, and the refused rows are shown. True when entries were added.
    bool importEntries();

  private:
    ui::Desktop& desktop_;
    store::Book& book_;
};

}  // namespace kagirio::windows
