#include "ui/QtDesktop.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QUrl>

#include "ui/ApplicationTitle.h"
#include "ui/PasswordPrompt.h"
#include "ui/ScreenCentre.h"
#include "ui/UnsignedTimer.h"

namespace kagirio::ui {

namespace {

// A message box that takes its place in the middle of the screen once it knows its size,
// which it only works out as it is shown.
class CentredBox final : public QMessageBox {
  public:
    CentredBox(Icon icon, const QString& caption, const QString& text)
        : QMessageBox(icon, caption, text) {
        setWindowModality(Qt::ApplicationModal);
        // Messages carry file names and the user's titles: show them as they are, never as HTML.
        setTextFormat(Qt::PlainText);
    }

  protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        centreOnScreen(*this);
    }
};

void showWithOk(QMessageBox::Icon icon, const QString& text) {
    CentredBox box(icon, kApplicationTitle, text);
    QPushButton* const ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

}  // namespace

void QtDesktop::showMessage(const QString& text) {
    showWithOk(QMessageBox::NoIcon, text);
}

void QtDesktop::showError(const QString& text) {
    showWithOk(QMessageBox::Critical, text);
}

bool QtDesktop::confirm(const QString& question) {
    CentredBox box(QMessageBox::Question, QStringLiteral("確認"), question);
    QPushButton* const yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    QPushButton* const no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // The escape button is also what the close box counts as.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

QString QtDesktop::askPassword(const QString& prompt,
                               const std::function<bool(const QString&)>& fits) {
    PasswordPrompt dialog(prompt, fits);
    return dialog.ask();
}

void QtDesktop::openUrl(const QString& url) {
    // The text goes to the desktop as a URL, never through a shell, so it cannot run anything.
    const QUrl target = QUrl::fromUserInput(url);
    if (target.isValid()) {
        QDesktopServices::openUrl(target);
    }
}

std::unique_ptr<IntervalTimer> QtDesktop::createTimer() {
    return std::make_unique<UnsignedTimer>();
}

void QtDesktop::endProgram() {
    // exit() rather than quit(): quit() first asks every window to close, and a window may
    // refuse or run its own close steps; the program's ending asks no window.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace kagirio::ui
