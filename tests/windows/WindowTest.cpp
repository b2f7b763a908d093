#include "WindowTest.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QInputMethodQueryEvent>
#include <QMenu>
#include <QTimer>

#include "StoreFixtures.h"
#include "startup/DataFolder.h"
#include "store/Cp932.h"
#include "store/EntryFile.h"
#include "store/EntryStore.h"
#include "store/PasswordFile.h"

namespace kagirio::testing {

WindowTest::WindowTest() : previousFolder_(QDir::currentPath().toLocal8Bit()) {
    EXPECT_TRUE(folder_.isValid());
    EXPECT_EQ(chdir(folder_.path().toLocal8Bit().constData()), 0);
}

WindowTest::~WindowTest() {
    stop();
    EXPECT_EQ(chdir(previousFolder_.constData()), 0);
}

void WindowTest::stop() {
    probe_.reset();
    program_.reset();
    secretStore_.reset();
    book_.reset();
}

void WindowTest::writeFile(const char* name, const QByteArray& bytes) {
    QFile file(QString::fromLatin1(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray WindowTest::readFile(const char* name) {
    QFile file(QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

void WindowTest::writeSettings(const QByteArray& delay) {
    writeFile("setting.ini", "auto-clear delay (ms)\r\n" + delay + "\r\n");
}

void WindowTest::writeTaskFile(const std::string& password) {
    store::testing::writePasswordFile(std::filesystem::current_path(), password);
}

void WindowTest::writeEntries(const std::string& password,
                              const std::vector<store::Entry>& entries) {
    std::vector<store::Entry> encoded;
    for (const store::Entry& entry : entries) {
        encoded.push_back(stored(entry));
    }
    writeEntryBytes(password, encoded);
}

store::Entry WindowTest::stored(const store::Entry& entry) {
    return {*store::cp932::encode(entry.title), *store::cp932::encode(entry.url),
            *store::cp932::encode(entry.login), *store::cp932::encode(entry.password)};
}

void WindowTest::writeEntryBytes(const std::string& password,
                                 const std::vector<store::Entry>& entries) {
    store::EntryStore store;
    for (const store::Entry& entry : entries) {
        store.appendEntry(entry);
    }
    store::testing::unlockedEntryFile(std::filesystem::current_path(), password).save(store);
}

std::vector<std::string> WindowTest::storedLines(const std::string& password) {
    store::EntryStore store;
    store::testing::loadFromDisk(
        store::testing::unlockedEntryFile(std::filesystem::current_path(), password), store);
    std::vector<std::string> lines;
    for (std::size_t base = 0; base < store.entryCount() * 4; base += 4) {
        for (const store::Line* line :
             {&store.title(base), &store.url(base), &store.login(base), &store.password(base)}) {
            lines.push_back(store::cp932::decode(*line));
        }
    }
    return lines;
}

ProgramWindowsProbe& WindowTest::start() {
    stop();
    book_ =
        std::make_unique<store::Book>(folder_.path().toStdString(), store::KdfParams::cheapest());
    EXPECT_TRUE(startup::claimDataFolder(*book_, desktop));  // as the program starts
    secretStore_ = makeSecretStore ? makeSecretStore(*book_) : nullptr;
    program_ = std::make_unique<startup::ProgramWindows>(desktop, runtime, *book_, screenLock,
                                                         secretStore_.get());
    probe_ = std::make_unique<ProgramWindowsProbe>(*program_);
    probe_->showLogin();
    return *probe_;
}

ProgramWindowsProbe& WindowTest::startLoggedIn(const std::vector<store::Entry>& entries,
                                               const QByteArray& delay,
                                               const std::string& password) {
    writeTaskFile(password);
    writeSettings(delay);
    writeEntries(password, entries);
    ProgramWindowsProbe& program = start();
    login(QString::fromStdString(password));
    EXPECT_TRUE(program.main().isVisible());
    EXPECT_EQ(desktop.takeShown(), QStringList());
    return program;
}

void WindowTest::login(const QString& password) {
    LoginWindow& loginWindow = probe_->login();
    auto* field = control<QLineEdit>(loginWindow, "passwordField");
    field->setFocus();
    field->clear();
    typeInto(field, password);
    press(loginWindow, Qt::Key_Return);
    runtime.finishWork();
    if (probe_->main().isVisible()) {
        paintMainWindow();
        runtime.finishWork();
    }
}

void WindowTest::paintMainWindow() {
    MainWindow& window = probe_->main();
    // A window the screen has not exposed yet is drawn later, from the event loop: only an
    // exposed one draws within repaint().
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
    window.repaint();
    // What waits for the drawing is posted during it (a timer of no delay): what is posted now
    // is handled after it.
    bool after = false;
    QMetaObject::invokeMethod(
        &window, [&after] { after = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(QTest::qWaitFor([&after] { return after; }, 30000));
}

void WindowTest::press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
    QTest::keyClick(target, key, modifiers);
}

void WindowTest::type(QWidget& window, const QString& text) {
    QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
    typeInto(target, text);
}

void WindowTest::typeInto(QWidget* control, const QString& text) {
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length = text.at(at).isHighSurrogate() ? 2 : 1;
        const QString character = text.mid(at, length);
        const QChar first = character.front();
        // Letters and digits go as their keys; anything else as text, as an input method sends it.
        const Qt::Key key = first.unicode() < 0x80 && first.isLetterOrNumber()
                                ? static_cast<Qt::Key>(first.toUpper().unicode())
                                : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, control, key, character, Qt::NoModifier);
        at += length;
    }
}

void WindowTest::click(QWidget& window, const char* button) {
    QWidget* found = window.findChild<QWidget*>(QString::fromLatin1(button));
    ASSERT_NE(found, nullptr) << button;
    QTest::mouseClick(found, Qt::LeftButton, {}, found->rect().center());
}

void WindowTest::copyByContextMenu(QLineEdit& field, QPoint at) {
    QContextMenuEvent menuAsked(QContextMenuEvent::Mouse, at, field.mapToGlobal(at));
    QApplication::sendEvent(&field, &menuAsked);
    auto* const menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    // The menu's own texts are translated: "Copy" is the action that copies.
    QAction* copy = nullptr;
    for (QAction* const action : menu->actions()) {
        copy = action->shortcut() == QKeySequence::Copy ||
                       action->text().contains(
                           QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText))
                   ? action
                   : copy;
    }
    ASSERT_NE(copy, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
}

bool WindowTest::takesInputMethod(QWidget* field) {
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(field, &query);
    return query.value(Qt::ImEnabled).toBool();
}

Qt::InputMethodHints WindowTest::inputMethodHints(QWidget* field) {
    QInputMethodQueryEvent query(Qt::ImHints);
    QCoreApplication::sendEvent(field, &query);
    return Qt::InputMethodHints(query.value(Qt::ImHints).toInt());
}

void WindowTest::clickRow(int row) {
    auto* list = control<QListWidget>(probe_->main(), "titleList");
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

QStringList WindowTest::listedTitles() {
    auto* list = control<QListWidget>(probe_->main(), "titleList");
    QStringList titles;
    for (int row = 0; row < list->count(); ++row) {
        titles << list->item(row)->text();
    }
    return titles;
}

int WindowTest::selectedRow() {
    return control<QListWidget>(probe_->main(), "titleList")->currentRow();
}

}  // namespace kagirio::testing
