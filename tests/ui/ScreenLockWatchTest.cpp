// The desktop's signals that lock the program, sent on a bus of the test's own.
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "PrivateBus.h"
#include "ScreenLockWatchProbe.h"
#include "ui/ScreenLockWatch.h"

namespace kagirio::ui {
namespace {

using kagirio::testing::FakeLogind;
using kagirio::testing::PrivateBus;

const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");

// One signal the desktop may send.
struct Signal {
    const char* what;
    QString path;
    QString interface;
    QString name;
    QVariantList arguments;
};

// The same bus stands in for the session bus and the system bus.
class ScreenLockWatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
        bus.peer();
        const auto program = [this] { return bus.connect(QStringLiteral("kagirio-test-program")); };
        watch = std::make_unique<ScreenLockWatch>(program, program);
    }
    // Arms the watch and waits until logind has answered both its questions.
    void arm() {
        watch->arm();
        ASSERT_TRUE(QTest::qWaitFor([this] { return ScreenLockWatchProbe::watchesSession(*watch); },
                                    30000));
        ASSERT_TRUE(QTest::qWaitFor([this] { return watch->holdsSleep(); }, 30000));
    }
    void send(const Signal& signal) {
        bus.send(signal.path, signal.interface, signal.name, signal.arguments);
    }
    // Everything sent so far has reached the watch.
    bool settle() { return bus.settle(bus.connect(QStringLiteral("kagirio-test-program"))); }

    PrivateBus bus;
    std::unique_ptr<ScreenLockWatch> watch;
};

const Signal kLockSignals[] = {
    {"freedesktop screen saver",
     QStringLiteral("/org/freedesktop/ScreenSaver"),
     QStringLiteral("org.freedesktop.ScreenSaver"),
     QStringLiteral("ActiveChanged"),
     {true}},
    {"KDE's older path",
     QStringLiteral("/ScreenSaver"),
     QStringLiteral("org.freedesktop.ScreenSaver"),
     QStringLiteral("ActiveChanged"),
     {true}},
    {"GNOME screen saver",
     QStringLiteral("/org/gnome/ScreenSaver"),
     QStringLiteral("org.gnome.ScreenSaver"),
     QStringLiteral("ActiveChanged"),
     {true}},
    {"Xfce screen saver",
     QStringLiteral("/org/xfce/ScreenSaver"),
     QStringLiteral("org.xfce.ScreenSaver"),
     QStringLiteral("ActiveChanged"),
     {true}},
    {"logind locks this session", FakeLogind::kSessionPath, kSession, QStringLiteral("Lock"), {}},
    {"logind prepares for sleep", kLogindPath, kManager, QStringLiteral("PrepareForSleep"), {true}},
};

TEST_F(ScreenLockWatchTest, EachSignalAsksForALockWhileArmed) {
    arm();
    QSignalSpy locks(watch.get(), &ScreenLockWatch::lockWanted);
    for (const Signal& signal : kLockSignals) {
        SCOPED_TRACE(signal.what);
        const int before = static_cast<int>(locks.count());
        send(signal);
        EXPECT_TRUE(QTest::qWaitFor([&] { return locks.count() == before + 1; }, 30000));
    }
}

TEST_F(ScreenLockWatchTest, SignalsThatDoNotMeanALockAreLeftAlone) {
    arm();
    QSignalSpy locks(watch.get(), &ScreenLockWatch::lockWanted);
    const Signal ignored[] = {
        {"screen saver ends",
         QStringLiteral("/org/gnome/ScreenSaver"),
         QStringLiteral("org.gnome.ScreenSaver"),
         QStringLiteral("ActiveChanged"),
         {false}},
        {"waking up", kLogindPath, kManager, QStringLiteral("PrepareForSleep"), {false}},
        {"another session locks",
         QStringLiteral("/org/freedesktop/login1/session/_7"),
         kSession,
         QStringLiteral("Lock"),
         {}},
        {"another session unlocks",
         FakeLogind::kSessionPath,
         kSession,
         QStringLiteral("Unlock"),
         {}},
    };
    for (const Signal& signal : ignored) {
        send(signal);
    }
    // Not from the screen saver's owner: anyone on the bus can send it.
    bus.sendAsStranger(QStringLiteral("/org/gnome/ScreenSaver"),
                       QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("ActiveChanged"),
                       {true});
    ASSERT_TRUE(settle());
    EXPECT_EQ(locks.count(), 0);
}

TEST_F(ScreenLockWatchTest, HoldsADelaySleepInhibitorOnlyWhileArmed) {
    arm();
    EXPECT_EQ(bus.logind().inhibitorRequests,
              QStringList({QStringLiteral("sleep カギリオ スリープの前にロックします delay")}));
    EXPECT_EQ(bus.logind().inhibitorsHeld(), 1);
    QSignalSpy locks(watch.get(), &ScreenLockWatch::lockWanted);

    // The lock that a sleep asks for lets the sleep go on.
    send(kLockSignals[5]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return locks.count() == 1; }, 30000));
    watch->disarm();
    EXPECT_FALSE(watch->holdsSleep());
    EXPECT_EQ(bus.logind().inhibitorsHeld(), 0);

    // Disarmed, nothing asks for a lock; armed again, the inhibitor is taken again.
    for (const Signal& signal : kLockSignals) {
        send(signal);
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(locks.count(), 1);
    watch->arm();
    ASSERT_TRUE(QTest::qWaitFor([this] { return watch->holdsSleep(); }, 30000));
    EXPECT_EQ(bus.logind().inhibitorsGiven(), 2);
    EXPECT_EQ(bus.logind().inhibitorsHeld(), 1);
    send(kLockSignals[4]);
    EXPECT_TRUE(QTest::qWaitFor([&] { return locks.count() == 2; }, 30000));
}

TEST_F(ScreenLockWatchTest, AnInhibitorThatArrivesAfterTheLockIsLetGo) {
    watch->arm();
    watch->disarm();  // before logind has answered
    ASSERT_TRUE(QTest::qWaitFor([this] { return bus.logind().inhibitorsGiven() == 1; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return bus.logind().inhibitorsHeld() == 0; }, 30000));
    EXPECT_FALSE(watch->holdsSleep());
}

TEST(ScreenLockWatchWithoutBusesTest, ArmsAndDisarmsQuietly) {
    const auto none = [] { return QDBusConnection(QStringLiteral("kagirio-test-no-bus")); };
    ScreenLockWatch watch(none, none);
    watch.arm();
    EXPECT_TRUE(ScreenLockWatchProbe::armed(watch));
    EXPECT_FALSE(watch.holdsSleep());
    watch.disarm();
    EXPECT_FALSE(ScreenLockWatchProbe::armed(watch));
}

}  // namespace
}  // namespace kagirio::ui
