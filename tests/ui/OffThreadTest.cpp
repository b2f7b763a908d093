#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "ui/QtDesktop.h"

namespace kagirio::ui {
namespace {

void waitFor(const std::atomic<bool>& flag) {
    while (!flag) {
        std::this_thread::yield();
    }
}

TEST(RunOffThreadTest, WorkRunsElsewhereWhileTheEventLoopGoesOnAndTheAnswerComesBackHere) {
    QtDesktop desktop;
    QObject context;
    std::atomic<bool> released{false};
    std::thread::id workThread;
    bool answered = false;
    bool answeredHere = false;
    desktop.runOffThread(
        &context,
        [&] {
            workThread = std::this_thread::get_id();
            waitFor(released);
        },
        [&] {
            answered = true;
            answeredHere = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
    // Only an event loop that keeps running while the work waits can release it.
    QTimer::singleShot(0, [&] { released = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
    EXPECT_NE(workThread, std::this_thread::get_id());
    EXPECT_TRUE(answeredHere);
}

TEST(RunOffThreadTest, TheAnswerIsDroppedWhenItsContextIsGone) {
    auto desktop = std::make_unique<QtDesktop>();
    auto context = std::make_unique<QObject>();
    std::atomic<bool> released{false};
    bool answered = false;
    desktop->runOffThread(
        context.get(), [&] { waitFor(released); }, [&] { answered = true; });
    context.reset();
    released = true;
    desktop.reset();  // waits for the worker, whose answer is then queued
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace kagirio::ui
