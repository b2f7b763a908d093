// Renders the windows and boxes to PNG for the README, the way a user sees them: the login
// window, the first-start prompt, the main window with a few Japanese entries (also on a dark
// colour scheme and with the find field open), a confirmation and the entry editor. Run through
// scripts/screenshots.
//   screenshots FOLDER                        all of them, into FOLDER
//   screenshots FOLDER --main-window-as NAME  only the main window, as FOLDER/NAME: for a run on
//                                             a scaled screen (QT_SCALE_FACTOR)
#include <unistd.h>

#include <cstdio>
#include <functional>

#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "ProgramWindowsProbe.h"
#include "look/WindowStyle.h"
#include "startup/ProgramWindows.h"
#include "store/Book.h"
#include "store/Cp932.h"
#include "store/EntryFile.h"
#include "store/EntryKey.h"
#include "store/PasswordFile.h"
#include "ui/QtDesktop.h"
#include "ui/QtRuntime.h"

namespace {

QString outputFolder;
const std::string kPassword = "himitsu";

void save(QWidget& widget, const QString& name) {
    const QString path = outputFolder + QLatin1Char('/') + name;
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    } else {
        std::printf("%s\n", qPrintable(path));
    }
}

// Photographs the next modal box once it is up, then answers it with `answer`.
void photographNextBox(const char* name, std::function<void(QWidget&)> answer) {
    QTimer::singleShot(50, [name, answer = std::move(answer)] {
        QWidget* const box = QApplication::activeModalWidget();
        if (box == nullptr) {
            std::fprintf(stderr, "no box for %s\n", name);
            return;
        }
        save(*box, QString::fromLatin1(name));
        answer(*box);
    });
}

void pressEnter(QWidget& box) {
    QWidget* const target = box.focusWidget() ? box.focusWidget() : &box;
    QTest::keyClick(target, Qt::Key_Return);
}

// The real boxes, photographed as they come up and answered yes / OK.
class PhotographingDesktop final : public kagirio::ui::Desktop {
  public:
    void showMessage(const QString& text) override {
        QTimer::singleShot(50, [] { pressEnter(*QApplication::activeModalWidget()); });
        real_.showMessage(text);
    }
    void showError(const QString& text) override {
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
        QTimer::singleShot(50, [] { pressEnter(*QApplication::activeModalWidget()); });
        real_.showError(text);
    }
    bool confirm(const QString& question) override {
        photographNextBox("confirmation.png", pressEnter);
        return real_.confirm(question);
    }
    bool confirmDefaultNo(const QString& question) override {
        photographNextBox("confirmation.png", pressEnter);
        return real_.confirmDefaultNo(question);
    }
    std::optional<ChosenFile> chooseFileToWrite(const QString&, const QStringList&) override {
        return std::nullopt;
    }
    std::optional<QString> chooseFileToRead(const QString&, const QStringList&) override {
        return std::nullopt;
    }
    std::optional<QString> askPassword(const QString& prompt,
                                       const std::function<bool(const QString&)>& fits) override {
        return real_.askPassword(prompt, fits);
    }
    void closeBoxes() override {}
    bool openUrl(const QString&) override { return true; }

  private:
    kagirio::ui::QtDesktop real_;
};

void writeFiles() {
    kagirio::store::PasswordFile().storeRecord(
        kagirio::store::PasswordFile::makeRecord(kPassword, kagirio::store::KdfParams::cheapest()));
    QFile settings(QStringLiteral("setting.ini"));
    settings.open(QIODevice::WriteOnly);
    settings.write("delay (ms)\r\n30000\r\n");
    settings.close();

    const char* entries[][4] = {
        {"メール", "https://mail.example.jp", "yamada.taro", "Ab3#kL9q"},
        {"ネット銀行", "https://bank.example.jp", "12345678", "9xZ!p2Wm"},
        {"ショッピング", "*", "taro@example.jp", "s7Hq*4Lp"},
        {"会社のＶＰＮ", "*", "t-yamada", "Vp#82mQz"},
    };
    kagirio::store::EntryStore store;
    for (const auto& entry : entries) {
        using kagirio::store::cp932::encode;
        store.appendEntry(
            {*encode(entry[0]), *encode(entry[1]), *encode(entry[2]), *encode(entry[3])});
    }
    const kagirio::store::KdfParams cost = kagirio::store::KdfParams::cheapest();
    kagirio::store::EntryFile file(cost);
    file.setKey(
        kagirio::store::EntryKey::derive(kPassword, kagirio::store::EntryKey::freshSalt(), cost));
    file.save(store);
}

