#include "startup/DataFolder.h"

#include <optional>

#include "store/Messages.h"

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
    if (const std::optional<store::Report> notice = book.folderNotice()) {
        desktop.showError(
            QString::fromStdString(store::describe(*notice, store::Language::Japanese)));
    }
    return true;
}

}  // namespace kagirio::startup
