#include "windows/MainWindow.h"

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "look/BannerPicture.h"
#include "look/CaptionFit.h"
#include "look/ClickLabel.h"
#include "look/ColourScheme.h"
#include "look/TitleRowDelegate.h"
#include "look/WindowStyle.h"
#include "store/Messages.h"
#include "store/StoreError.h"
#include "ui/ApplicationTitle.h"
#include "ui/TextBridge.h"
#include "windows/Handler.h"
#include "windows/MasterPasswordChange.h"
#include "windows/ProgramInfo.h"
#include "windows/ValueField.h"

namespace kagirio::windows {

// These two are outside the anonymous namespace because MainWindow::Command holds them.

// A key that runs a command wherever the focus is in the window: a letter on its own, or a
// letter with Ctrl.
struct CommandKey {
    enum class Kind { None, Letter, Control };
    Kind kind = Kind::None;
    char16_t letter = 0;  // as typed without Shift
    // What the desktop binds to the same act, where it has one: the key is matched as the
    // desktop binds it (copy is Ctrl+Insert too) and named by its letter.
    QKeySequence::StandardKey standard = QKeySequence::UnknownKey;
};

// A button of a command: what it says, where it sits, and whether it shows the hand cursor.
struct CommandButton {
    const char16_t* caption;
    QRect place;
    bool handCursor;
};

namespace {
constexpr std::uint32_t kInitialTimerInterval = 500;
const QColor kTeal(0, 128, 128);
const QColor kNavy(0, 0, 128);

constexpr CommandKey letterKey(char16_t letter) {
    return {CommandKey::Kind::Letter, letter};
}

constexpr CommandKey controlKey(char16_t letter,
                                QKeySequence::StandardKey standard = QKeySequence::UnknownKey) {
    return {CommandKey::Kind::Control, letter, standard};
}

// How the context menu's key column names a key: "A", "/", "Ctrl+L".
QString keyName(const CommandKey& key) {
    const QString letter = QString(QChar(key.letter)).toUpper();
    return key.kind == CommandKey::Kind::Control ? QStringLiteral("Ctrl+") + letter : letter;
}

bool pressesControlKey(const QKeyEvent& key, const CommandKey& command) {
    if (command.kind != CommandKey::Kind::Control) {
        return false;
    }
    if (command.standard != QKeySequence::UnknownKey) {
        return key.matches(command.standard);
    }
    return key.key() == QChar(command.letter).toUpper().unicode() &&
           key.modifiers() == Qt::ControlModifier;
}

QLineEdit* makeDisplay(QWidget& window, ui::CopyWatch& copies, const char* name, QRect geometry) {
    auto* display = new ui::WatchedField(copies, &window);
    display->setObjectName(QString::fromLatin1(name));
    display->setGeometry(geometry);
    display->setReadOnly(true);
    display->setFocusPolicy(Qt::ClickFocus);  // selectable and copyable, but no tab stop
    makeValueField(*display);
    return display;
}

look::ClickLabel* makeClickLabel(QWidget& window, const char* name, QRect geometry) {
    auto* label = new look::ClickLabel(&window);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    return label;
}
}  // namespace

// One command of the main window: its button, its keys and its line in the context menu all
// come from this row.
struct MainWindow::Command {
    const char* name;                // its button is named after it ("add": "addButton")
    const char16_t* caption;         // in the context menu
    std::array<CommandKey, 2> keys;  // in the order the menu's key column names them
    void (*run)(MainWindow&);
    std::optional<CommandButton> button;
    bool startsGroup = false;  // a separator comes before it in the context menu
    bool checked = false;      // a row with a check mark: the window's service switch
};

std::span<const MainWindow::Command> MainWindow::commands() {
    using Window = MainWindow;
    static const Command kCommands[] = {
        {"add",
         u"追加",
         {letterKey(u'a')},
         [](Window& w) { emit w.addRequested(); },
         CommandButton{u"追加（&Add）", QRect(2, 8, 87, 20), true}},
        {"change",
         u"変更",
         {letterKey(u'c')},
         [](Window& w) { w.changeSelected(); },
         CommandButton{u"変更（&Change）", QRect(2, 28, 87, 20), false}},
        {"delete",
         u"削除",
         {letterKey(u'd')},
         [](Window& w) { w.deleteSelected(); },
         CommandButton{u"削除（&Delete）", QRect(2, 48, 87, 20), true}},
        {"deleteAll",
         u"全削除",
         {letterKey(u'k')},
         [](Window& w) { w.deleteAll(); },
         CommandButton{u"全削除（&Kill）", QRect(2, 68, 87, 20), false}},
        {"openUrl",
         u"URL を開く",
         {letterKey(u'h')},
         [](Window& w) { w.openDisplayedUrl(); },
         CommandButton{u"ＨＰ（&HomePage）", QRect(232, 150, 97, 19), false}},
        {"find",
         u"検索",
         {controlKey(u'f', QKeySequence::Find), letterKey(u'/')},
         [](Window& w) { w.findField_->open(); },
         std::nullopt,
         true},
        {"copyLogin",
         u"ログイン名をコピー",
         {controlKey(u'b')},
         [](Window& w) { w.copyDisplayed(*w.loginDisplay_); },
         std::nullopt},
        {"copyPassword",
         u"パスワードをコピー",
         {controlKey(u'c', QKeySequence::Copy)},
         [](Window& w) { w.copyDisplayed(*w.passwordDisplay_); },
         std::nullopt},
        {"export",
         u"書き出し…",
         {letterKey(u'e')},
         [](Window& w) { w.transfer_.exportEntries(); },
         std::nullopt,
         true},
        {"import",
         u"読み込み…",
         {letterKey(u'i')},
         [](Window& w) { w.transfer_.importEntries([&w] { w.rebuildTitleList(); }); },
         std::nullopt},
        // Ctrl+L as in other programs that keep passwords.
        {"lock",
         u"ロック",
         {letterKey(u'l'), controlKey(u'l')},
         [](Window& w) { emit w.lockRequested(); },
         std::nullopt,
         true},
        {"changePassword",
         u"マスターパスワードの変更…",
         {letterKey(u'p')},
         [](Window& w) { w.passwordChange_->start(); },
         std::nullopt},
        {"secretService",
         u"デスクトップのパスワード保管を提供する",
         {},
         [](Window& w) { w.switchSecretService(); },
         std::nullopt,
         true,
         true},
        {"keyHelp", u"キー操作の説明", {}, [](Window& w) { w.showKeyHelp(); }, std::nullopt, true},
        {"quit",
         u"終了",
         {letterKey(u'q')},
         [](Window& w) { w.quit(); },
         CommandButton{u"終了（&Quit）", QRect(1, 88, 88, 20), false}},
    };
    return kCommands;
}

MainWindow::MainWindow(ui::Desktop& desktop, ui::Runtime& runtime, store::Book& book,
                       ui::CopyWatch& copies, ui::ServiceSwitch* serviceSwitch)
    : desktop_(desktop),
      book_(book),
      autoClearTimer_(runtime.createTimer()),
      autoLockMinutes_(store::Settings::kDefaultAutoLockMinutes),
      passwordChange_(new MasterPasswordChange(desktop, runtime, book, *this)),
      transfer_(desktop, runtime, book, *this),
      serviceSwitch_(serviceSwitch),
      copies_(copies) {
    look::styleWindow(*this, ui::kApplicationTitle, QSize(333, 205), QPoint(346, 240));
    // The window itself takes the keyboard focus, so letters and arrows reach only its
    // handlers and have no visible effect of their own.
    setFocusPolicy(Qt::StrongFocus);
    buildControls();
    autoClearTimer_->setObjectName(QStringLiteral("autoClearTimer"));
    autoClearTimer_->setInterval(kInitialTimerInterval);
    connectHandler(autoClearTimer_.get(), &ui::IntervalTimer::timeout, this, desktop_,
                   &MainWindow::clearDisplay);
    previewKeys(this, desktop_, &MainWindow::onKeyPress, &MainWindow::onKeyRelease);
}

void MainWindow::buildControls() {
    buildButtons();
    look::makeLabel(*this, QStringLiteral("* は未記入欄！"), QPoint(5, 115));
    buildTitleList();
    buildFindField();
    buildDisplay();
    buildFooter();
    outsideNote_ = std::make_unique<OutsideNote>(*this, desktop_);
    buildCommandMenu();
    look::fitCaptions(*this);
}

// The buttons are made in the order they stand in the window, from the top down, so the
// window lists its controls (to a screen reader, say) in that order.
void MainWindow::buildButtons() {
    std::vector<const Command*> withButtons;
    for (const Command& command : commands()) {
        if (command.button) {
            withButtons.push_back(&command);
        }
    }
    std::ranges::stable_sort(withButtons, [](const Command* a, const Command* b) {
        return std::pair(a->button->place.top(), a->button->place.left()) <
               std::pair(b->button->place.top(), b->button->place.left());
    });
    for (const Command* command : withButtons) {
        const CommandButton& button = *command->button;
        const QByteArray name = QByteArray(command->name) + "Button";
        QPushButton* const made = look::makeButton(
            *this, name.constData(), QString::fromUtf16(button.caption), button.place);
        connectHandler(made, &QPushButton::clicked, this, desktop_, command->run);
        if (button.handCursor) {
            look::giveHandCursor(*made);
        }
    }
}

void MainWindow::buildTitleList() {
    titleList_ = new QListWidget(this);
    titleList_->setObjectName(QStringLiteral("titleList"));
    titleList_->setUniformItemSizes(true);
    titleList_->setItemDelegate(new look::TitleRowDelegate(titleList_));
    // The list never holds the focus: the window's arrow handling moves it one row per press.
    titleList_->setFocusPolicy(Qt::NoFocus);
    connectHandler(titleList_, &QListWidget::itemClicked, this, desktop_,
                   &MainWindow::showClickedEntry);
}

// Typed text goes into the field, not to the letter commands; it filters the list as it is
// committed, so an input method's composition counts once it is done.
void MainWindow::buildFindField() {
    findField_ = std::make_unique<FindField>(*this, *titleList_, book_);
    connectHandler(&findField_->field(), &QLineEdit::textChanged, this, desktop_,
                   &MainWindow::filterTitles);
}

void MainWindow::buildDisplay() {
    look::useFixedFont(*look::makeLabel(*this, QStringLiteral("■LOGIN/ID→"), QPoint(8, 137)));
    loginDisplay_ = makeDisplay(*this, copies_, "loginDisplay", QRect(80, 133, 145, 20));
    titleDisplay_ = look::makeLabel(*this, QString(), QPoint(232, 136));
    titleDisplay_->setObjectName(QStringLiteral("titleDisplay"));
    titleDisplay_->setTextFormat(Qt::PlainText);  // a title is shown as typed, never as markup
    look::showInReadableColour(*titleDisplay_, kTeal);
    look::useFixedFont(*look::makeLabel(*this, QStringLiteral("■PASSWORD→"), QPoint(8, 154)));
    passwordDisplay_ = makeDisplay(*this, copies_, "passwordDisplay", QRect(80, 150, 145, 20));
}

void MainWindow::buildFooter() {
    look::ClickLabel* const banner = makeClickLabel(*this, "banner", QRect(4, 171, 110, 31));
    banner->setPixmap(look::bannerPicture(banner->devicePixelRatioF()));
    look::giveHandCursor(*banner);
    connectHandler(banner, &look::ClickLabel::clicked, this, desktop_, &MainWindow::offerHomePage);
    look::makeLabel(*this, QStringLiteral("パスワードの管理は自己責任で。"), QPoint(116, 177));
    look::makeLabel(*this, QStringLiteral("Lunaforge カギリオ ver"), QPoint(116, 189));
    QLabel* const versionLabel = look::makeLabel(*this, kVersion, QPoint(272, 189));
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    QFont versionFont = versionLabel->font();
    versionFont.setBold(true);
    versionFont.setUnderline(true);
    versionLabel->setFont(versionFont);
    versionLabel->adjustSize();
    look::showInReadableColour(*versionLabel, kNavy);

    look::ClickLabel* const keyHelp = makeClickLabel(*this, "keyHelp", QRect(304, 179, 25, 22));
    keyHelp->setText(QStringLiteral("info."));
    keyHelp->setFrameStyle(QFrame::Panel | QFrame::Raised);
    keyHelp->setAlignment(Qt::AlignCenter);
    connectHandler(keyHelp, &look::ClickLabel::clicked, this, desktop_, &MainWindow::showKeyHelp);
}

void MainWindow::buildCommandMenu() {
    commandMenu_ = new QMenu(this);
    commandMenu_->setObjectName(QStringLiteral("commandMenu"));
    for (const Command& command : commands()) {
        if (command.checked && !serviceSwitch_) {
            continue;  // nothing to switch
        }
        if (command.startsGroup) {
            commandMenu_->addSeparator();
        }
        QStringList keys;
        for (const CommandKey& key : command.keys) {
            if (key.kind != CommandKey::Kind::None) {
                keys << keyName(key);
            }
        }
        // The keys after a tab are shown in the key column; they are not made shortcuts of
        // their own, since the window's key handling runs them already.
        QAction* const action =
            commandMenu_->addAction(QString::fromUtf16(command.caption) + u'\t' + keys.join(u'、'));
        connectHandler(action, &QAction::triggered, this, desktop_, command.run);
        if (command.checked) {
            action->setCheckable(true);
            serviceRow_ = action;
        }
    }
    // The check mark says what the activation file says when the menu opens.
    if (serviceRow_) {
        connectHandler(commandMenu_, &QMenu::aboutToShow, this, desktop_,
                       &MainWindow::showSecretServiceState);
    }
}

void MainWindow::showSecretServiceState() {
    serviceRow_->setChecked(serviceSwitch_->on());
}

// The click has already moved the check mark to what the user asks for; it ends up showing
// what came of it.
void MainWindow::switchSecretService() {
    const bool wanted = serviceRow_->isChecked();
    serviceRow_->setChecked(!wanted);
    serviceSwitch_->turn(wanted);
    showSecretServiceState();
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    commandMenu_->popup(event->globalPos());
}

void MainWindow::present() {
    look::bringForward(*this);
    setFocus();
}

void MainWindow::fill(const store::EntriesLoading& loading) {
    // A data.dat that could not be loaded is told as the failure it is; the window stays empty.
    if (loading.failure) {
        std::rethrow_exception(loading.failure);
    }
    // An older plain file that could not be sealed is shown all the same, after the report.
    if (loading.report) {
        desktop_.showError(
            QString::fromStdString(store::describe(*loading.report, store::Language::Japanese)));
    }
    // A lock while a report was open ends the opening there: the next login fills the window.
    if (isVisible()) {
        applySettings();
    }
    if (isVisible()) {
        rebuildTitleList();  // the timer stays stopped until the first display
    }
}

// A settings file that cannot be used is reported, and the titles are listed all the same
// with the initial delay: an empty list would look as if the passwords were gone.
void MainWindow::applySettings() {
    try {
        book_.readSettings();
        autoClearTimer_->setInterval(book_.settings().autoClearInterval());
    } catch (const store::StoreError& failure) {
        desktop_.showError(QString::fromUtf8(failure.what()));
    }
    if (isVisible()) {
        readAutoLock();
    }
}

// An unusable line 4 is reported once, with the line and the idle time that applies instead:
// the program still locks when left alone.
void MainWindow::readAutoLock() {
    autoLockMinutes_ = store::Settings::kDefaultAutoLockMinutes;
    try {
        autoLockMinutes_ = book_.settings().autoLockMinutes();
    } catch (const store::StoreError& failure) {
        desktop_.showError(QStringLiteral("setting.ini の 4 行目 %1。%2 分で自動ロックします。")
                               .arg(QString::fromUtf8(failure.what()),
                                    QString::number(store::Settings::kDefaultAutoLockMinutes)));
    }
}

bool MainWindow::autoClearOn() const {
    return book_.settings().autoClearOn();
}

void MainWindow::rebuildTitleList() {
    findField_->refresh();
}

void MainWindow::showOutsideNews(const store::OutsideNews& news) {
    if (!isVisible()) {
        return;  // locked meanwhile: the next login lists the book afresh
    }
    if (news.mergedAny()) {
        const int row = titleList_->currentRow();
        const std::optional<store::EntryId> selected =
            row < 0 ? std::nullopt : std::optional(findField_->entryAt(row));
        rebuildTitleList();
        for (int listed = 0; selected && listed < titleList_->count(); ++listed) {
            if (findField_->entryAt(listed) == *selected) {
                titleList_->setCurrentRow(listed);
                break;
            }
        }
    }
    outsideNote_->show(news);
}

void MainWindow::filterTitles() {
    findField_->fillList();
}

void MainWindow::showSelectedEntry() {
    autoClearTimer_->stop();
    if (const std::optional<store::Entry> entry =
            book_.entry(findField_->entryAt(titleList_->currentRow()))) {
        display(*entry);
    }
}

void MainWindow::display(const store::Entry& entry) {
    look::showFitted(*titleDisplay_, ui::toScreen(entry.title));
    ui::wipeField(*loginDisplay_);
    ui::wipeField(*passwordDisplay_);
    showValue(*loginDisplay_, ui::toScreen(entry.login));
    showValue(*passwordDisplay_, ui::toScreen(entry.password));
    displayedUrl_ = entry.url;
    if (autoClearOn()) {
        autoClearTimer_->start();  // the delay runs from the last display
    }
}

void MainWindow::showClickedEntry() {
    if (titleList_->currentRow() >= 0) {
        showSelectedEntry();
    }
}

void MainWindow::onKeyPress(QKeyEvent& key) {
    // While the find field has the focus, typed letters are text for it.
    if (!runControlKey(key) && !findField_->hasKeys()) {
        runLetterCommand(key);
    }
}

bool MainWindow::runControlKey(const QKeyEvent& key) {
    for (const Command& command : commands()) {
        for (const CommandKey& commandKey : command.keys) {
            if (pressesControlKey(key, commandKey)) {
                command.run(*this);
                return true;
            }
        }
    }
    return false;
}

void MainWindow::onKeyRelease(QKeyEvent& key) {
    if (findField_->hasKeys()) {
        onFindKeyRelease(key);
        return;
    }
    if (key.key() == Qt::Key_Escape && findField_->isOpen()) {
        closeFind();
        return;
    }
    if (!book_.hasEntries()) {
        return;
    }
    const int count = titleList_->count();
    const int row = titleList_->currentRow();
    if (key.key() == Qt::Key_Up && count > 0) {
        titleList_->setCurrentRow((count + row - 1) % count);
    }
    if (key.key() == Qt::Key_Down && count > 0) {
        titleList_->setCurrentRow((row + 1) % count);
    }
    // Any key shows the selected entry again; with nothing selected there is nothing to show.
    if (titleList_->currentRow() >= 0) {
        showSelectedEntry();
    }
}

void MainWindow::runLetterCommand(QKeyEvent& key) {
    const QString typed = key.text();
    if (typed.size() != 1 ||
        key.modifiers().testAnyFlags(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return;
    }
    char16_t letter = typed.front().unicode();
    if (letter >= u'A' && letter <= u'Z') {
        letter = static_cast<char16_t>(letter - u'A' + u'a');
    }
    // Every letter is tested on its own, even after a command ran; the key then goes on to
    // the focused control unchanged.
    for (const Command& command : commands()) {
        for (const CommandKey& commandKey : command.keys) {
            if (commandKey.kind == CommandKey::Kind::Letter && letter == commandKey.letter) {
                command.run(*this);
            }
        }
    }
}

// ↓ goes into the list, Enter shows the first or selected match, Esc ends the search; other
// keys are the field's.
void MainWindow::onFindKeyRelease(const QKeyEvent& key) {
    if (key.key() == Qt::Key_Escape) {
        closeFind();
        return;
    }
    if (key.key() != Qt::Key_Down && !isEnterKey(key.key())) {
        return;
    }
    leaveFindField();
    if (titleList_->currentRow() < 0 && titleList_->count() > 0) {
        titleList_->setCurrentRow(0);
    }
    if (titleList_->currentRow() >= 0) {
        showSelectedEntry();
    }
}

void MainWindow::closeFind() {
    findField_->close();
    setFocus();
}

// The keys go to the window again, so letters run their commands; the filter stays.
void MainWindow::leaveFindField() {
    setFocus();
}

// A selection in the focused field is copied by the field itself, as ever; without one the
// whole displayed value is copied. Nothing displayed, nothing copied.
void MainWindow::copyDisplayed(const QLineEdit& display) {
    const auto* const focusedField = qobject_cast<const QLineEdit*>(focusWidget());
    if ((focusedField != nullptr && focusedField->hasSelectedText()) || display.text().isEmpty()) {
        return;
    }
    copies_.copySecret(display.text());
}

void MainWindow::clearDisplay() {
    takeCopiesOff();
    ui::wipeField(*loginDisplay_);
    ui::wipeField(*passwordDisplay_);
    if (autoClearOn()) {
        autoClearTimer_->stop();  // once per display
    }
}

void MainWindow::forgetAndHide() {
    outsideNote_->hide();
    passwordChange_->drop();
    transfer_.drop();
    hide();
    autoClearTimer_->stop();
    clearDisplay();
    titleDisplay_->clear();
    displayedUrl_.clear();
    findField_->forget();
    titleList_->clear();
}

void MainWindow::takeCopiesOff() {
    copies_.takeOff();
}

// The entry of the selected row, once the user said yes to the question about it.
std::optional<store::EntryId> MainWindow::confirmAboutSelected(const QString& question) {
    const int row = titleList_->currentRow();
    // A listed entry is always in the book; should one ever not be, no other stands in for it.
    const std::optional<store::EntryId> id =
        row < 0 ? std::nullopt : std::optional(findField_->entryAt(row));
    const std::optional<store::Entry> entry = id ? book_.entry(*id) : std::nullopt;
    if (!entry) {
        desktop_.showMessage(QStringLiteral("選択されていません！"));
        return std::nullopt;
    }
    if (!desktop_.confirm(question.arg(ui::toScreen(entry->title)))) {
        return std::nullopt;
    }
    return id;
}

void MainWindow::changeSelected() {
    const std::optional<store::EntryId> id =
        confirmAboutSelected(QStringLiteral("「%1」のデータを変更しますか？"));
    if (!id) {
        return;
    }
    if (const std::optional<store::Entry> entry = book_.entry(*id)) {
        emit changeRequested(*entry, *id);
    }
}

void MainWindow::deleteSelected() {
    const std::optional<store::EntryId> id =
        confirmAboutSelected(QStringLiteral("「%1」のデータを削除しますか？"));
    if (!id) {
        return;
    }
    book_.remove(*id);
    displayedUrl_.clear();  // the login and password stay until auto-clear
    rebuildTitleList();
}

void MainWindow::deleteAll() {
    if (!desktop_.confirm(QStringLiteral("全データを削除しますか？")) ||
        !desktop_.confirm(
            QStringLiteral("念のためにもう一度聞きますが、本当に全部削除しますか？"))) {
        return;
    }
    book_.removeAll();
    rebuildTitleList();
    desktop_.showMessage(QStringLiteral("すべて削除しました！"));
}

void MainWindow::openDisplayedUrl() {
    if (displayedUrl_.empty()) {
        desktop_.showMessage(QStringLiteral("URLが登録されていません！"));
        return;
    }
    openUrl(ui::toScreen(displayedUrl_));
}

void MainWindow::openUrl(const QString& url) {
    if (!desktop_.openUrl(url)) {
        desktop_.showMessage(QStringLiteral("URL を開くプログラムが見つかりません。"));
    }
}

void MainWindow::quit() {
    takeCopiesOff();
    emit quitRequested();
}

void MainWindow::showKeyHelp() {
    desktop_.showMessage(QStringLiteral(
        "「↑」リスト移動（上）、「↓」リスト移動（下）、「Enter」選択された項目のデータ表示"));
}

void MainWindow::offerHomePage() {
    if (desktop_.confirm(QStringLiteral("制作ホームページ「Lunaforgeへ行きますか？"))) {
        openUrl(kHomePage);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    quit();
}

}  // namespace kagirio::windows
