#include "ui/KeyPreview.h"

#include <utility>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace kagirio::ui {

KeyPreview::KeyPreview(QWidget* window, Handler onPress, Handler onRelease)
    : QObject(window),
      window_(window),
      onPress_(std::move(onPress)),
      onRelease_(std::move(onRelease)) {
    // The window's own filter would miss keys aimed at its children; the application's sees all.
    QCoreApplication::instance()->installEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !isFirstReceiver(watched)) {
        return false;
    }
    auto& key = static_cast<QKeyEvent&>(*event);
    if (type == QEvent::KeyPress) {
        onPress_(key);
    } else if (!key.isAutoRepeat()) {
        onRelease_(key);
    }
    return false;
}

// An ignored key climbs from the focused control through its parents, passing this filter at
// each step; only the first step counts, so the window sees every key once.
bool KeyPreview::isFirstReceiver(QObject* watched) const {
    QWidget* const focus = window_->focusWidget();
    return watched == (focus != nullptr ? focus : window_);
}

}  // namespace kagirio::ui
