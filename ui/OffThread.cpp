#include "ui/OffThread.h"

#include <QWidget>

namespace kagirio::ui {

OffThread::OffThread(Desktop& desktop, QWidget& window)
    : QObject(&window), desktop_(desktop), window_(window) {}

void OffThread::drop() {
    if (busy()) {
        setBusy(false);
    }
}

void OffThread::setBusy(bool busy) {
    if (busy) {
        waitCursor_.emplace();
    } else {
        waitCursor_.reset();
    }
    emit busyChanged(busy);
}

}  // namespace kagirio::ui
