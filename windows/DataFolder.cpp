/*
 * Turns the book's folder lock state into a yes or no, showing a message only for no.
 */
#include "windows/DataFolder.h"

namespace kagirio::windows {

bool claimDataFolder(const store::Book& book, ui::Desktop& desktop) {
    if (book.folderState() == store::FolderLock::State::TakenByAnotherCopy) {
        desktop.showMessage(QStringLiteral("カギリオはすでにこのフォルダーで起動しています。"));
        return false;
    }
    return true;
}

}  // namespace kagirio::windows
