#include "ui/ScreenCentre.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace kagirio::ui {

void centreOnScreen(QWidget& window) {
    const QScreen* const screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    // move() places the frame, so the frame is what gets centred.
    const QRect place =
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.frameGeometry().size(),
                            screen->availableGeometry());
    window.move(place.topLeft());
}

}  // namespace kagirio::ui
