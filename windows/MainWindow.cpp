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
#include "windows/BannerPicture.h"
#include "windows/CaptionFit.h"
#include "windows/ClickLabel.h"
#include "windows/ColourScheme.h"
#include "windows/Handler.h"
#include "windows/MasterPasswordChange.h"
#include "windows/ProgramInfo.h"
#include "windows/TextBridge.h"
#include "windows/WindowStyle.h"

namespace kagirio::windows {

namespace {
constexpr std::uint32_t kInitialTimerInterval = 500;
constexpr int kTitleRowHeight = 12;
const QColor kTeal(0, 128, 128);
const QColor kNavy(0, 0, 128);

// A button of the main window: where it sits, what it says and which command it runs.
struct ButtonPlace {
    const char* name;
    const char16_t* caption;
    QRect place;
    void (MainWindow::*command)();
    bool handCursor;
};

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

MainWindow::MainWindow(ui::Desktop& desktop, store::Book& book)
    : desktop_(desktop),
      book_(book),
      autoClearTimer_(desktop.createTimer()),
      passwordChange_(new MasterPasswordChange(desktop, book, *this)) {
    styleWindow(*this, ui::kApplicationTitle, QSize(333, 205), QPoint(346, 240));
    // The window itself takes the keyboard focus, so letters and arrows reach only its
    // handlers and have no visible effect of their own.
    setFocusPolicy(Qt::StrongFocus);
    buildControls();
    autoClearTimer_->setInterval(kInitialTimerInterval);
    connectHandler(autoClearTimer_.get(), &ui::IntervalTimer::timeout, this, desktop_,
                   &MainWindow::clearDisplay);
    previewKeys(this, desktop_, &MainWindow::runLetterCommand, &MainWindow::onKeyRelease);
}

void MainWindow::buildControls() {
    buildButtons();
    makeLabel(*this, QStringLiteral("* は未記入欄！"), QPoint(5, 115));
    buildTitleList();
    buildDisplay();
    buildFooter();
    fitCaptions(*this);
}

void MainWindow::buildButtons() {
    static const ButtonPlace kButtons[] = {
        {"addButton", u"追加（&Add）", QRect(2, 8, 87, 20), &MainWindow::addEntry, true},
        {"changeButton", u"変更（&Change）", QRect(2, 28, 87, 20), &MainWindow::changeSelected,
         false},
        {"deleteButton", u"削除（&Delete）", QRect(2, 48, 87, 20), &MainWindow::deleteSelected,
         true},
        {"deleteAllButton", u"全削除（&Kill）", QRect(2, 68, 87, 20), &MainWindow::deleteAll,
         false},
        {"quitButton", u"終了（&Quit）", QRect(1, 88, 88, 20), &MainWindow::quit, false},
        {"openUrlButton", u"ＨＰ（&HomePage）", QRect(232, 150, 97, 19),
         &MainWindow::openDisplayedUrl, false},
    };
    for (const ButtonPlace& button : kButtons) {
        QPushButton* const made =
            makeButton(*this, button.name, QString::fromUtf16(button.caption), button.place);
        connectHandler(made, &QPushButton::clicked, this, desktop_, button.command);
        if (button.handCursor) {
            giveHandCursor(*made);
        }
    }
}

void MainWindow::buildTitleList() {
    titleList_ = new QListWidget(this);
    titleList_->setObjectName(QStringLiteral("titleList"));
    titleList_->setGeometry(96, 8, 233, 121);
    titleList_->setUniformItemSizes(true);
    // The list never holds the focus: the window's arrow handling moves it one row per press.
    titleList_->setFocusPolicy(Qt::NoFocus);
    connectHandler(titleList_, &QListWidget::itemClicked, this, desktop_,
                   &MainWindow::showClickedEntry);
}

void MainWindow::buildDisplay() {
    useFixedFont(*makeLabel(*this, QStringLiteral("■LOGIN/ID→"), QPoint(8, 137)));
    loginDisplay_ = makeDisplay(*this, "loginDisplay", QRect(80, 133, 145, 20));
    titleDisplay_ = makeLabel(*this, QString(), QPoint(232, 136));
    titleDisplay_->setObjectName(QStringLiteral("titleDisplay"));
    titleDisplay_->setTextFormat(Qt::PlainText);  // a title is shown as typed, never as markup
    showInReadableColour(*titleDisplay_, kTeal);
    useFixedFont(*makeLabel(*this, QStringLiteral("■PASSWORD→"), QPoint(8, 154)));
    passwordDisplay_ = makeDisplay(*this, "passwordDisplay", QRect(80, 150, 145, 20));
}

void MainWindow::buildFooter() {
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
}

void MainWindow::present() {
    bringForward(*this);
    setFocus();
}

void MainWindow::fill() {
    // An older plain file that could not be sealed is shown all the same, after the report.
    if (const std::optional<std::string> report = book_.loadEntries()) {
        desktop_.showError(QString::fromStdString(*report));
    }
    applySettings();
    appendTitles();  // the timer stays stopped until the first display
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
}

bool MainWindow::autoClearOn() const {
    return book_.settings().autoClearOn();
}

void MainWindow::rebuildTitleList() {
    titleList_->clear();
    appendTitles();
}

void MainWindow::appendTitles() {
    for (const store::Line& title : book_.titles()) {
        auto* item = new QListWidgetItem(toScreen(title));
        item->setData(Qt::UserRole, toBytes(title));
        item->setSizeHint(QSize(0, kTitleRowHeight));
        titleList_->addItem(item);
    }
}

store::Line MainWindow::titleAt(int row) const {
    return fromBytes(titleList_->item(row)->data(Qt::UserRole).toByteArray());
}

void MainWindow::showSelectedEntry() {
    autoClearTimer_->stop();
    if (const std::optional<store::Entry> entry = book_.entry(titleAt(titleList_->currentRow()))) {
        display(*entry);
    }
}

void MainWindow::display(const store::Entry& entry) {
    showFitted(*titleDisplay_, toScreen(entry.title));
    wipeField(*loginDisplay_);
    wipeField(*passwordDisplay_);
    loginDisplay_->setText(toScreen(entry.login));
    passwordDisplay_->setText(toScreen(entry.password));
    for (const QString& secret : {loginDisplay_->text(), passwordDisplay_->text()}) {
        if (!shownSecrets_.contains(secret)) {
            // A copy of its own: the display's characters are wiped when it changes.
            shownSecrets_ << QString(secret.constData(), secret.size());
        }
    }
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

void MainWindow::onKeyRelease(QKeyEvent& key) {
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
    struct LetterCommand {
        char16_t letter;
        void (MainWindow::*run)();
    };
    static constexpr LetterCommand kCommands[] = {
        {u'a', &MainWindow::addEntry},         {u'c', &MainWindow::changeSelected},
        {u'd', &MainWindow::deleteSelected},   {u'k', &MainWindow::deleteAll},
        {u'h', &MainWindow::openDisplayedUrl}, {u'q', &MainWindow::quit},
        {u'p', &MainWindow::changePassword},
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
    forgetShownSecrets();
    wipeField(*loginDisplay_);
    wipeField(*passwordDisplay_);
    if (autoClearOn()) {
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
    // A listed title is always stored; should one ever not be, no other entry stands in for it.
    if (!book_.hasTitle(*title)) {
        desktop_.showMessage(QStringLiteral("選択されていません！"));
        return false;
    }
    return desktop_.confirm(question.arg(toScreen(*title)));
}

void MainWindow::addEntry() {
    emit addRequested();
}

void MainWindow::changeSelected() {
    store::Line title;
    if (!confirmAboutSelected(QStringLiteral("「%1」のデータを変更しますか？"), &title)) {
        return;
    }
    if (const std::optional<store::Entry> entry = book_.entry(title)) {
        emit changeRequested(*entry, title);
    }
}

void MainWindow::deleteSelected() {
    store::Line title;
    if (!confirmAboutSelected(QStringLiteral("「%1」のデータを削除しますか？"), &title)) {
        return;
    }
    book_.remove(title);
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
    desktop_.openUrl(toScreen(displayedUrl_));
}

void MainWindow::quit() {
    forgetShownSecrets();
    emit quitRequested();
}

void MainWindow::changePassword() {
    passwordChange_->start();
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
