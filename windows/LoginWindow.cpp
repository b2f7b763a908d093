#include "windows/LoginWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "store/StoreError.h"
#include "ui/DirectInput.h"
#include "ui/Guard.h"
#include "ui/KeyPreview.h"
#include "windows/CaptionFit.h"
#include "windows/ColourScheme.h"
#include "windows/Handler.h"
#include "windows/MainWindow.h"
#include "windows/OffThreadAnswer.h"
#include "windows/TextBridge.h"
#include "windows/WindowStyle.h"

namespace kagirio::windows {

namespace {
// The first-start prompt takes at most this many bytes of CP932.
constexpr std::size_t kMaxPromptBytes = 255;

bool fitsPrompt(const QString& text) {
    const std::optional<store::Line> bytes = toLine(text);
    return bytes && bytes->size() <= kMaxPromptBytes;
}

bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
}  // namespace

// While the work runs the window shows the wait cursor and takes no typing and no second
// login; its answer then runs as a handler of its own.
template <typename Result, typename Work, typename Then>
void LoginWindow::deriveOffThread(Work work, Then then) {
    waitCursor_.emplace();
    passwordField_->setReadOnly(true);
    auto answer = std::make_shared<OffThreadAnswer<Result>>();
    desktop_.runOffThread(
        this, [answer, work]() mutable { answer->run(work); },
        [this, answer, then]() mutable {
            waitCursor_.reset();
            passwordField_->setReadOnly(false);
            ui::guarded(desktop_, [&] { then(answer->take()); });
        });
}

LoginWindow::LoginWindow(ui::Desktop& desktop, const store::KdfParams& kdf,
                         std::function<MainWindow&()> mainWindow)
    : desktop_(desktop), mainWindow_(std::move(mainWindow)), passwordFile_(kdf) {
    styleWindow(*this, QStringLiteral("ログイン画面"), QSize(179, 87), QPoint(315, 229));

    useFixedFont(*makeLabel(*this, QStringLiteral("PASSWORD >>"), QPoint(8, 8)));

    passwordField_ = new QLineEdit(this);
    passwordField_->setObjectName(QStringLiteral("passwordField"));
    passwordField_->setGeometry(7, 24, 162, 20);
    maskWithAsterisks(*passwordField_);
    ui::takeDirectInputOnly(*passwordField_);

    incorrectLabel_ = makeLabel(*this, QStringLiteral("LOGIN INCORRECT"), QPoint(8, 48));
    incorrectLabel_->setObjectName(QStringLiteral("incorrectLabel"));
    useFixedFont(*incorrectLabel_);
    showInReadableColour(*incorrectLabel_, Qt::red);
    incorrectLabel_->hide();

    loginButton_ =
        makeButton(*this, "loginButton", QStringLiteral("決定（Enter）"), QRect(32, 64, 72, 17));
    QPushButton* const quitButton =
        makeButton(*this, "quitButton", QStringLiteral("終了（Esc）"), QRect(104, 64, 65, 17));
    for (QPushButton* button : {loginButton_, quitButton}) {
        button->setFocusPolicy(Qt::StrongFocus);
        giveHandCursor(*button);
    }
    fitCaptions(*this);

    connectHandler(loginButton_, &QPushButton::clicked, this, desktop_, &LoginWindow::logIn);
    connectHandler(quitButton, &QPushButton::clicked, this, desktop_, &LoginWindow::quit);
    connectHandler(passwordField_, &QLineEdit::textChanged, this, desktop_,
                   &LoginWindow::hideIncorrect);
    new ui::KeyPreview(
        this, [](QKeyEvent&) {},
        [this](QKeyEvent& key) { ui::guarded(desktop_, [&] { onKeyRelease(key); }); });

    ui::guarded(desktop_, [this] { readPasswordFile(); });
}

void LoginWindow::readPasswordFile() {
    loginButton_->setFocus();
    passwordFile_.load();
    if (!passwordFile_.hasPassword()) {
        return;  // no master password: the button keeps the focus
    }
    if (passwordFile_.needsFirstStart()) {
        runFirstStartSetUp();
    }
    if (passwordFile_.hasPassword()) {
        passwordField_->setFocus();
    }
}

void LoginWindow::runFirstStartSetUp() {
    desktop_.showMessage(
        QStringLiteral("初起動なのでこのソフトを使うに当たってのパスワードを指定して下さい。"
                       "もし、必要ないならばパスワードを記入しないで下さい！"));
    QString typed =
        desktop_.askPassword(QStringLiteral("このソフトを使う時のパスワードを入力！"), fitsPrompt);
    const std::optional<store::Secret> password = takeSecret(typed);
    if (!password || password->size() > kMaxPromptBytes) {
        throw store::StoreError("このパスワードには使えない文字が含まれています。");
    }
    if (!password->empty()) {
        desktop_.showMessage(
            QStringLiteral("次回の起動からは、いま指定したパスワードでログインして下さい。"));
    }
    passwordFile_.storeSetUp(password->view());
}

// A login takes one slow derivation, the entry key's: a sealed entry file that opens under
// it proves the password, since only the master password makes that key. Only when it does
// not (no sealed file yet, a damaged one, or a wrong password) is the verifier asked, a
// second derivation. An empty, plain or unread password record is checked at once.
void LoginWindow::logIn() {
    if (waiting()) {
        return;
    }
    QString typed = passwordField_->text();
    std::optional<store::Secret> entry = takeSecret(typed);
    if (!entry || (!passwordFile_.holdsVerifier() && !passwordFile_.checkPassword(entry->view()))) {
        refuseLogin();
        return;
    }
    deriveEntryKey(std::make_shared<const store::Secret>(std::move(*entry)));
}

void LoginWindow::deriveEntryKey(const Entry& entry) {
    const std::optional<store::KeyRecipe> recipe = mainWindow_().entryKeyRecipe();
    std::optional<store::KdfParams> recordParams;
    if (passwordFile_.holdsPlainPassword()) {
        recordParams = passwordFile_.recordParams();  // the plain password is to leave the disk
    }
    deriveOffThread<std::shared_ptr<Derived>>(
        [entry, recipe, recordParams] {
            auto derived = std::make_shared<Derived>();
            if (recipe) {
                derived->key = store::EntryKey::derive(entry->view(), *recipe);
            }
            if (recordParams) {
                derived->record = store::PasswordFile::makeRecord(entry->view(), *recordParams);
            }
            return derived;
        },
        [this, entry](const std::shared_ptr<Derived>& derived) {
            checkDerivedKey(entry, derived);
        });
}

void LoginWindow::checkDerivedKey(const Entry& entry, const std::shared_ptr<Derived>& derived) {
    if (!passwordFile_.holdsVerifier() ||
        (derived->key && mainWindow_().entryFileOpensWith(*derived->key))) {
        accept(*derived);
        return;
    }
    deriveOffThread<bool>(
        [entry, check = passwordFile_.passwordCheck()] { return check(entry->view()); },
        [this, derived](bool right) {
            if (right) {
                accept(*derived);
            } else {
                refuseLogin();
            }
        });
}

void LoginWindow::accept(Derived& derived) {
    if (derived.record) {
        passwordFile_.storeRecord(std::move(*derived.record));
    }
    mainWindow_().unlockEntryFile(std::move(derived.key), passwordFile_.loaded());
    passwordField_->clear();
    mainWindow_().open();
}

void LoginWindow::refuseLogin() {
    passwordField_->setFocus();
    passwordField_->selectAll();  // typing replaces the wrong password
    incorrectLabel_->show();
}

void LoginWindow::quit() {
    if (!waiting()) {
        close();
    }
}

void LoginWindow::hideIncorrect() {
    incorrectLabel_->hide();
}

void LoginWindow::onKeyRelease(QKeyEvent& key) {
    if (isEnter(key.key())) {
        logIn();
    }
    if (key.key() == Qt::Key_Escape) {
        quit();
    }
}

void LoginWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    desktop_.endProgram();
}

}  // namespace kagirio::windows
