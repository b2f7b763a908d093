#pragma once

class QWidget;

namespace kagirio::ui {

// Places a laid-out window in the middle of the primary screen's free area, where the
// program's boxes and prompts appear.
void centreOnScreen(QWidget& window);

}  // namespace kagirio::ui
