// Ctrl+C and Ctrl+B in the main window: the displayed password and login, whole, without
// selecting them first.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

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
    ProgramWindows* program = nullptr;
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
        desktop.timer().fire();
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
    desktop.timer().fire();
    EXPECT_TRUE(clipboard()->text().isEmpty());
    // Once cleared, the display has nothing left to copy.
    mainWindow().setFocus();
    pressCtrl(Qt::Key_C, 0x03);
    EXPECT_TRUE(clipboard()->text().isEmpty());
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
