#pragma once

#include <exception>
#include <utility>

#include <QString>

#include "Desktop.h"

namespace kagirio::ui {

// Runs an event handler. A failure ends it at the step that failed: the error box shows the
// message and the program goes on waiting for the next event.
template <typename Handler>
void guarded(Desktop& desktop, Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& failure) {
        desktop.showError(QString::fromUtf8(failure.what()));
    }
}

}  // namespace kagirio::ui
