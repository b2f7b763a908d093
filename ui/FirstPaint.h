#pragma once

#include <functional>

class QWidget;

namespace kagirio::ui {

// Runs then once the window has painted for the first time, from the event loop, so the
// paint reaches the screen first. Nothing runs if the window is gone by then.
void afterFirstPaint(QWidget& window, std::function<void()> then);

}  // namespace kagirio::ui
