#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

#include "ui/WaitCursor.h"

namespace kagirio::ui {
namespace {

TEST(WaitCursorTest, ShowsTheWaitCursorWhileItLives) {
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        const WaitCursor outer;
        { const WaitCursor inner; }
        const QCursor* const shown = QGuiApplication::overrideCursor();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace kagirio::ui
