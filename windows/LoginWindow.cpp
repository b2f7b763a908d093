#include "windows/LoginWindow.h"

#include <memory>
#include <stdexcept>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "look/CaptionFit.h"
#include "look/ColourScheme.h"
#include "look/WindowStyle.h"
#include "store/PasswordFile.h"
#include "ui/DirectInput.h"
#include "ui/FirstPaint.h"
#include "ui/Guard.h"
#include "ui/TextBridge.h"
#include "windows/Handler.h"

namespace kagirio::windows {

LoginWindow::LoginWindow(ui::Desktop& desktop, ui::Runtime& runtime, store::Book& book)
    : desktop_(desktop),
      runtime_(runtime),
      book_(book),
      offThread_(new ui::OffThread(desktop, runtime, *this)) {
    look::styleWindow(*this, QStringLiteral("ログイン画面"), QSize(179, 87), QPoint(315, 229));
    buildControls();
    // The field takes no typing while a derivation runs.
    connect(offThread_, &ui::OffThread::busyChanged, passwordField_, &QLineEdit::setReadOnly);
    previewKeyReleases(this, desktop_, &LoginWindow::onKeyRelease);
    ui::guarded(desktop_, [this] { readPasswordFile(); });
}

void LoginWindow::buildControls() {
    look::useFixedFont(*look::makeLabel(*this, QStringLiteral("PASSWORD >>"), QPoint(8, 8)));

    passwordField_ = new QLineEdit(this);
    passwordField_->setObjectName(QStringLiteral("passwordField"));
    passwordField_->setGeometry(7, 24, 162, 20);
    look::maskWithAsterisks(*passwordField_);
    ui::takeDirectInputOnly(*passwordField_);

    incorrectLabel_ = look::makeLabel(*this, QStringLiteral("LOGIN INCORRECT"), QPoint(8, 48));
    incorrectLabel_->setObjectName(QStringLiteral("incorrectLabel"));
    look::useFixedFont(*incorrectLabel_);
    look::showInReadableColour(*incorrectLabel_, Qt::red);
    incorrectLabel_->hide();

    loginButton_ = look::makeButton(*this, "loginButton", QStringLiteral("決定（Enter）"),
                                    QRect(32, 64, 72, 17));
    QPushButton* const quitButton = look::makeButton(
        *this, "quitButton", QStringLiteral("終了（Esc）"), QRect(104, 64, 65, 17));
    for (QPushButton* button : {loginButton_, quitButton}) {
        button->setFocusPolicy(Qt::StrongFocus);
        look::giveHandCursor(*button);
    }
    look::fitCaptions(*this);

    connectHandler(loginButton_, &QPushButton::clicked, this, desktop_, &LoginWindow::logIn);
    connectHandler(quitButton, &QPushButton::clicked, this, desktop_, &LoginWindow::quit);
    connectHandler(passwordField_, &QLineEdit::textChanged, this, desktop_,
                   &LoginWindow::hideIncorrect);
}

void LoginWindow::readPasswordFile() {
    loginButton_->setFocus();
    book_.readPasswordFile();
    if (!book_.hasPassword()) {
        return;  // no master password: the button keeps the focus
    }
    if (book_.needsFirstStart()) {
        runFirstStartSetUp();
    }
    if (book_.hasPassword()) {
        passwordField_->setFocus();
    }
}

void LoginWindow::runFirstStartSetUp() {
    desktop_.showMessage(
        QStringLiteral("初起動なのでこのソフトを使うに当たってのパスワードを指定して下さい。"
                       "もし、必要ないならばパスワードを記入しないで下さい！"));
    QString typed = chooseFirstPassword();
    std::optional<store::Secret> password = ui::takeSecret(typed);
    if (!password || password->size() > store::PasswordFile::kMaxPasswordBytes) {
        throw std::runtime_error("このパスワードには使えない文字が含まれています。");
    }
    if (password->empty()) {
        book_.storeSetUp(store::Line());  // no master password: nothing to derive
        return;
    }
    // The verifier takes a derivation: it runs once the window is on the screen, which shows
    // the wait cursor meanwhile and takes no login before the password is stored. The user is
    // told to log in with it only once task.dat holds it.
    auto chosen = std::make_shared<store::Secret>(std::move(*password));
    ui::afterFirstPaint(*this, [this, chosen] {
        ui::guarded(desktop_, [&] { makePasswordRecord(std::move(*chosen)); });
    });
}

// The chosen password, asked twice so that a typo cannot lock the user out of everything saved
// later; empty: no master password, only once the user says so (after キャンセル, or OK on an
// empty field: one Enter too many must not leave the book unprotected).
QString LoginWindow::chooseFirstPassword() {
    for (;;) {
        std::optional<QString> first = desktop_.askPassword(
            QStringLiteral("このソフトを使う時のパスワードを入力！"), ui::storableWithinLimit);
        if (first && first->isEmpty()) {
            first.reset();  // asked as キャンセル is
        }
        std::optional<QString> second =
            first ? desktop_.askPassword(QStringLiteral("確認のため、もう一度入力してください"),
                                         ui::storableWithinLimit)
                  : std::nullopt;
        if (first && second && *first == *second) {
            ui::wipe(*second);
            return *std::move(first);
        }
        const bool cancelled = !first || !second;
        for (std::optional<QString>* typed : {&first, &second}) {
            if (*typed) {
                ui::wipe(**typed);
            }
        }
        if (cancelled && desktop_.confirm(QStringLiteral("マスターパスワードなしで使いますか？"))) {
            return QString();
        }
        if (!cancelled) {
            desktop_.showMessage(QStringLiteral("パスワードが一致しません。"));
        }
    }
}

void LoginWindow::makePasswordRecord(store::Secret password) {
    offThread_->run(book_.setUpWork(std::move(password)),
                    [this](store::Line record) { storePasswordRecord(std::move(record)); });
}

void LoginWindow::storePasswordRecord(store::Line record) {
    book_.storeSetUp(std::move(record));
    desktop_.showMessage(
        QStringLiteral("次回の起動からは、いま指定したパスワードでログインして下さい。"));
}

void LoginWindow::logIn() {
    if (offThread_->busy()) {
        return;
    }
    QString text = passwordField_->text();
    std::optional<store::Secret> typed = ui::takeSecret(text);
    if (!typed) {
        refuseLogin();  // no CP932 form: no password of ours has it
        return;
    }
    auto trial = std::make_shared<const store::LoginTrial>(book_.trial(std::move(*typed)));
    if (trial->refusedAtOnce()) {
        refuseLogin();
        return;
    }
    offThread_->run([trial] { return trial->run(); },
                    [this](store::LoginVerdict verdict) { finishLogin(std::move(verdict)); });
}

void LoginWindow::finishLogin(store::LoginVerdict verdict) {
    const store::LoginOutcome outcome = book_.unlock(std::move(verdict));
    if (!outcome.opened) {
        refuseLogin();
        return;
    }
    ui::wipeField(*passwordField_);
    emit loggedIn(outcome);
}

void LoginWindow::showForNextLogin() {
    ui::wipeField(*passwordField_);
    hideIncorrect();
    look::bringForward(*this);
    passwordField_->setFocus();
}

void LoginWindow::refuseLogin() {
    passwordField_->setFocus();
    passwordField_->selectAll();  // typing replaces the wrong password
    incorrectLabel_->show();
}

// Also while a derivation runs: its answer is dropped, so the ending cannot turn into a login.
void LoginWindow::quit() {
    offThread_->drop();
    close();
}

void LoginWindow::hideIncorrect() {
    incorrectLabel_->hide();
}

void LoginWindow::onKeyRelease(QKeyEvent& key) {
    if (isEnterKey(key.key())) {
        logIn();
    }
    if (key.key() == Qt::Key_Escape) {
        quit();
    }
}

void LoginWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    emit leaving();
    runtime_.endProgram();
}

}  // namespace kagirio::windows
