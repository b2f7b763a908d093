/*
 * Builds the entry editor's window and carries an entry between its four fields and the book.
 * startAdd or startChange sets the mode and shows the window; submit then checks the fields,
 * converts them through readEntry, stores the result and leaves through finishSubmit, which wipes
 * the fields. The other ways out are closeEvent, which wipes only what came from the book, and
 * dropEdit, which wipes the fields whatever they hold. mode_ and changing_ together decide between
 * adding and replacing, and holdsBookEntry_ tells closeEvent whether the fields must be emptied.
 */
#include "windows/EntryEditor.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "look/CaptionFit.h"
#include "look/WindowStyle.h"
#include "store/EntryCheck.h"
#include "store/PasswordGenerator.h"
#include "ui/DirectInput.h"
#include "ui/TextBridge.h"
#include "windows/Handler.h"
#include "windows/ValueField.h"

namespace kagirio::windows {

namespace {
constexpr int kFieldWidth = 185;
// The password field leaves room for the generator's button beside it.
constexpr int kPasswordFieldWidth = 145;
// Starts two pixels after the password field, which ends at 8 + 145 = 153, and ends at 155 + 38 =
// 193, the right edge of the full-width fields (8 + 185).
constexpr QRect kGenerateButtonPlace(155, 168, 38, 20);

QLineEdit* placeField(QLineEdit* field, const char* name, int top, int width = kFieldWidth) {
    field->setObjectName(QString::fromLatin1(name));
    field->setGeometry(8, top, width, 20);
    makeValueField(*field);
    return field;
}

QLineEdit* makeField(QWidget& window, const char* name, int top) {
    return placeField(new QLineEdit(&window), name, top);
}

// A field whose copies (a key, the context menu, a mere selection) are secret copies.
QLineEdit* makeSecretField(QWidget& window, ui::CopyWatch& copies, const char* name, int top,
                           int width = kFieldWidth) {
    return placeField(new ui::WatchedField(copies, &window), name, top, width);
}

QString captionOf(EntryEditor::Mode mode) {
    return mode == EntryEditor::Mode::Add ? QStringLiteral("決定（Insert）")
                                          : QStringLiteral("変更（Insert）");
}

QString faultMessage(store::EntryField field, store::FieldFault fault) {
    // Indexed by the numeric value of store::EntryField, so the order here must follow that enum,
    // as must the fields array in readEntry.
    static const QString names[] = {QStringLiteral("タイトル"), QStringLiteral("URL"),
                                    QStringLiteral("ログイン名、ID、認証番号等"),
                                    QStringLiteral("パスワード")};
    const QString& name = names[static_cast<int>(field)];
    if (fault == store::FieldFault::LineBreak || fault == store::FieldFault::Nul) {
        return QStringLiteral("%1に改行や制御文字は入れられません。").arg(name);
    }
    return QStringLiteral("%1が長すぎます（%2バイトまで）。").arg(name).arg(store::maxBytes(field));
}
}  // namespace

EntryEditor::EntryEditor(ui::Desktop& desktop, store::Book& book, ui::CopyWatch& copies)
    : desktop_(desktop), book_(book) {
    look::styleWindow(*this, QStringLiteral("追加／変更"), QSize(201, 223), QPoint(475, 187));
    look::makeLabel(*this, QStringLiteral("■タイトルを付けて下さい。（必須）"), QPoint(8, 8));
    titleField_ = makeField(*this, "titleField", 24);
    look::makeLabel(*this, QStringLiteral("■URL（任意）"), QPoint(8, 56));
    urlField_ = makeField(*this, "urlField", 72);
    look::makeLabel(*this, QStringLiteral("■ログイン名、ID、認証番号等（任意）"), QPoint(8, 104));
    loginField_ = makeSecretField(*this, copies, "loginField", 120);
    look::makeLabel(*this, QStringLiteral("■パスワード（必須）"), QPoint(8, 152));
    // Shown in plain characters, so a generated password can be noted.
    passwordField_ = makeSecretField(*this, copies, "passwordField", 168, kPasswordFieldWidth);
    ui::takeDirectInputOnly(*passwordField_);
    QPushButton* const generateButton =
        look::makeButton(*this, "generateButton", QStringLiteral("生成"), kGenerateButtonPlace);
    submitButton_ =
        look::makeButton(*this, "submitButton", captionOf(mode_), QRect(48, 200, 81, 17));
    QPushButton* const cancelButton = look::makeButton(
        *this, "cancelButton", QStringLiteral("取消（Esc）"), QRect(128, 200, 65, 17));
    look::giveHandCursor(*submitButton_);
    look::giveHandCursor(*cancelButton);
    // Runs once all the labels and buttons exist, since one made later would not be fitted.
    look::fitCaptions(*this);

    connectHandler(submitButton_, &QPushButton::clicked, this, desktop_, &EntryEditor::submit);
    connectHandler(cancelButton, &QPushButton::clicked, this, desktop_, &EntryEditor::cancel);
    connectHandler(generateButton, &QPushButton::clicked, this, desktop_,
                   &EntryEditor::generatePassword);
    previewKeys(this, desktop_, &EntryEditor::onKeyPress, &EntryEditor::onKeyRelease);
}

// Mode and caption change together here. The two captions differ, so a size fitted to the old one
// may not suit the new one.
void EntryEditor::setMode(Mode mode) {
    mode_ = mode;
    submitButton_->setText(captionOf(mode));
    look::fitCaption(*submitButton_);
}

// Leaves the fields, changing_ and holdsBookEntry_ alone: an entry loaded for a change stays
// visible, submits as a new one, and is still wiped on close.
void EntryEditor::startAdd() {
    setMode(Mode::Add);
    look::bringForward(*this);
    titleField_->setFocus();
}

void EntryEditor::startChange(const store::Entry& entry, store::EntryId id) {
    look::bringForward(*this);
    forgetFields();  // what the fields held, another entry perhaps, goes before this one comes
    // Set after forgetFields, which clears it, and before the first value goes in, so a close
    // wipes even partly filled fields.
    holdsBookEntry_ = true;
    showValue(*titleField_, ui::toScreen(entry.title));
    showValue(*urlField_, ui::toScreen(entry.url));
    showValue(*loginField_, ui::toScreen(entry.login));
    showValue(*passwordField_, ui::toScreen(entry.password));
    setMode(Mode::Change);
    changing_ = id;
}

void EntryEditor::submit() {
    titleField_->setFocus();
    if (titleField_->text().isEmpty() || passwordField_->text().isEmpty()) {
        desktop_.showMessage(QStringLiteral("タイトルとパスワードは記入して下さい。"));
        (titleField_->text().isEmpty() ? titleField_ : passwordField_)->setFocus();
        return;
    }
    store::Entry entry;
    if (!readEntry(&entry)) {
        return;
    }
    store::markUnfilled(entry);
    // Only additions are checked: a changed entry may keep its own title, which the book already
    // holds, and would otherwise be refused.
    if (mode_ == Mode::Add && book_.hasTitle(entry.title)) {
        desktop_.showMessage(QStringLiteral("同じタイトルのものがあります！"));
        return;
    }
    // A close after a change resets changing_ but leaves the mode, so the id is tested before it
    // is dereferenced. An exception from add or replace skips what follows, leaving the typed text
    // and the id in place.
    if (mode_ == Mode::Add || !changing_) {
        book_.add(entry);
    } else {
        book_.replace(*changing_, entry);  // the changed entry moves to the end
        changing_.reset();
    }
    emit submitted();
    finishSubmit();
}

// The typed fields as an entry; false, with the reason shown, when the store cannot hold one.
bool EntryEditor::readEntry(store::Entry* entry) {
    QLineEdit* const fields[] = {titleField_, urlField_, loginField_, passwordField_};
    store::Line* const lines[] = {&entry->title, &entry->url, &entry->login, &entry->password};
    // fields and lines pair up by index. The first text that cannot be converted ends the loop
    // with the entry partly filled, so it is usable only when this returns true.
    for (int i = 0; i < 4; ++i) {
        store::cp932::EncodeFailure failure;
        std::optional<store::Line> line = ui::toLine(fields[i]->text(), &failure);
        if (!line) {
            refuse(fields[i], ui::unstorableMessage(failure));
            return false;
        }
        *lines[i] = std::move(*line);
    }
    // Checked on the converted lines because the limits count bytes, not characters: in CP932 a
    // kanji takes two, so ten of them count as 20.
    if (const std::optional<store::EntryFault> fault = store::findEntryFault(*entry)) {
        refuse(fields[static_cast<int>(fault->field)], faultMessage(fault->field, fault->fault));
        return false;
    }
    return true;
}

void EntryEditor::refuse(QLineEdit* field, const QString& message) {
    desktop_.showMessage(message);
    field->setFocus();
}

// Hiding sends no close event, so the fields are wiped here, for additions and changes alike.
void EntryEditor::finishSubmit() {
    hide();
    setMode(Mode::Add);
    forgetFields();
}

void EntryEditor::forgetFields() {
    for (QLineEdit* field : {titleField_, urlField_, loginField_, passwordField_}) {
        ui::wipeField(*field);
    }
    holdsBookEntry_ = false;
}

bool EntryEditor::dropEdit() {
    // Worked out before forgetFields empties the fields; afterwards the answer would be false
    // every time.
    bool held = false;
    for (const QLineEdit* field : {titleField_, urlField_, loginField_, passwordField_}) {
        held = held || !field->text().isEmpty();
    }
    hide();
    forgetFields();
    changing_.reset();
    setMode(Mode::Add);
    return held;
}

// What the user typed for an addition stays for the next "a"; an entry taken out of the book
// for a change does not outlive the editor's window, even when the editor was switched to an
// addition meanwhile (which shows the fields as they are).
void EntryEditor::cancel() {
    // Goes through close, so the button and Esc reach closeEvent just as the close box does.
    close();
}

void EntryEditor::closeEvent(QCloseEvent* event) {
    event->accept();
    if (holdsBookEntry_) {
        forgetFields();
        changing_.reset();
    }
}

// Only the field changes: nothing is stored before a submit.
void EntryEditor::generatePassword() {
    const store::Secret generated = store::generatePassword();
    ui::wipeField(*passwordField_);
    showValue(*passwordField_, QString::fromLatin1(generated.view().data(),
                                                   static_cast<qsizetype>(generated.size())));
}

void EntryEditor::onKeyPress(QKeyEvent& key) {
    // The modifiers are compared for equality, so Ctrl+Shift+G generates nothing.
    if (key.key() == Qt::Key_G && key.modifiers() == Qt::ControlModifier) {
        generatePassword();
    }
}

void EntryEditor::onKeyRelease(QKeyEvent& key) {
    if (key.key() == Qt::Key_Escape) {
        cancel();
    }
    if (key.key() == Qt::Key_Insert) {
        submit();
    }
}

}  // namespace kagirio::windows
