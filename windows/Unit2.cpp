/*
 * Collects the four fields of an entry and puts them into the main window's store. startAdd() or
 * startChange() sets the mode and shows the window; submitting checks the fields, encodes them
 * through readEntry() and appends or replaces the entry. The main window then saves the store and
 * rebuilds its list, and finishSubmit() empties the editor for the next use. A refusal returns
 * before the store is touched and leaves the window open with the typed text.
 */
#include "windows/Unit2.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "store/EntryCheck.h"
#include "ui/Guard.h"
#include "ui/KeyPreview.h"
#include "windows/FormStyle.h"
#include "windows/Handler.h"
#include "windows/TextBridge.h"
#include "windows/Unit1.h"

namespace kagirio {

namespace {
// These captions are also the state isAddMode() reads, so the button's text should be set from
// these constants.
const QString kAddCaption = QStringLiteral("決定（Insert）");
const QString kChangeCaption = QStringLiteral("変更（Insert）");

QLineEdit* makeField(QWidget& form, const char* name, int top) {
    auto* field = new QLineEdit(&form);
    field->setObjectName(QString::fromLatin1(name));
    field->setGeometry(8, top, 185, 20);
    return field;
}

QString faultMessage(store::EntryField field, store::FieldFault fault) {
    // Indexed by the value of EntryField, so the order must be title, URL, login, password, the
    // same order as the arrays in readEntry().
    static const QString names[] = {QStringLiteral("タイトル"), QStringLiteral("URL"),
                                    QStringLiteral("ログイン名、ID、認証番号等"),
                                    QStringLiteral("パスワード")};
    const QString& name = names[static_cast<int>(field)];
    // Any other fault is reported as excess length, so a new kind of fault needs its own branch
    // here.
    if (fault == store::FieldFault::LineBreak) {
        return QStringLiteral("%1に改行や制御文字は入れられません。").arg(name);
    }
    return QStringLiteral("%1が長すぎます（%2バイトまで）。").arg(name).arg(store::maxBytes(field));
}
}  // namespace

TForm2::TForm2(ui::Desktop& desktop, TForm1& form1) : desktop_(desktop), form1_(form1) {
    windows::styleForm(*this, QStringLiteral("追加／変更"), QSize(201, 223), QPoint(475, 187));
    using windows::makeLabel;
    Label1 = makeLabel(*this, "Label1", QStringLiteral("■タイトルを付けて下さい。（必須）"),
                       QPoint(8, 8));
    Edit1 = makeField(*this, "Edit1", 24);
    Label4 = makeLabel(*this, "Label4", QStringLiteral("■URL（任意）"), QPoint(8, 56));
    Edit2 = makeField(*this, "Edit2", 72);
    Label2 = makeLabel(*this, "Label2", QStringLiteral("■ログイン名、ID、認証番号等（任意）"),
                       QPoint(8, 104));
    Edit3 = makeField(*this, "Edit3", 120);
    Label3 = makeLabel(*this, "Label3", QStringLiteral("■パスワード（必須）"), QPoint(8, 152));
    Edit4 = makeField(*this, "Edit4", 168);  // shown in plain characters
    Button1 = windows::makeButton(*this, "Button1", kAddCaption, QRect(48, 200, 81, 17));
    Button2 = windows::makeButton(*this, "Button2", QStringLiteral("取消（Esc）"),
                                  QRect(128, 200, 65, 17));
    windows::giveHandCursor(*Button1);
    windows::giveHandCursor(*Button2);

    windows::connectHandler(Button1, &QPushButton::clicked, this, desktop_, &TForm2::Button1Click);
    windows::connectHandler(Button2, &QPushButton::clicked, this, desktop_, &TForm2::Button2Click);
    // The first callback is left empty: Insert and Escape act through FormKeyUp().
    new ui::KeyPreview(
        this, [](QKeyEvent&) {},
        [this](QKeyEvent& key) { ui::guarded(desktop_, [&] { FormKeyUp(key); }); });
}

void TForm2::startAdd() {
    // If a change was still open, this turns it into an add; the old title in Label5 is then not
    // used.
    Button1->setText(kAddCaption);
    show();
    raise();
    activateWindow();
    Edit1->setFocus();
}

void TForm2::startChange(const store::Entry& entry, const store::Line& oldTitle) {
    show();
    raise();
    activateWindow();
    Edit1->setText(windows::toScreen(entry.title));
    Edit2->setText(windows::toScreen(entry.url));
    Edit3->setText(windows::toScreen(entry.login));
    Edit4->setText(windows::toScreen(entry.password));
    Button1->setText(kChangeCaption);
    // Held apart from the title field, which the user may edit, so that replaceEntry() can still
    // find the entry.
    Label5 = oldTitle;
}

bool TForm2::isAddMode() const {
    return Button1->text() == kAddCaption;
}

void TForm2::Button1Click() {
    // The duplicate-title refusal below relies on this focus; the other refusals move it to the
    // field at fault.
    Edit1->setFocus();
    if (Edit1->text().isEmpty() || Edit4->text().isEmpty()) {
        desktop_.showMessage(QStringLiteral("タイトルとパスワードは記入して下さい。"));
        (Edit1->text().isEmpty() ? Edit1 : Edit4)->setFocus();
        return;
    }
    store::Entry entry;
    if (!readEntry(&entry)) {
        return;
    }
    // The optional fields get the marker after the checks in readEntry(), so a stored entry has
    // something in each of them.
    if (entry.login.empty()) {
        entry.login = store::kUnfilledMarker;
    }
    if (entry.url.empty()) {
        entry.url = store::kUnfilledMarker;
    }
    store::EntryStore& entries = form1_.entries();
    if (isAddMode()) {
        // The main window finds entries by title, so an add may not bring in a second entry of the
        // same title.
        if (entries.hasTitle(entry.title)) {
            desktop_.showMessage(QStringLiteral("同じタイトルのものがあります！"));
            return;
        }
        entries.appendEntry(entry);
    } else {
        entries.replaceEntry(Label5, entry);  // the changed entry moves to the end
    }
    form1_.saveEntryFile();
    form1_.rebuildTitleList();
    finishSubmit();
}

// The typed fields as an entry; false, with the reason shown, when the store cannot hold one.
bool TForm2::readEntry(store::Entry* entry) {
    // The two arrays run in parallel, and their order is also that of EntryField, whose value
    // picks the field to focus below. The loop stops at the first field that cannot be encoded,
    // leaving the entry partly filled, so the caller drops it on false.
    QLineEdit* const edits[] = {Edit1, Edit2, Edit3, Edit4};
    store::Line* const lines[] = {&entry->title, &entry->url, &entry->login, &entry->password};
    for (int i = 0; i < 4; ++i) {
        store::cp932::EncodeFailure failure;
        std::optional<store::Line> line = windows::toLine(edits[i]->text(), &failure);
        if (!line) {
            const char32_t character = failure.character;
            // Built from the full code point, so a character that takes two UTF-16 units, such as
            // an emoji, is shown whole.
            refuse(edits[i], QStringLiteral("「%1」はこのソフトでは保存できない文字です。")
                                 .arg(QString::fromUcs4(&character, 1)));
            return false;
        }
        *lines[i] = std::move(*line);
    }
    // Checked after encoding because the limits count bytes, not characters: ten kanji take 20
    // bytes in CP932.
    if (const std::optional<store::EntryFault> fault = store::findEntryFault(*entry)) {
        refuse(edits[static_cast<int>(fault->field)], faultMessage(fault->field, fault->fault));
        return false;
    }
    return true;
}

void TForm2::refuse(QLineEdit* field, const QString& message) {
    desktop_.showMessage(message);
    // Set after the message, so that typing continues in the refused field.
    field->setFocus();
}

// Returns the window to add mode and empties it, so the password does not stay in the hidden
// fields and the next add starts blank.
void TForm2::finishSubmit() {
    hide();
    Button1->setText(kAddCaption);
    for (QLineEdit* field : {Edit1, Edit2, Edit3, Edit4}) {
        field->clear();
    }
}

// Clears nothing, unlike a submit: a later startAdd() shows the typed text again.
void TForm2::Button2Click() {
    close();
}

void TForm2::FormKeyUp(QKeyEvent& key) {
    if (key.key() == Qt::Key_Escape) {
        Button2Click();
    }
    if (key.key() == Qt::Key_Insert) {
        Button1Click();
    }
}

}  // namespace kagirio
