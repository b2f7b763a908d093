#include "ui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kagirio::ui {

bool clipboardShares(const QString& text) {
    QClipboard* const clipboard = QGuiApplication::clipboard();
    for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        if (mode == QClipboard::Selection && !clipboard->supportsSelection()) {
            continue;
        }
        if (clipboard->text(mode).isSharedWith(text)) {
            return true;
        }
    }
    return false;
}

}  // namespace kagirio::ui
