#include "ui/ScreenClamp.h"

#include <algorithm>

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace kagirio::ui {

namespace {

// The screen the window's middle lies on, else the one it was made for.
const QScreen* screenOf(const QWidget& window, const QRect& frame) {
    const QScreen* const screen = QGuiApplication::screenAt(frame.center());
    return screen != nullptr ? screen : window.screen();
}

int clampStart(int start, int length, int areaStart, int areaLength) {
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

void moveInside(QWidget& window) {
    // move() places the frame, so the frame is what must fit.
    const QRect frame = window.frameGeometry();
    const QScreen* const screen = screenOf(window, frame);
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QPoint inside(clampStart(frame.x(), frame.width(), area.x(), area.width()),
                        clampStart(frame.y(), frame.height(), area.y(), area.height()));
    if (inside != frame.topLeft()) {
        window.move(inside);
    }
}

// Runs before the window reaches the screen, so it never shows at the place it leaves.
class ScreenClamp final : public QObject {
  public:
    explicit ScreenClamp(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent()) {
            moveInside(*static_cast<QWidget*>(watched));
        }
        return false;
    }
};

}  // namespace

void keepInsideScreen(QWidget& window) {
    new ScreenClamp(window);
}

}  // namespace kagirio::ui
