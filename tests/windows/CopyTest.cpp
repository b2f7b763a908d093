// Ctrl+C and Ctrl+B in the main window: the displayed password and login, whole, without
// selecting them first.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include "WindowTest.h"

namespace kagirio::testing {
namespace {

const QString kElsewhere = QStringLiteral("copied elsewhere");

class CopyTest : public WindowTest {
  protected:
    void SetUp() override {
        program = &startLoggedIn({{"Mail", "*", "me@example.jp", "Pa55-word!"}}, "3000");
        clipboard()->setText(kElsewhere);
    }
    void TearDown() override { clipboard()->clear(); }
    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }
    MainWindow& mainWindow() { return program->main(); }
    // Ctrl and a letter as a keyboard sends them: the text is a control character.
    void pressCtrl(Qt::Key key, char16_t control) {
        QWidget* target = mainWindow().focusWidget() ? mainWindow().focusWidget() : &mainWindow();
        QTest::sendKeyEvent(QTest::Click, target, key, QChar(control), Qt::ControlModifier);
    }
    ProgramWindowsProbe* program = nullptr;
};

TEST_F(CopyTest, CtrlCAndCtrlBCopyTheDisplayedPasswordAndLoginMarkedSecretUntilAutoClear) {
    struct Case {
        Qt::Key key;
        char16_t control;
        QString copied;
    };
    const Case cases[] = {{Qt::Key_C, 0x03, QStringLiteral("Pa55-word!")},
                          {Qt::Key_B, 0x02, QStringLiteral("me@example.jp")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copied.toStdString());
        clickRow(0);
        pressCtrl(c.key, c.control);
        EXPECT_EQ(clipboard()->text(), c.copied);
        const QMimeData* const data = clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
        runtime.timer().fire();
        EXPECT_TRUE(clipboard()->text().isEmpty());
        clipboard()->setText(kElsewhere);
    }
    EXPECT_EQ(desktop.takeShown(), QStringList());
}

TEST_F(CopyTest, ASelectionIsCopiedAsBeforeAndNothingDisplayedCopiesNothing) {
    pressCtrl(Qt::Key_C, 0x03);
    pressCtrl(Qt::Key_B, 0x02);
    EXPECT_EQ(clipboard()->text(), kElsewhere);
    EXPECT_EQ(desktop.takeShown(), QStringList());

    clickRow(0);
    auto* login = control<QLineEdit>(mainWindow(), "loginDisplay");
    login->setFocus();
    login->setSelection(0, 2);
    pressCtrl(Qt::Key_C, 0x03);
    EXPECT_EQ(clipboard()->text(), QStringLiteral("me"));
    runtime.timer().fire();
    EXPECT_TRUE(clipboard()->text().isEmpty());
    // Once cleared, the display has nothing left to copy.
    mainWindow().setFocus();
    pressCtrl(Qt::Key_C, 0x03);
    EXPECT_TRUE(clipboard()->text().isEmpty());
}

// The editor's login and password (typed, or made by the generator) copied by key, by the
// context menu or by a mere selection (the primary selection, where there is one) are secret
// copies as the display's are: marked for clipboard managers, and gone with the auto-clear,
// a lock and the end, the data object holding them deleted.
TEST_F(CopyTest, TheEditorsLoginAndPasswordCopiesAreSecretAndLeaveAsTheDisplaysDo) {
    enum class By { CtrlC, ContextMenu, Selecting };
    enum class Off { AutoClear, Lock, End };
    struct Case {
        const char* field;
        bool generated;
        By by;
        Off off;
    };
    const Case cases[] = {
        {"loginField", false, By::CtrlC, Off::AutoClear},
        {"passwordField", true, By::CtrlC, Off::Lock},
        {"passwordField", false, By::ContextMenu, Off::End},
        {"loginField", false, By::ContextMenu, Off::Lock},
        {"passwordField", false, By::Selecting, Off::Lock},
    };
    const QString hint = QStringLiteral("x-kde-passwordManagerHint");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.field << ' ' << static_cast<int>(c.by) << ' ' << static_cast<int>(c.off));
        const QClipboard::Mode mode =
            c.by == By::Selecting ? QClipboard::Selection : QClipboard::Clipboard;
        if (mode == QClipboard::Selection && !clipboard()->supportsSelection()) {
            continue;  // no primary selection here
        }
        type(mainWindow(), QStringLiteral("a"));
        EntryEditor& editor = program->editor();
        auto* const field = control<QLineEdit>(editor, c.field);
        field->setFocus();
        if (c.generated) {
            press(editor, Qt::Key_G, Qt::ControlModifier);
        } else {
            typeInto(field, QStringLiteral("Zq7-copied"));
        }
        const QString value = field->text();
        ASSERT_FALSE(value.isEmpty());
        // A drag from the end to the start selects the whole value.
        const QFontMetrics metrics(field->font());
        const QPoint start(field->contentsRect().left() + 3, field->height() / 2);
        const QPoint end(field->contentsRect().left() + 6 + metrics.horizontalAdvance(value),
                         field->height() / 2);
        QTest::mousePress(field, Qt::LeftButton, {}, end);
        QTest::mouseMove(field, start);
        QTest::mouseRelease(field, Qt::LeftButton, {}, start);
        ASSERT_EQ(field->selectedText(), value);
        if (c.by == By::CtrlC) {
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_C, QChar(0x03), Qt::ControlModifier);
        } else if (c.by == By::ContextMenu) {
            copyByContextMenu(*field, start);
        }
        EXPECT_EQ(clipboard()->text(mode), value);
        const QPointer<const QMimeData> copy = clipboard()->mimeData(mode);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->data(hint), QByteArray("secret"));
        if (clipboard()->supportsSelection()) {
            EXPECT_EQ(clipboard()->mimeData(QClipboard::Selection)->data(hint),
                      QByteArray("secret"));
        }
        switch (c.off) {
            case Off::AutoClear:
                runtime.timer().fire();
                break;
            case Off::Lock:
                type(mainWindow(), QStringLiteral("l"));
                break;
            case Off::End:
                type(mainWindow(), QStringLiteral("q"));
                EXPECT_EQ(desktop.takeShown(), QStringList({QStringLiteral("end")}));
                break;
        }
        EXPECT_TRUE(copy.isNull());
        EXPECT_TRUE(clipboard()->text().isEmpty());
        EXPECT_TRUE(clipboard()->text(QClipboard::Selection).isEmpty());
        stop();
        program = &startLoggedIn({}, "3000");
        desktop.takeShown();
    }
}

TEST_F(CopyTest, QuittingTakesTheCopyOff) {
    clickRow(0);
    pressCtrl(Qt::Key_C, 0x03);
    ASSERT_EQ(clipboard()->text(), QStringLiteral("Pa55-word!"));
    type(mainWindow(), QStringLiteral("q"));
    EXPECT_EQ(desktop.takeShown(), QStringList{QStringLiteral("end")});
    EXPECT_TRUE(clipboard()->text().isEmpty());
}

}  // namespace
}  // namespace kagirio::testing
