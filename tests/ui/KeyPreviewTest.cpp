#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/KeyPreview.h"

namespace kagirio::ui {
namespace {

// A window that records the keys that reach the window widget itself.
class RecordingWindow : public QWidget {
  public:
    std::vector<int> reachedPresses;

  protected:
    void keyPressEvent(QKeyEvent* event) override { reachedPresses.push_back(event->key()); }
};

// A window with a line edit and a plain focusable widget, which ignores every key so that it
// climbs on to the window; its key preview records what it saw.
class KeyPreviewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* const layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(plain);
        plain->setFocusPolicy(Qt::StrongFocus);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
    }

    RecordingWindow window;
    QLineEdit* edit = new QLineEdit(&window);
    QWidget* plain = new QWidget(&window);
    std::vector<int> presses;
    std::vector<int> releases;
    KeyPreview* preview = new KeyPreview(
        &window, [this](QKeyEvent& key) { presses.push_back(key.key()); },
        [this](QKeyEvent& key) { releases.push_back(key.key()); });
};

TEST_F(KeyPreviewTest, SeesAKeyForTheFocusedControlOnceAndLetsItThrough) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_EQ(presses, std::vector<int>{Qt::Key_A});
    EXPECT_EQ(releases, std::vector<int>{Qt::Key_A});
    EXPECT_EQ(edit->text(), QStringLiteral("a"));
}

TEST_F(KeyPreviewTest, SeesAKeyOnceWhileItClimbsFromAnIgnoringControlToTheWindow) {
    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_Q);
    EXPECT_EQ(window.reachedPresses, std::vector<int>{Qt::Key_Q});
    EXPECT_EQ(presses, std::vector<int>{Qt::Key_Q});
    EXPECT_EQ(releases, std::vector<int>{Qt::Key_Q});
}

TEST(KeyPreviewBareWindowTest, SeesKeysForTheWindowItselfWhenNothingHasTheFocus) {
    QWidget bare;
    std::vector<int> seen;
    KeyPreview barePreview(
        &bare, [&](QKeyEvent& key) { seen.push_back(key.key()); }, [](QKeyEvent&) {});
    bare.show();
    QTest::keyClick(&bare, Qt::Key_Escape);
    EXPECT_EQ(seen, std::vector<int>{Qt::Key_Escape});
}

TEST_F(KeyPreviewTest, PassesAutoRepeatPressesButNotAutoRepeatReleases) {
    edit->setFocus();
    const struct {
        QEvent::Type type;
        bool autoRepeat;
    } sent[] = {
        {QEvent::KeyPress, false},         {QEvent::KeyRelease, true}, {QEvent::KeyPress, true},
        {QEvent::KeyRelease, true},        {QEvent::KeyPress, true},   {QEvent::KeyRelease, false},
        {QEvent::ShortcutOverride, false},
    };
    for (const auto& one : sent) {
        QKeyEvent key(one.type, Qt::Key_Down, Qt::NoModifier, QString(), one.autoRepeat);
        QApplication::sendEvent(edit, &key);
    }
    EXPECT_EQ(presses.size(), 3u);
    EXPECT_EQ(releases.size(), 1u);
}

TEST_F(KeyPreviewTest, DoesNotSeeKeysForAnotherWindow) {
    QWidget other;
    auto* const otherEdit = new QLineEdit(&other);
    other.show();
    otherEdit->setFocus();
    QTest::keyClick(otherEdit, Qt::Key_B);
    QTest::keyClick(&other, Qt::Key_C);
    EXPECT_TRUE(presses.empty());
    EXPECT_TRUE(releases.empty());
    EXPECT_EQ(otherEdit->text(), QStringLiteral("b"));
}

}  // namespace
}  // namespace kagirio::ui
