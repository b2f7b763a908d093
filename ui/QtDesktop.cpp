#include "ui/QtDesktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include "ui/ApplicationTitle.h"
#include "ui/FileDialog.h"
#include "ui/PasswordPrompt.h"
#include "ui/ScreenCentre.h"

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

// A box on the list of open boxes for as long as it runs.
class OpenBox {
  public:
    OpenBox(std::vector<QPointer<QDialog>>& open, QDialog& box) : open_(open) {
        open_.emplace_back(&box);
    }
    ~OpenBox() { open_.pop_back(); }
    OpenBox(const OpenBox&) = delete;
    OpenBox& operator=(const OpenBox&) = delete;

  private:
    std::vector<QPointer<QDialog>>& open_;
};

void showWithOk(std::vector<QPointer<QDialog>>& openBoxes, QMessageBox::Icon icon,
                const QString& text) {
    CentredBox box(icon, kApplicationTitle, text);
    QPushButton* const ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    const OpenBox open(openBoxes, box);
    box.exec();
}

}  // namespace

void QtDesktop::showMessage(const QString& text) {
    showWithOk(openBoxes_, QMessageBox::NoIcon, text);
}

void QtDesktop::showError(const QString& text) {
    showWithOk(openBoxes_, QMessageBox::Critical, text);
}

bool QtDesktop::confirm(const QString& question) {
    return ask(question, true);
}

bool QtDesktop::confirmDefaultNo(const QString& question) {
    return ask(question, false);
}

bool QtDesktop::ask(const QString& question, bool yesByDefault) {
    CentredBox box(QMessageBox::Question, QStringLiteral("確認"), question);
    QPushButton* const yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    QPushButton* const no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
    box.setDefaultButton(yesByDefault ? yes : no);
    // The escape button is also what the close box counts as.
    box.setEscapeButton(no);
    {
        const OpenBox open(openBoxes_, box);
        box.exec();
    }
    return box.clickedButton() == yes;
}

std::optional<Desktop::ChosenFile> QtDesktop::chooseFileToWrite(const QString& caption,
                                                                const QStringList& filters) {
    return FileDialog(caption, filters, FileDialog::Purpose::Write).choose();
}

std::optional<QString> QtDesktop::chooseFileToRead(const QString& caption,
                                                   const QStringList& filters) {
    const std::optional<ChosenFile> chosen =
        FileDialog(caption, filters, FileDialog::Purpose::Read).choose();
    return chosen ? std::optional<QString>(chosen->path) : std::nullopt;
}

std::optional<QString> QtDesktop::askPassword(const QString& prompt,
                                              const std::function<bool(const QString&)>& fits) {
    PasswordPrompt dialog(prompt, fits);
    const OpenBox open(openBoxes_, dialog);
    return dialog.ask();
}

void QtDesktop::closeBoxes() {
    // A copy: a box leaves the list only once its event loop has ended, after this handler.
    const std::vector<QPointer<QDialog>> open = openBoxes_;
    for (auto box = open.rbegin(); box != open.rend(); ++box) {
        if (*box) {
            (*box)->close();  // as the close box: the escape button's answer
        }
    }
    // Qt's own windows are not on the list: a file dialog, and the question it asks before a
    // file is replaced. Each modal window still shown is closed the same way, innermost first;
    // the bound keeps one that will not close from holding the lock up.
    constexpr int kMostNested = 8;
    for (int closed = 0; closed < kMostNested && QApplication::activePopupWidget(); ++closed) {
        QApplication::activePopupWidget()->close();  // a context menu
    }
    for (int closed = 0; closed < kMostNested; ++closed) {
        QWidget* const modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            break;
        }
        modal->close();
    }
}

// A text that is no URL is dropped: that is no missing program.
bool QtDesktop::openUrl(const QString& url) {
    // The text goes to the desktop as a URL, never through a shell, so it cannot run anything.
    const QUrl target = QUrl::fromUserInput(url);
    return !target.isValid() || QDesktopServices::openUrl(target);
}

}  // namespace kagirio::ui
