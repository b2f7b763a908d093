#include "ui/CopyWatch.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

namespace kagirio::ui {

CopyWatch::CopyWatch(QObject* parent) : QObject(parent) {
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, &CopyWatch::onChanged);
}

void CopyWatch::recordOwnCopy(QClipboard::Mode mode) {
    copies_.emplace_back(mode, QGuiApplication::clipboard()->mimeData(mode));
}

void CopyWatch::copySecret(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    recordOwnCopy(QClipboard::Clipboard);
}

void CopyWatch::onChanged(QClipboard::Mode mode) {
    if (handlingField_ > 0) {
        recordOwnCopy(mode);
    }
}

void CopyWatch::takeOff() {
    QClipboard* const clipboard = QGuiApplication::clipboard();
    for (const auto& [mode, copy] : copies_) {
        // A copy replaced since is gone (the pointer follows its deletion) or no longer the
        // clipboard's: whatever holds the clipboard now is not ours to take.
        if (copy != nullptr && clipboard->mimeData(mode) == copy) {
            clipboard->clear(mode);
        }
    }
    copies_.clear();
}

WatchedField::WatchedField(CopyWatch& watch, QWidget* parent) : QLineEdit(parent), watch_(watch) {}

bool WatchedField::event(QEvent* event) {
    // The clipboard reports a change while the field copies, within this call.
    ++watch_.handlingField_;
    const bool handled = QLineEdit::event(event);
    --watch_.handlingField_;
    return handled;
}

void WatchedField::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* const menu = createStandardContextMenu();
    // Its "Copy" runs once the menu is answered, after this event is over: what reaches the
    // clipboard while the menu is up is the field's copy as well. The menu goes after its
    // action has run.
    ++watch_.handlingField_;
    connect(menu, &QObject::destroyed, &watch_, [&watch = watch_] { --watch.handlingField_; });
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace kagirio::ui
