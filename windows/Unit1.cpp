/*
 * Shows the stored titles, displays the entry picked among them and runs the commands on it. The
 * login window first calls unlockEntryFile(), then openMainWindow(), which loads the entries into
 * Memo1 and the settings into Memo2 and fills the list. Clicks, arrows and other keys lead to
 * showSelectedEntry(), which finds the entry by its stored title and starts the auto-clear.
 * Commands change Memo1, save it and bring the list back in step; the editor window does the same
 * through entries(). Leaving by any route here closes the login window, which ends the program.
 */
#include "windows/Unit1.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>

#include "ui/ApplicationTitle.h"
#include "ui/Guard.h"
#include "ui/KeyPreview.h"
#include "windows/ClickLabel.h"
#include "windows/FormStyle.h"
#include "windows/Handler.h"
#include "windows/HomePage.h"
#include "windows/TextBridge.h"
#include "windows/Unit2.h"
#include "windows/Unit3.h"

namespace kagirio {

namespace {
// Holds until openMainWindow() replaces it with the interval from the settings.
constexpr std::uint32_t kInitialTimerInterval = 500;
constexpr int kTitleRowHeight = 12;
const QColor kTeal(0, 128, 128);
const QColor kNavy(0, 0, 128);

// The form is the Qt parent and deletes the field, so callers keep a plain pointer.
QLineEdit* makeDisplay(QWidget& form, const char* name, QRect geometry) {
    auto* display = new QLineEdit(&form);
    display->setObjectName(QString::fromLatin1(name));
    display->setGeometry(geometry);
    display->setReadOnly(true);
    display->setFocusPolicy(Qt::ClickFocus);  // selectable and copyable, but no tab stop
    return display;
}
}  // namespace

TForm1::TForm1(ui::Desktop& desktop, const store::KdfParams& kdf, TForm3& form3)
    : desktop_(desktop), form3_(form3), entryFile_(kdf), Timer1(desktop.createTimer()) {
    windows::styleForm(*this, ui::kApplicationTitle, QSize(333, 205), QPoint(346, 240));
    // The window itself takes the keyboard focus, so letters and arrows reach only its
    // handlers and have no visible effect of their own.
    setFocusPolicy(Qt::StrongFocus);
    // The controls have to exist before connectHandlers() uses their pointers; Timer1 already
    // does, from the initializer list.
    buildControls();
    Timer1->setInterval(kInitialTimerInterval);
    connectHandlers();
}

void TForm1::buildControls() {
    using windows::makeButton;
    using windows::makeLabel;
    Button1 = makeButton(*this, "Button1", QStringLiteral("追加（&Add）"), QRect(2, 8, 87, 20));
    Button2 = makeButton(*this, "Button2", QStringLiteral("変更（&Change）"), QRect(2, 28, 87, 20));
    Button3 = makeButton(*this, "Button3", QStringLiteral("削除（&Delete）"), QRect(2, 48, 87, 20));
    Button5 = makeButton(*this, "Button5", QStringLiteral("全削除（&Kill）"), QRect(2, 68, 87, 20));
    Button6 = makeButton(*this, "Button6", QStringLiteral("終了（&Quit）"), QRect(1, 88, 88, 20));
    windows::giveHandCursor(*Button1);
    windows::giveHandCursor(*Button3);
    Label6 = makeLabel(*this, "Label6", QStringLiteral("* は未記入欄！"), QPoint(5, 115));

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(96, 8, 233, 121);
    // Lets Qt measure one row and take its size for the others, which holds because appendTitles()
    // gives each item the same size hint.
    ListBox1->setUniformItemSizes(true);
    // The list never holds the focus: the window's arrow handling moves it one row per press.
    ListBox1->setFocusPolicy(Qt::NoFocus);

    Label1 = makeLabel(*this, "Label1", QStringLiteral("■LOGIN/ID→"), QPoint(8, 137));
    windows::useFixedFont(*Label1);
    Edit1 = makeDisplay(*this, "Edit1", QRect(80, 133, 145, 20));
    Label10 = makeLabel(*this, "Label10", QString(), QPoint(232, 136));
    windows::setTextColor(*Label10, kTeal);
    Label3 = makeLabel(*this, "Label3", QStringLiteral("■PASSWORD→"), QPoint(8, 154));
    windows::useFixedFont(*Label3);
    Edit2 = makeDisplay(*this, "Edit2", QRect(80, 150, 145, 20));
    Button4 =
        makeButton(*this, "Button4", QStringLiteral("ＨＰ（&HomePage）"), QRect(232, 150, 97, 19));

    Image1 = new windows::ClickLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(4, 171, 110, 31);
    Image1->setPixmap(QPixmap(QStringLiteral(":/kagirio/banner.png")));
    windows::giveHandCursor(*Image1);
    Label8 = makeLabel(*this, "Label8", QStringLiteral("パスワードの管理は自己責任で。"),
                       QPoint(116, 177));
    Label7 = makeLabel(*this, "Label7", QStringLiteral("Lunaforge カギリオ ver"), QPoint(116, 189));
    Label9 = makeLabel(*this, "Label9", QStringLiteral("1.34"), QPoint(272, 189));
    QFont versionFont = Label9->font();
    versionFont.setBold(true);
    versionFont.setUnderline(true);
    Label9->setFont(versionFont);
    // Bold text is wider, so the label is sized after its font is set.
    Label9->adjustSize();
    windows::setTextColor(*Label9, kNavy);

    Panel1 = new windows::ClickLabel(QStringLiteral("info."), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(304, 179, 25, 22);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setAlignment(Qt::AlignCenter);
}

void TForm1::connectHandlers() {
    using windows::connectHandler;
    connectHandler(Button1, &QPushButton::clicked, this, desktop_, &TForm1::Button1Click);
    connectHandler(Button2, &QPushButton::clicked, this, desktop_, &TForm1::Button2Click);
    connectHandler(Button3, &QPushButton::clicked, this, desktop_, &TForm1::Button3Click);
    connectHandler(Button4, &QPushButton::clicked, this, desktop_, &TForm1::Button4Click);
    connectHandler(Button5, &QPushButton::clicked, this, desktop_, &TForm1::Button5Click);
    connectHandler(Button6, &QPushButton::clicked, this, desktop_, &TForm1::Button6Click);
    connectHandler(Panel1, &windows::ClickLabel::clicked, this, desktop_, &TForm1::Panel1Click);
    connectHandler(Image1, &windows::ClickLabel::clicked, this, desktop_, &TForm1::Image1Click);
    connectHandler(ListBox1, &QListWidget::itemClicked, this, desktop_, &TForm1::ListBox1Click);
    connectHandler(Timer1.get(), &ui::IntervalTimer::timeout, this, desktop_, &TForm1::Timer1Timer);
    // Two separate callbacks: the first takes the command letters, the second the arrows and the
    // redisplay of the selected entry.
    new ui::KeyPreview(
        this, [this](QKeyEvent& key) { ui::guarded(desktop_, [&] { FormKeyPress(key); }); },
        [this](QKeyEvent& key) { ui::guarded(desktop_, [&] { FormKeyUp(key); }); });
}

// Has to run before openMainWindow(), which loads the entries through the entryFile_ unlocked
// here.
void TForm1::unlockEntryFile(std::string_view password, bool passwordFileRead) {
    entryFile_.unlock(password);
    if (!passwordFileRead) {
        entryFile_.refuseSavesPasswordFileUnread();
    }
}

// This window is shown before the login window hides, so one of the two stays visible. The loads
// come before the steps that read them: the settings give the interval, the entries give the
// titles. appendTitles() adds to the list without emptying it, so this counts on an empty list.
void TForm1::openMainWindow() {
    show();
    raise();
    activateWindow();
    setFocus();
    form3_.hide();
    entryFile_.load(Memo1);
    Memo2.load();
    Timer1->setInterval(Memo2.autoClearInterval());
    appendTitles();  // the timer stays stopped until the first display
}

void TForm1::saveEntryFile() {
    entryFile_.save(Memo1);
}

// Clearing also drops the current row, so after a rebuild the change and delete commands ask for a
// selection until the user picks a title again.
void TForm1::rebuildTitleList() {
    ListBox1->clear();
    appendTitles();
}

void TForm1::appendTitles() {
    for (const store::Line& title : Memo1.titles()) {
        auto* item = new QListWidgetItem(windows::toScreen(title));
        // The stored bytes travel with the item, so looking up the entry does not depend on
        // turning the screen text back into bytes.
        item->setData(Qt::UserRole, windows::toBytes(title));
        item->setSizeHint(QSize(0, kTitleRowHeight));
        ListBox1->addItem(item);
    }
}

// The row must exist: QListWidget::item() returns null for a row out of range, and the result is
// used at once. Callers check currentRow() against 0 first.
store::Line TForm1::titleAt(int row) const {
    return windows::fromBytes(ListBox1->item(row)->data(Qt::UserRole).toByteArray());
}

// Needs a selected row. The timer is stopped first, so a delay begun for the previous entry cannot
// blank this one early. The entry is found by title rather than by row number, and its position
// then serves for all four fields.
void TForm1::showSelectedEntry() {
    Timer1->stop();
    const std::size_t base = Memo1.findByTitle(titleAt(ListBox1->currentRow()));
    Label10->setText(windows::toScreen(Memo1.title(base)));
    Label10->adjustSize();
    Edit1->setText(windows::toScreen(Memo1.login(base)));
    Edit2->setText(windows::toScreen(Memo1.password(base)));
    // Kept apart from the visible fields: the auto-clear leaves it, so the URL can still be opened
    // after the login and password are blanked.
    Label5 = Memo1.url(base);
    if (Memo2.autoClearOn()) {
        Timer1->start();  // the delay runs from the last display
    }
}

void TForm1::ListBox1Click() {
    if (ListBox1->currentRow() >= 0) {
        showSelectedEntry();
    }
}

void TForm1::FormKeyUp(QKeyEvent& key) {
    if (!Memo1.hasEntries()) {
        return;
    }
    const int count = ListBox1->count();
    const int row = ListBox1->currentRow();
    // The count check also keeps the remainder below from dividing by zero.
    if (key.key() == Qt::Key_Up && count > 0) {
        // Adding count before the remainder keeps it from going negative at the top: with 5 rows
        // and row 0, (5 + 0 - 1) % 5 gives 4, the last row.
        ListBox1->setCurrentRow((count + row - 1) % count);
    }
    if (key.key() == Qt::Key_Down && count > 0) {
        // Wraps from the last row to the first: with 5 rows, (4 + 1) % 5 is 0. With nothing
        // selected the row is -1, which also gives 0.
        ListBox1->setCurrentRow((row + 1) % count);
    }
    // Any key shows the selected entry again; with nothing selected there is nothing to show.
    if (ListBox1->currentRow() >= 0) {
        showSelectedEntry();
    }
}

void TForm1::FormKeyPress(QKeyEvent& key) {
    const QString typed = key.text();
    // Keys without text, such as the arrows, and input of several characters are no commands.
    if (typed.size() != 1) {
        return;
    }
    char16_t letter = typed.front().unicode();
    if (letter >= u'A' && letter <= u'Z') {
        // Folds ASCII capitals, so Shift and Caps Lock make no difference: 'D' is 3 past 'A' and
        // becomes 'a' + 3, which is 'd'. Full-width letters lie outside the range and match
        // nothing.
        letter = static_cast<char16_t>(letter - u'A' + u'a');
    }
    if (letter == u'a') {
        Button1Click();
    }
    if (letter == u'c') {
        Button2Click();
    }
    if (letter == u'd') {
        Button3Click();
    }
    if (letter == u'k') {
        Button5Click();
    }
    if (letter == u'h') {
        Button4Click();
    }
    if (letter == u'q') {
        Button6Click();
    }
}

// Blanks the login and password displays. The title display, the selection and the URL stay, so
// the next key that reaches FormKeyUp() shows the entry again.
void TForm1::Timer1Timer() {
    Edit1->clear();
    Edit2->clear();
    if (Memo2.autoClearOn()) {
        Timer1->stop();  // once per display
    }
}

// Returns false both when no row is selected and when the user declines, so callers just stop. The
// title is written before the question is asked; callers use it only on true. The question must
// contain %1, which the title replaces.
bool TForm1::confirmAboutSelected(const QString& question, store::Line* title) {
    const int row = ListBox1->currentRow();
    if (row < 0) {
        desktop_.showMessage(QStringLiteral("選択されていません！"));
        return false;
    }
    *title = titleAt(row);
    return desktop_.confirm(question.arg(windows::toScreen(*title)));
}

void TForm1::Button1Click() {
    // setEditor() must have been called before this, since form2_ starts out null.
    form2_->startAdd();
}

void TForm1::Button2Click() {
    store::Line title;
    if (!confirmAboutSelected(QStringLiteral("「%1」のデータを変更しますか？"), &title)) {
        return;
    }
    // The old title goes along separately from the entry's fields, because the user may edit the
    // title and the editor still has to name the entry it replaces.
    const std::size_t base = Memo1.findByTitle(title);
    form2_->startChange(
        {Memo1.title(base), Memo1.url(base), Memo1.login(base), Memo1.password(base)}, title);
}

void TForm1::Button3Click() {
    store::Line title;
    if (!confirmAboutSelected(QStringLiteral("「%1」のデータを削除しますか？"), &title)) {
        return;
    }
    // The entry leaves the store first: both the save and the rebuilt list are made from what
    // Memo1 holds.
    Memo1.removeEntry(Memo1.findByTitle(title));
    saveEntryFile();
    // With the URL emptied, Button4Click() reports that none is registered instead of opening the
    // deleted entry's page.
    Label5.clear();  // the login and password stay until auto-clear
    rebuildTitleList();
}

void TForm1::Button5Click() {
    // The second question is asked only after a yes to the first; a no to either leaves everything
    // as it was.
    if (!desktop_.confirm(QStringLiteral("全データを削除しますか？")) ||
        !desktop_.confirm(
            QStringLiteral("念のためにもう一度聞きますが、本当に全部削除しますか？"))) {
        return;
    }
    Memo1.clear();
    // The store is empty now, so clearing the list is enough and no rebuild is needed.
    ListBox1->clear();
    saveEntryFile();
    desktop_.showMessage(QStringLiteral("すべて削除しました！"));
}

void TForm1::Button4Click() {
    // Empty until an entry has been displayed, and again after a delete.
    if (Label5.empty()) {
        desktop_.showMessage(QStringLiteral("URLが登録されていません！"));
        return;
    }
    desktop_.openUrl(windows::toScreen(Label5));
}

// The quit button, the letter q and closing this window all come through here;
// TForm3::closeEvent() then makes the call that ends the program.
void TForm1::Button6Click() {
    form3_.show();
    form3_.close();  // closing the login window ends the program
}

void TForm1::Panel1Click() {
    desktop_.showMessage(QStringLiteral(
        "「↑」リスト移動（上）、「↓」リスト移動（下）、「Enter」選択された項目のデータ表示"));
}

void TForm1::Image1Click() {
    if (desktop_.confirm(QStringLiteral("制作ホームページ「Lunaforgeへ行きますか？"))) {
        desktop_.openUrl(windows::kHomePage);
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    Button6Click();
}

}  // namespace kagirio
