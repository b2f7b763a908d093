#pragma once

#include <QKeyEvent>
#include <QObject>

#include "ui/Desktop.h"
#include "ui/Guard.h"
#include "ui/KeyPreview.h"

namespace kagirio::windows {

// Return on the main keyboard or Enter on the keypad: both are "Enter" to the user.
inline bool isEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Connects a control's signal to a window's event handler; the handler runs through the
// guard, so a failure ends it with the error box.
template <typename Sender, typename Signal, typename Window>
void connectHandler(Sender* sender, Signal signal, Window* window, ui::Desktop& desktop,
                    void (Window::*handler)()) {
    QObject::connect(sender, signal, window, [window, &desktop, handler] {
        ui::guarded(desktop, [window, handler] { (window->*handler)(); });
    });
}

// The same for a handler that is a function of the window, such as a row of a command table.
template <typename Sender, typename Signal, typename Window>
void connectHandler(Sender* sender, Signal signal, Window* window, ui::Desktop& desktop,
                    void (*handler)(Window&)) {
    QObject::connect(sender, signal, window, [window, &desktop, handler] {
        ui::guarded(desktop, [window, handler] { handler(*window); });
    });
}

// Lets a window see every key before its focused control (ui::KeyPreview): presses go to
// onPress, releases to onRelease, each through the guard.
template <typename Window>
void previewKeys(Window* window, ui::Desktop& desktop, void (Window::*onPress)(QKeyEvent&),
                 void (Window::*onRelease)(QKeyEvent&)) {
    const auto guardedKey = [window, &desktop](void (Window::*handler)(QKeyEvent&)) {
        return [window, &desktop, handler](QKeyEvent& key) {
            if (handler != nullptr) {
                ui::guarded(desktop, [&] { (window->*handler)(key); });
            }
        };
    };
    new ui::KeyPreview(window, guardedKey(onPress), guardedKey(onRelease));
}

// The same for a window that acts on key releases only.
template <typename Window>
void previewKeyReleases(Window* window, ui::Desktop& desktop,
                        void (Window::*onRelease)(QKeyEvent&)) {
    previewKeys(window, desktop, static_cast<void (Window::*)(QKeyEvent&)>(nullptr), onRelease);
}

}  // namespace kagirio::windows
