#include "ui/CopyWatch.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

namespace kagirio::ui {

namespace {
const QString kPlainText = QStringLiteral("text/plain");

// Overwrites characters nobody else holds; shared ones are still someone's (a field's).
void wipeUnshared(QString& text) {
    if (!text.data_ptr().isShared()) {
        std::fill(text.data(), text.data() + text.size(), QChar(u'\0'));
    }
    text = QString();
}

// A secret on the clipboard. Its characters are its own (never a field's), handed out shared
// and overwritten when the clipboard lets the copy go, unless someone still holds them (a
// paste into an empty field of ours takes the very characters).
class SecretCopy final : public QMimeData {
  public:
    explicit SecretCopy(const QString& text) : text_(text.constData(), text.size()) {
        setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    }
    ~SecretCopy() override { wipeUnshared(text_); }
    SecretCopy(const SecretCopy&) = delete;
    SecretCopy& operator=(const SecretCopy&) = delete;

    QStringList formats() const override { return QStringList(kPlainText) + QMimeData::formats(); }

  protected:
    QVariant retrieveData(const QString& type, QMetaType wanted) const override {
        return type == kPlainText ? QVariant(text_) : QMimeData::retrieveData(type, wanted);
    }

  private:
    QString text_;
};
}  // namespace

CopyWatch::CopyWatch(QObject* parent) : QObject(parent) {
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, &CopyWatch::onChanged);
}

void CopyWatch::copySecret(const QString& text) {
    putSecret(text, QClipboard::Clipboard);
}

void CopyWatch::putSecret(const QString& text, QClipboard::Mode mode) {
    QClipboard* const clipboard = QGuiApplication::clipboard();
    putting_ = true;
    clipboard->setMimeData(new SecretCopy(text), mode);
    putting_ = false;
    if (const QMimeData* const put = clipboard->mimeData(mode);
        dynamic_cast<const SecretCopy*>(put)) {
        copies_.emplace_back(mode, put);
    }
}

// What a watched field copied goes at once: the secret copy takes its place, and its
// characters are overwritten once the clipboard has let it go.
void CopyWatch::onChanged(QClipboard::Mode mode) {
    if (handlingField_ == 0 || putting_) {
        return;
    }
    const QMimeData* const copied = QGuiApplication::clipboard()->mimeData(mode);
    if (copied == nullptr || dynamic_cast<const SecretCopy*>(copied) != nullptr ||
        !copied->hasText()) {
        return;
    }
    QString text = copied->text();
    putSecret(text, mode);
    wipeUnshared(text);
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
