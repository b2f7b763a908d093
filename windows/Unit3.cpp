/*
 * Asks for the master password and opens the main window once it is right. Construction ends in
 * FormCreate(), which loads the password file, runs the first-start set-up if needed and chooses
 * the starting focus. Button1Click() checks the typed text, unlocks the entry file with it and
 * hands over to the main window, which hides this one. Closing this window ends the program, so
 * the main window closes it to quit.
 */
#include "windows/Unit3.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "store/StoreError.h"
#include "ui/Guard.h"
#include "ui/KeyPreview.h"
#include "ui/WaitCursor.h"
#include "windows/FormStyle.h"
#include "windows/Handler.h"
#include "windows/TextBridge.h"
#include "windows/Unit1.h"

namespace kagirio {

namespace {
// The first-start prompt takes at most this many bytes of CP932.
constexpr std::size_t kMaxPromptBytes = 255;

// False for text CP932 cannot hold as well as for text that is too long. The limit counts bytes:
// 127 two-byte characters make 254 and fit, 128 make 256 and do not.
bool fitsPrompt(const QString& text) {
    const std::optional<store::Line> bytes = windows::toLine(text);
    return bytes && bytes->size() <= kMaxPromptBytes;
}

bool isEnter(int key) {
    // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
}  // namespace

TForm3::TForm3(ui::Desktop& desktop, const store::KdfParams& kdf) : desktop_(desktop), Memo1(kdf) {
    windows::styleForm(*this, QStringLiteral("ログイン画面"), QSize(179, 87), QPoint(315, 229));

    Label2 = windows::makeLabel(*this, "Label2", QStringLiteral("PASSWORD >>"), QPoint(8, 8));
    windows::useFixedFont(*Label2);

    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(7, 24, 162, 20);
    Edit2->setEchoMode(QLineEdit::Password);
    Edit2->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

    Label1 = windows::makeLabel(*this, "Label1", QStringLiteral("LOGIN INCORRECT"), QPoint(8, 48));
    windows::useFixedFont(*Label1);
    windows::setTextColor(*Label1, Qt::red);
    Label1->hide();

    Button1 = windows::makeButton(*this, "Button1", QStringLiteral("決定（Enter）"),
                                  QRect(32, 64, 72, 17));
    Button2 = windows::makeButton(*this, "Button2", QStringLiteral("終了（Esc）"),
                                  QRect(104, 64, 65, 17));
    for (QPushButton* button : {Button1, Button2}) {
        // Lets the buttons hold the keyboard focus, which FormCreate() gives to Button1.
        button->setFocusPolicy(Qt::StrongFocus);
        windows::giveHandCursor(*button);
    }

    windows::connectHandler(Button1, &QPushButton::clicked, this, desktop_, &TForm3::Button1Click);
    windows::connectHandler(Button2, &QPushButton::clicked, this, desktop_, &TForm3::Button2Click);
    windows::connectHandler(Edit2, &QLineEdit::textChanged, this, desktop_, &TForm3::Edit2Change);
    new ui::KeyPreview(
        this, [](QKeyEvent&) {},
        [this](QKeyEvent& key) { ui::guarded(desktop_, [&] { FormKeyUp(key); }); });

    // Comes last because it uses the controls built above. form1_ is still null here, so nothing
    // in FormCreate() may log in.
    ui::guarded(desktop_, [this] { FormCreate(); });
}

void TForm3::FormCreate() {
    Button1->setFocus();
    Memo1.load();
    if (!Memo1.hasPassword()) {
        return;  // no master password: the button keeps the focus
    }
    if (Memo1.needsFirstStart()) {
        runFirstStartSetUp();
    }
    // Asked a second time because the set-up above may have changed the answer.
    if (Memo1.hasPassword()) {
        Edit2->setFocus();
    }
}

void TForm3::runFirstStartSetUp() {
    desktop_.showMessage(
        QStringLiteral("初起動なのでこのソフトを使うに当たってのパスワードを指定して下さい。"
                       "もし、必要ないならばパスワードを記入しないで下さい！"));
    QString typed =
        desktop_.askPassword(QStringLiteral("このソフトを使う時のパスワードを入力！"), fitsPrompt);
    const std::optional<store::Secret> password = windows::takeSecret(typed);
    // Checked again after the prompt: throwing here skips storeSetUp(), so an unusable password is
    // not stored.
    if (!password || password->size() > kMaxPromptBytes) {
        throw store::StoreError("このパスワードには使えない文字が含まれています。");
    }
    // An empty password is a valid choice, meaning none is wanted: the notice is skipped, but the
    // set-up is still stored.
    if (!password->empty()) {
        desktop_.showMessage(
            QStringLiteral("次回の起動からは、いま指定したパスワードでログインして下さい。"));
    }
    Memo1.storeSetUp(password->view());
}

void TForm3::Button1Click() {
    QString typed = Edit2->text();
    const std::optional<store::Secret> entry = windows::takeSecret(typed);
    ui::WaitCursor wait;  // checking and deriving the key take a moment
    // Text that cannot be encoded is refused just like a wrong password.
    if (!entry || !Memo1.checkPassword(entry->view())) {
        refuseLogin();
        return;
    }
    // Comes after the check, so the password written back is the one that was just accepted.
    if (Memo1.holdsPlainPassword()) {
        Memo1.storeSetUp(entry->view());  // the plain password leaves the disk
    }
    // Unlocking comes first because openMainWindow() loads the entries at once. If the password
    // file was not loaded, this also makes the entry file refuse saves.
    form1_->unlockEntryFile(entry->view(), Memo1.loaded());
    // Also hides the error label, through Edit2Change(), and leaves no password in the hidden
    // window.
    Edit2->clear();
    form1_->openMainWindow();
}

// Selecting the text does not change it, so the error label stays until the user edits the entry.
void TForm3::refuseLogin() {
    Edit2->setFocus();
    Edit2->selectAll();  // typing replaces the wrong password
    Label1->show();
}

void TForm3::Button2Click() {
    close();
}

void TForm3::Edit2Change() {
    Label1->hide();
}

void TForm3::FormKeyUp(QKeyEvent& key) {
    if (isEnter(key.key())) {
        Button1Click();
    }
    if (key.key() == Qt::Key_Escape) {
        Button2Click();
    }
}

void TForm3::closeEvent(QCloseEvent* event) {
    event->accept();
    // Reached from the Escape key, the end button and the main window's quit alike.
    desktop_.endProgram();
}

}  // namespace kagirio
