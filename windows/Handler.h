#pragma once

#include <QObject>

#include "ui/Desktop.h"
#include "ui/Guard.h"

namespace kagirio::windows {

// Connects a control's signal to a window's event handler; the handler runs through the
// guard, so a failure ends it with the error box.
template <typename Sender, typename Signal, typename Window>
void connectHandler(Sender* sender, Signal signal, Window* window, ui::Desktop& desktop,
                    void (Window::*handler)()) {
    QObject::connect(sender, signal, window, [window, &desktop, handler] {
        ui::guarded(desktop, [window, handler] { (window->*handler)(); });
    });
}

}  // namespace kagirio::windows
