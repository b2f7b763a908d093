#include "windows/MainWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "store/StoreError.h"
#include "ui/ApplicationTitle.h"
#include "ui/Clipboard.h"
#include "ui/Guard.h"
#include "ui/KeyPreview.h"
#include "windows/BannerPicture.h"
#include "windows/CaptionFit.h"
#include "windows/ClickLabel.h"
#include "windows/ColourScheme.h"
#include "windows/EntryEditor.h"
#include "windows/Handler.h"
#include "windows/LoginWindow.h"
#include "windows/ProgramInfo.h"
#include "windows/TextBridge.h"
#include "windows/WindowStyle.h"

namespace kagirio::windows {

namespace {
constexpr std::uint32_t kInitialTimerInterval = 500;
const QColor kTeal(0, 128, 128);
const QColor kNavy(0, 0, 128);

QLineEdit* makeDisplay(QWidget& window, const char* name, QRect geometry) {
    auto* display = new QLineEdit(&window);
    display->setObjectName(QString::fromLatin1(name));
    display->setGeometry(geometry);
    display->setReadOnly(true);
    display->setFocusPolicy(Qt::ClickFocus);  // selectable and copyable, but no tab stop
    return display;
}

ClickLabel* makeClickLabel(QWidget& window, const char* name, QRect geometry) {
    auto* label = new ClickLabel(&window);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    return label;
}
}  // namespace

MainWindow::MainWindow(ui::Desktop& desktop, const store::KdfParams& kdf, LoginWindow& loginWindow)
    : desktop_(desktop),
      loginWindow_(loginWindow),
      entryFile_(kdf),
      autoClearTimer_(desktop.createTimer()) {
    styleWindow(*this, ui::kApplicationTitle, QSize(333, 205), QPoint(346, 240));
    // The window itself takes the keyboard focus, so letters and arrows reach only its
    // handlers and have no visible effect of their own.
    setFocusPolicy(Qt::StrongFocus);
    buildControls();
    autoClearTimer_->setInterval(kInitialTimerInterval);
    connectHandler(autoClearTimer_.get(), &ui::IntervalTimer::timeout, this, desktop_,
                   &MainWindow::clearDisplay);
    new ui::KeyPreview(
        this, [this](QKeyEvent& key) { ui::guarded(desktop_, [&] { runLetterCommand(key); }); },
        [this](QKeyEvent& key) { ui::guarded(desktop_, [&] { onKeyRelease(key); }); });
}

void MainWindow::buildControls() {
    const auto button = [this](const char* name, const QString& caption, QRect geometry,
                               void (MainWindow::*command)()) {
        QPushButton* const made = makeButton(*this, name, caption, geometry);
        connectHandler(made, &QPushButton::clicked, this, desktop_, command);
        return made;
    };
    giveHandCursor(*button("addButton", QStringLiteral("追加（&Add）"), QRect(2, 8, 87, 20),
                           &MainWindow::addEntry));
    button("changeButton", QStringLiteral("変更（&Change）"), QRect(2, 28, 87, 20),
           &MainWindow::changeSelected);
    giveHandCursor(*button("deleteButton", QStringLiteral("削除（&Delete）"), QRect(2, 48, 87, 20),
                           &MainWindow::deleteSelected));
    button("deleteAllButton", QStringLiteral("全削除（&Kill）"), QRect(2, 68, 87, 20),
           &MainWindow::deleteAll);
    button("quitButton", QStringLiteral("終了（&Quit）"), QRect(1, 88, 88, 20), &MainWindow::quit);
    makeLabel(*this, QStringLiteral("* は未記入欄！"), QPoint(5, 115));

    titleList_ = new QListWidget(this);
    titleList_->setObjectName(QStringLiteral("titleList"));
    titleList_->setGeometry(96, 8, 233, 121);
    titleList_->setUniformItemSizes(true);
    // The list never holds the focus: the window's arrow handling moves it one row per press.
    titleList_->setFocusPolicy(Qt::NoFocus);
    connectHandler(titleList_, &QListWidget::itemClicked, this, desktop_,
                   &MainWindow::showClickedEntry);

    useFixedFont(*makeLabel(*this, QStringLiteral("■LOGIN/ID→"), QPoint(8, 137)));
    loginDisplay_ = makeDisplay(*this, "loginDisplay", QRect(80, 133, 145, 20));
    titleDisplay_ = makeLabel(*this, QString(), QPoint(232, 136));
    titleDisplay_->setObjectName(QStringLiteral("titleDisplay"));
    titleDisplay_->setTextFormat(Qt::PlainText);  // a title is shown as typed, never as markup
    showInReadableColour(*titleDisplay_, kTeal);
    useFixedFont(*makeLabel(*this, QStringLiteral("■PASSWORD→"), QPoint(8, 154)));
    passwordDisplay_ = makeDisplay(*this, "passwordDisplay", QRect(80, 150, 145, 20));
    button("openUrlButton", QStringLiteral("ＨＰ（&HomePage）"), QRect(232, 150, 97, 19),
           &MainWindow::openDisplayedUrl);

    ClickLabel* const banner = makeClickLabel(*this, "banner", QRect(4, 171, 110, 31));
    banner->setPixmap(bannerPicture(banner->devicePixelRatioF()));
    giveHandCursor(*banner);
    connectHandler(banner, &ClickLabel::clicked, this, desktop_, &MainWindow::offerHomePage);
    makeLabel(*this, QStringLiteral("パスワードの管理は自己責任で。"), QPoint(116, 177));
    makeLabel(*this, QStringLiteral("Lunaforge カギリオ ver"), QPoint(116, 189));
    QLabel* const versionLabel = makeLabel(*this, kVersion, QPoint(272, 189));
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    QFont versionFont = versionLabel->font();
    versionFont.setBold(true);
    versionFont.setUnderline(true);
    versionLabel->setFont(versionFont);
    versionLabel->adjustSize();
    showInReadableColour(*versionLabel, kNavy);

    ClickLabel* const keyHelp = makeClickLabel(*this, "keyHelp", QRect(304, 179, 25, 22));
    keyHelp->setText(QStringLiteral("info."));
    keyHelp->setFrameStyle(QFrame::Panel | QFrame::Raised);
    keyHelp->setAlignment(Qt::AlignCenter);
    connectHandler(keyHelp, &ClickLabel::clicked, this, desktop_, &MainWindow::showKeyHelp);
    fitCaptions(*this);
}

void MainWindow::unlockEntryFile(std::optional<store::EntryKey> key, bool passwordFileRead) {
    entryFile_.setKey(std::move(key));
    if (!passwordFileRead) {
        entryFile_.refuseSavesPasswordFileUnread();
    }
}

void MainWindow::open() {
    bringForward(*this);
    setFocus();
    loginWindow_.hide();
    entryFile_.load(entries_);
    applySettings();
    appendTitles();  // the timer stays stopped until the first display
}

// A settings file that cannot be used is reported, and the titles are listed all the same
// with the initial delay: an empty list would look as if the passwords were gone.
void MainWindow::applySettings() {
    try {
        settings_.load();
        autoClearTimer_->setInterval(settings_.autoClearInterval());
    } catch (const store::StoreError& failure) {
        desktop_.showError(QString::fromUtf8(failure.what()));
    }
}

void MainWindow::changeEntries(const std::function<void(store::EntryStore&)>& change) {
    change(entries_);
    entryFile_.save(entries_);
    rebuildTitleList();
}

void MainWindow::rebuildTitleList() {
    titleList_->clear();
    appendTitles();
}

void MainWindow::appendTitles() {
    for (const store::Line& title : entries_.titles()) {
        auto* item = new QListWidgetItem(toScreen(title));
        item->setData(Qt::UserRole, toBytes(title));
        sizeRowToText(*item, titleList_->font());
        titleList_->addItem(item);
    }
}

store::Line MainWindow::titleAt(int row) const {
    return fromBytes(titleList_->item(row)->data(Qt::UserRole).toByteArray());
}

void MainWindow::showSelectedEntry() {
    autoClearTimer_->stop();
    const std::size_t base = entries_.findByTitle(titleAt(titleList_->currentRow()));
    showFitted(*titleDisplay_, toScreen(entries_.title(base)));
    loginDisplay_->setText(toScreen(entries_.login(base)));
    passwordDisplay_->setText(toScreen(entries_.password(base)));
    for (const QString& secret : {loginDisplay_->text(), passwordDisplay_->text()}) {
        if (!shownSecrets_.contains(secret)) {
            shownSecrets_ << secret;
        }
    }
    displayedUrl_ = entries_.url(base);
    if (settings_.autoClearOn()) {
        autoClearTimer_->start();  // the delay runs from the last display
    }
}

void MainWindow::showClickedEntry() {
    if (titleList_->currentRow() >= 0) {
        showSelectedEntry();
    }
}

void MainWindow::onKeyRelease(QKeyEvent& key) {
    if (!entries_.hasEntries()) {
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
    struct LetterCommand {
        char16_t letter;
        void (MainWindow::*run)();
    };
    static constexpr LetterCommand kCommands[] = {
        {u'a', &MainWindow::addEntry},         {u'c', &MainWindow::changeSelected},
        {u'd', &MainWindow::deleteSelected},   {u'k', &MainWindow::deleteAll},
        {u'h', &MainWindow::openDisplayedUrl}, {u'q', &MainWindow::quit},
    };
    const QString typed = key.text();
    if (typed.size() != 1) {
        return;
    }
    char16_t letter = typed.front().unicode();
    if (letter >= u'A' && letter <= u'Z') {
        letter = static_cast<char16_t>(letter - u'A' + u'a');
    }
    // Every letter is tested on its own, even after a command ran; the key then goes on to
    // the focused control unchanged.
    for (const LetterCommand& command : kCommands) {
        if (letter == command.letter) {
            (this->*command.run)();
        }
    }
}

void MainWindow::clearDisplay() {
    loginDisplay_->clear();
    passwordDisplay_->clear();
    forgetShownSecrets();
    if (settings_.autoClearOn()) {
        autoClearTimer_->stop();  // once per display
    }
}

void MainWindow::forgetShownSecrets() {
    ui::removeFromClipboard(shownSecrets_);
    for (QString& secret : shownSecrets_) {
        wipe(secret);
    }
    shownSecrets_.clear();
}

bool MainWindow::confirmAboutSelected(const QString& question, store::Line* title) {
    const int row = titleList_->currentRow();
    if (row < 0) {
        desktop_.showMessage(QStringLiteral("選択されていません！"));
        return false;
    }
    *title = titleAt(row);
    return desktop_.confirm(question.arg(toScreen(*title)));
}

void MainWindow::addEntry() {
    editor_->startAdd();
}

void MainWindow::changeSelected() {
    store::Line title;
    if (!confirmAboutSelected(QStringLiteral("「%1」のデータを変更しますか？"), &title)) {
        return;
    }
    const std::size_t base = entries_.findByTitle(title);
    editor_->startChange(
        {entries_.title(base), entries_.url(base), entries_.login(base), entries_.password(base)},
        title);
}

void MainWindow::deleteSelected() {
    store::Line title;
    if (!confirmAboutSelected(QStringLiteral("「%1」のデータを削除しますか？"), &title)) {
        return;
    }
    changeEntries(
        [&title](store::EntryStore& entries) { entries.removeEntry(entries.findByTitle(title)); });
    displayedUrl_.clear();  // the login and password stay until auto-clear
}

void MainWindow::deleteAll() {
    if (!desktop_.confirm(QStringLiteral("全データを削除しますか？")) ||
        !desktop_.confirm(
            QStringLiteral("念のためにもう一度聞きますが、本当に全部削除しますか？"))) {
        return;
    }
    // The list empties with the store, before the save, whatever the save's outcome.
    changeEntries([this](store::EntryStore& entries) {
        entries.clear();
        titleList_->clear();
    });
    desktop_.showMessage(QStringLiteral("すべて削除しました！"));
}

void MainWindow::openDisplayedUrl() {
    if (displayedUrl_.empty()) {
        desktop_.showMessage(QStringLiteral("URLが登録されていません！"));
        return;
    }
    desktop_.openUrl(toScreen(displayedUrl_));
}

void MainWindow::quit() {
    forgetShownSecrets();
    loginWindow_.show();
    loginWindow_.close();  // closing the login window ends the program
}

void MainWindow::showKeyHelp() {
    desktop_.showMessage(QStringLiteral(
        "「↑」リスト移動（上）、「↓」リスト移動（下）、「Enter」選択された項目のデータ表示"));
}

void MainWindow::offerHomePage() {
    if (desktop_.confirm(QStringLiteral("制作ホームページ「Lunaforgeへ行きますか？"))) {
        desktop_.openUrl(kHomePage);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    quit();
}

}  // namespace kagirio::windows
