#pragma once

#include <exception>
#include <new>
#include <utility>

#include <QString>

#include "ui/Desktop.h"

namespace kagirio::ui {

// Runs an event handler. A failure ends it at the step that failed: the error box shows the
// message and the program goes on waiting for the next event. Failures of our own carry the
// Japanese text the user reads; running out of memory is the one library failure a handler
// can meet, and gets a Japanese text here rather than the library's English one.
template <typename Handler>
void guarded(Desktop& desktop, Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::bad_alloc&) {
        desktop.showError(QStringLiteral("メモリが足りません。"));
    } catch (const std::exception& failure) {
        desktop.showError(QString::fromUtf8(failure.what()));
    }
}

}  // namespace kagirio::ui
