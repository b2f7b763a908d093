#pragma once

class QWidget;

namespace kagirio::ui {

// Each time the window is shown, moves it just far enough to lie inside the free area of its
// screen, if it would stick out there (a small or scaled screen); a window that fits stays
// where it was placed. One larger than the area shows its top left corner.
void keepInsideScreen(QWidget& window);

}  // namespace kagirio::ui
