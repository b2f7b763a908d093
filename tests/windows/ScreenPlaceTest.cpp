// Each window opens at its own place; where that would stick out of the screen (a small or a
// scaled one: this test runs at scale 1 and 2), it is moved just inside.
#include <QScreen>

#include "WindowTest.h"

namespace kagirio::testing {
namespace {

class ScreenPlaceTest : public WindowTest {};

TEST_F(ScreenPlaceTest, EachWindowOpensAtItsPlaceOrJustInsideTheScreen) {
    ProgramWindowsProbe& program = startLoggedIn({{"メール", "*", "me", "pw"}});
    const QPoint loginPlace = program.login().pos();  // as the login window was shown
    type(program.main(), QStringLiteral("a"));
    struct Case {
        const char* name;
        QWidget* window;
        QPoint shown;
        QPoint place;
    };
    const Case cases[] = {
        {"login", &program.login(), loginPlace, QPoint(315, 229)},
        {"main", &program.main(), program.main().pos(), QPoint(346, 240)},
        {"editor", &program.editor(), program.editor().pos(), QPoint(475, 187)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect area = c.window->screen()->availableGeometry();
        const QRect placed(c.place, c.window->frameGeometry().size());
        const QRect shown(c.shown, placed.size());
        EXPECT_TRUE(area.contains(shown));
        // Moved only along an axis where the place sticks out, and then to the screen's edge;
        // a scaled screen rounds a moved frame to whole pixels of its own.
        EXPECT_NEAR(shown.x(),
                    placed.right() > area.right() ? area.right() + 1 - shown.width() : placed.x(),
                    1);
        EXPECT_NEAR(
            shown.y(),
            placed.bottom() > area.bottom() ? area.bottom() + 1 - shown.height() : placed.y(), 1);
    }
}

}  // namespace
}  // namespace kagirio::testing
