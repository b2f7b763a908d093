#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "ui/UnsignedTimer.h"

namespace kagirio::ui {
namespace {

// Waits (running the event loop) until the spy has `count` signals; the limit only guards
// against a hang.
bool waitForCount(QSignalSpy& spy, int count, int limit = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (spy.count() < count && clock.elapsed() < limit) {
        spy.wait(static_cast<int>(limit - clock.elapsed()));
    }
    return spy.count() >= count;
}

TEST(UnsignedTimerTest, IntervalZeroIsActiveButNeverFires) {
    UnsignedTimer timer;
    QSignalSpy fired(&timer, &IntervalTimer::timeout);
    timer.setInterval(0);
    timer.start();
    EXPECT_TRUE(timer.isActive());
    QTest::qWait(100);
    EXPECT_EQ(fired.count(), 0);
}

TEST(UnsignedTimerTest, FiresAgainAndAgainUntilStopped) {
    UnsignedTimer timer;
    QSignalSpy fired(&timer, &IntervalTimer::timeout);
    timer.setInterval(20);
    QElapsedTimer clock;
    clock.start();
    timer.start();
    ASSERT_TRUE(waitForCount(fired, 3));
    EXPECT_GE(clock.elapsed(), 60);
    EXPECT_TRUE(timer.isActive());

    timer.stop();
    const int seen = fired.count();
    QTest::qWait(100);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(fired.count(), seen);
}

TEST(UnsignedTimerTest, AHandlerThatStopsTheTimerEndsTheRepeats) {
    UnsignedTimer timer;
    int fired = 0;
    QObject::connect(&timer, &IntervalTimer::timeout, [&] {
        ++fired;
        timer.stop();
    });
    timer.setInterval(10);
    timer.start();
    // A loaded machine may take long to the first timeout: it is waited for, then room is left
    // for repeats that must not come.
    ASSERT_TRUE(QTest::qWaitFor([&fired] { return fired > 0; }, 30000));
    QTest::qWait(100);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.isActive());
}

// Restarting while running pushes the timeout out to a whole interval after the restart, both
// by start() and by a new interval.
class UnsignedTimerRestartTest : public ::testing::TestWithParam<bool> {};

TEST_P(UnsignedTimerRestartTest, CountsDownAgainFromTheRestart) {
    const bool byNewInterval = GetParam();
    UnsignedTimer timer;
    QSignalSpy fired(&timer, &IntervalTimer::timeout);
    timer.setInterval(300);
    timer.start();
    QTest::qWait(120);
    // A loaded machine may stall past the first timeout, which then fires before the restart:
    // only what fires after it is counted.
    const int beforeRestart = fired.count();

    QElapsedTimer sinceRestart;
    sinceRestart.start();
    if (byNewInterval) {
        timer.setInterval(200);
    } else {
        timer.start();
    }
    ASSERT_TRUE(waitForCount(fired, beforeRestart + 1));
    EXPECT_GE(sinceRestart.elapsed(), static_cast<qint64>(timer.interval()));
}

INSTANTIATE_TEST_SUITE_P(ByStartOrNewInterval, UnsignedTimerRestartTest, ::testing::Bool());

TEST(UnsignedTimerTest, SetIntervalOnAStoppedTimerDoesNotStartIt) {
    UnsignedTimer timer;
    QSignalSpy fired(&timer, &IntervalTimer::timeout);
    timer.setInterval(10);
    QTest::qWait(60);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(fired.count(), 0);
}

TEST(UnsignedTimerTest, IntervalsBeyondIntWaitInsteadOfFiringAtOnce) {
    for (const std::uint32_t interval :
         {std::uint32_t{1} << 31, std::numeric_limits<std::uint32_t>::max()}) {
        UnsignedTimer timer;
        QSignalSpy fired(&timer, &IntervalTimer::timeout);
        timer.setInterval(interval);
        QElapsedTimer sinceStart;
        sinceStart.start();
        timer.start();
        QTest::qWait(60);
        EXPECT_EQ(timer.interval(), interval);
        EXPECT_TRUE(timer.isActive());
        EXPECT_EQ(fired.count(), 0) << interval;
        // The wait runs in the longest steps a QTimer takes; an overflowed step would be
        // refused and the timer would never fire at all.
        const auto* const step = timer.findChild<QTimer*>();
        ASSERT_NE(step, nullptr);
        EXPECT_TRUE(step->isActive());
        // Less what has passed since, however long a loaded machine took: the time passed is
        // read after the time left, so a stall between the two cannot count against it.
        const int remaining = step->remainingTime();
        EXPECT_GT(remaining, std::numeric_limits<int>::max() - sinceStart.elapsed() - 1000);
    }
}

}  // namespace
}  // namespace kagirio::ui
