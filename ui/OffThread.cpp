#include "ui/OffThread.h"

#include <QWidget>

namespace kagirio::ui {

OffThread::OffThread(Desktop& desktop, Runtime& runtime, QWidget& window, Wait wait)
    : QObject(&window), desktop_(desktop), runtime_(runtime), window_(window), wait_(wait) {}

void OffThread::drop() {
    if (busy()) {
        setBusy(false);
    }
}

void OffThread::setBusy(bool busy) {
    busy_ = busy;
    if (busy && wait_ == Wait::Shown) {
        waitCursor_.emplace();
    } else {
        waitCursor_.reset();
    }
    emit busyChanged(busy);
}

}  // namespace kagirio::ui
