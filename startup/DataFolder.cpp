#include "startup/DataFolder.h"

#include <string>

namespace kagirio::startup {

bool claimDataFolder(const store::Book& book, ui::Desktop& desktop) {
    if (book.folderTakenByCompanion()) {
        desktop.showMessage(QStringLiteral(
            "kagirio-cli がこのフォルダーを使用中です。終わってから起動して下さい。"));
        return false;
    }
    if (book.folderState() == store::FolderLock::State::TakenByAnotherCopy) {
        desktop.showMessage(QStringLiteral("カギリオはすでにこのフォルダーで起動しています。"));
        return false;
    }
    const std::string notice = book.folderNotice();
    if (!notice.empty()) {
        desktop.showError(QString::fromStdString(notice));
    }
    return true;
}

}  // namespace kagirio::startup
