// The program's running: work on the pool's threads, and the end of the event loop.
#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "SpinWait.h"
#include "ui/QtRuntime.h"

namespace kagirio::ui {
namespace {

using testing::waitFor;

TEST(WorkerTest, WorkRunsElsewhereWhileTheEventLoopGoesOnAndTheAnswerComesBackHere) {
    QtRuntime runtime;
    QObject context;
    std::atomic<bool> released{false};
    std::thread::id workThread;
    bool answered = false;
    bool answeredHere = false;
    runtime.startWorker(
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 30000));
    EXPECT_NE(workThread, std::this_thread::get_id());
    EXPECT_TRUE(answeredHere);
}

TEST(WorkerTest, TheAnswerIsDroppedWhenItsContextIsGone) {
    auto runtime = std::make_unique<QtRuntime>();
    auto context = std::make_unique<QObject>();
    std::atomic<bool> released{false};
    bool answered = false;
    runtime->startWorker(
        context.get(), [&] { waitFor(released); }, [&] { answered = true; });
    context.reset();
    released = true;
    runtime.reset();  // waits for the worker, whose answer is then queued
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

// Work nobody waits for (the check of task.dat behind the main window) must not hold up the
// work a window waits for, however few cores the machine has: each piece starts at once.
TEST(WorkerTest, MorePiecesThanCoresAllRunAtOnce) {
    QtRuntime runtime;
    QObject context;
    const int pieces = QThread::idealThreadCount() + 2;
    std::atomic<int> running{0};
    std::atomic<bool> released{false};
    int answered = 0;
    for (int piece = 0; piece < pieces; ++piece) {
        runtime.startWorker(
            &context,
            [&] {
                ++running;
                waitFor(released);
            },
            [&] { ++answered; });
    }
    // A piece kept waiting for a free thread never starts while the others hold theirs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return running == pieces; }, 30000));
    released = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered == pieces; }, 30000));
}

// The work's answer goes to the application: the program's end waits for work still running
// rather than leave it to report into an application that is gone.
TEST(WorkerTest, TheEndWaitsForWorkStillRunning) {
    auto runtime = std::make_unique<QtRuntime>();
    QObject context;
    std::atomic<bool> started{false};
    std::atomic<bool> released{false};
    std::atomic<bool> finished{false};
    runtime->startWorker(
        &context,
        [&] {
            started = true;
            waitFor(released);
            finished = true;
        },
        [] {});
    waitFor(started);
    std::thread releaser([&] { released = true; });
    runtime.reset();
    EXPECT_TRUE(finished);
    releaser.join();
    QCoreApplication::processEvents();
}

// A window that refuses to close, as a window with its own close steps might.
class StubbornWindow : public QWidget {
  public:
    bool asked = false;

  protected:
    void closeEvent(QCloseEvent* event) override {
        asked = true;
        event->ignore();
    }
};

TEST(EndProgramTest, EndsTheEventLoopAfterTheHandlerWithoutAskingTheWindows) {
    QtRuntime runtime;
    StubbornWindow window;
    window.show();
    bool handlerFinished = false;
    QTimer::singleShot(0, [&] {
        runtime.endProgram();
        handlerFinished = true;
    });
    QTimer failSafe;
    failSafe.setSingleShot(true);
    QObject::connect(&failSafe, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    failSafe.start(5000);

    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(handlerFinished);
    EXPECT_FALSE(window.asked);
}

}  // namespace
}  // namespace kagirio::ui