void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

// A dark colour scheme as a desktop gives it.
QPalette darkPalette() {
    QPalette palette(QColor(53, 53, 53));
    palette.setColor(QPalette::Base, QColor(35, 35, 35));
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

void photographPrompt() {
    QTimer::singleShot(50, [] {
        QWidget& box = *QApplication::activeModalWidget();
        QTest::keyClicks(box.findChild<QLineEdit*>(), QString::fromStdString(kPassword));
        save(box, QStringLiteral("first-start-prompt.png"));
        pressEnter(box);
    });
    PhotographingDesktop().askPassword(QStringLiteral("このソフトを使う時のパスワードを入力！"),
                                       [](const QString&) { return true; });
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    kagirio::look::installFontSubstitutions();
    outputFolder =
        QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".")).absolutePath();
    QDir().mkpath(outputFolder);
    const QString mainWindowOnly = argc > 3 && QLatin1String(argv[2]) == "--main-window-as"
                                       ? QString::fromLocal8Bit(argv[3])
                                       : QString();

    QTemporaryDir folder;
    if (!folder.isValid() || chdir(folder.path().toLocal8Bit().constData()) != 0) {
        return 1;
    }
    if (mainWindowOnly.isEmpty()) {
        photographPrompt();
    }

    writeFiles();
    PhotographingDesktop desktop;
    kagirio::ui::QtRuntime runtime;
    kagirio::store::Book book(kagirio::store::KdfParams::cheapest());
    kagirio::startup::ProgramWindows program(desktop, runtime, book);
    kagirio::startup::ProgramWindowsProbe windows(program);
    windows.showLogin();
    auto* password = windows.login().findChild<QLineEdit*>(QStringLiteral("passwordField"));
    QTest::keyClicks(password, QString::fromStdString(kPassword));
    settle();
    if (mainWindowOnly.isEmpty()) {
        save(windows.login(), QStringLiteral("login.png"));
    }

    windows.login().findChild<QPushButton*>(QStringLiteral("loginButton"))->click();
    if (!QTest::qWaitFor([&windows] { return windows.main().isVisible(); })) {
        std::fprintf(stderr, "the login did not open the main window\n");
        return 1;
    }
    auto* list = windows.main().findChild<QListWidget*>(QStringLiteral("titleList"));
    settle();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    settle();
    if (!mainWindowOnly.isEmpty()) {
        save(windows.main(), mainWindowOnly);
        return 0;
    }
    save(windows.main(), QStringLiteral("main-window.png"));

    const QPalette light = QApplication::palette();
    QApplication::setPalette(darkPalette());
    settle();
    save(windows.main(), QStringLiteral("main-window-dark.png"));
    QApplication::setPalette(light);
    settle();

    QTest::keyClick(&windows.main(), Qt::Key_C);
    settle();
    save(windows.editor(), QStringLiteral("editor.png"));

    // Find as you type, with "ねっと" committed by an input method.
    QTest::keyClicks(&windows.main(), QStringLiteral("/"));
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("ねっと"));
    QApplication::sendEvent(windows.main().findChild<QLineEdit*>(QStringLiteral("findField")),
                            &typed);
    settle();
    save(windows.main(), QStringLiteral("main-window-find.png"));
    return 0;
}
