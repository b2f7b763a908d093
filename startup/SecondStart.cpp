#include "startup/SecondStart.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWidget>

#include "look/WindowStyle.h"
#include "windows/EntryEditor.h"

namespace kagirio::startup {

namespace {

using namespace std::chrono_literals;

// Beside the lock file, in the data folder; the folder's name is read as Qt reads file names, so
// encoding it again gives back the folder's bytes.
QString socketPath(const std::filesystem::path& folder) {
    return QDir(QFile::decodeName(folder.c_str()))
        .absoluteFilePath(QStringLiteral("kagirio.socket"));
}

// Later in the order is nearer the front: a box in front of the editor, the editor in front of
// the login or main window.
int frontness(const QWidget& window) {
    if (window.isModal()) {
        return 2;
    }
    return qobject_cast<const windows::EntryEditor*>(&window) != nullptr ? 1 : 0;
}

void bringShownWindowsForward() {
    std::vector<QWidget*> shown;
    for (QWidget* const window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            shown.push_back(window);
        }
    }
    std::stable_sort(shown.begin(), shown.end(), [](const QWidget* a, const QWidget* b) {
        return frontness(*a) < frontness(*b);
    });
    for (QWidget* const window : shown) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        look::bringForward(*window);
    }
}

}  // namespace

bool handedOverToRunningCopy(store::FolderLock::State state, const std::filesystem::path& folder) {
    return state == store::FolderLock::State::TakenByAnotherCopy &&
           ui::askToComeForward(socketPath(folder), 1s);
}

std::unique_ptr<ui::ComeForwardListener> listenForLaterStarts(store::FolderLock::State state,
                                                              const std::filesystem::path& folder,
                                                              std::function<void()> alsoThen) {
    if (state != store::FolderLock::State::Held) {
        return nullptr;
    }
    return std::make_unique<ui::ComeForwardListener>(socketPath(folder),
                                                     [alsoThen = std::move(alsoThen)] {
                                                         bringShownWindowsForward();
                                                         if (alsoThen) {
                                                             alsoThen();
                                                         }
                                                     });
}

}  // namespace kagirio::startup
