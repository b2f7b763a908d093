#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <QCursor>
#include <QGuiApplication>
#include <QStringList>
#include <QWidget>

#include "store/StoreError.h"
#include "ui/OffThread.h"
#include "ui/QtDesktop.h"

namespace kagirio::ui {
namespace {

void waitFor(const std::atomic<bool>& flag) {
    while (!flag) {
        std::this_thread::yield();
    }
}

TEST(WorkerTest, WorkRunsElsewhereWhileTheEventLoopGoesOnAndTheAnswerComesBackHere) {
    QtDesktop desktop;
    QObject context;
    std::atomic<bool> released{false};
    std::thread::id workThread;
    bool answered = false;
    bool answeredHere = false;
    desktop.startWorker(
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

TEST(WorkerTest, TheAnswerIsDroppedWhenItsContextIsGone) {
    auto desktop = std::make_unique<QtDesktop>();
    auto context = std::make_unique<QObject>();
    std::atomic<bool> released{false};
    bool answered = false;
    desktop->startWorker(
        context.get(), [&] { waitFor(released); }, [&] { answered = true; });
    context.reset();
    released = true;
    desktop.reset();  // waits for the worker, whose answer is then queued
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

// The real worker under a desktop that records error boxes instead of showing them.
class RecordingDesktop final : public Desktop {
  public:
    QStringList errors;

    void showMessage(const QString&) override { ADD_FAILURE() << "unexpected message"; }
    void showError(const QString& text) override { errors << text; }
    bool confirm(const QString&) override { return false; }
    bool confirmDefaultNo(const QString&) override { return false; }
    std::optional<ChosenFile> chooseFileToWrite(const QString&, const QStringList&) override {
        return {};
    }
    std::optional<QString> chooseFileToRead(const QString&, const QStringList&) override {
        return {};
    }
    std::optional<QString> askPassword(const QString&,
                                       const std::function<bool(const QString&)>&) override {
        return {};
    }
    void closeBoxes() override {}
    bool openUrl(const QString&) override { return true; }
    std::unique_ptr<IntervalTimer> createTimer() override { return nullptr; }
    void endProgram() override {}
    void startWorker(QObject* context, std::function<void()> work,
                     std::function<void()> done) override {
        worker_.startWorker(context, std::move(work), std::move(done));
    }

  private:
    QtDesktop worker_;
};

// A result that can only be moved, like a derived key.
struct Derived {
    std::unique_ptr<int> value;
};

TEST(OffThreadTest, TheTypedAnswerComesBackOnTheWindowsThreadAndTheWindowWaitsMeanwhile) {
    RecordingDesktop desktop;
    QWidget window;
    OffThread* const offThread = new OffThread(desktop, window);
    QList<bool> busyChanges;
    QObject::connect(offThread, &OffThread::busyChanged, [&](bool busy) { busyChanges << busy; });
    std::atomic<bool> released{false};
    std::optional<int> answer;
    bool answeredHere = false;
    offThread->run(
        [&] {
            waitFor(released);
            return Derived{std::make_unique<int>(42)};
        },
        [&](Derived derived) {
            answer = *derived.value;
            answeredHere = QThread::currentThread() == QCoreApplication::instance()->thread();
            EXPECT_FALSE(offThread->busy());
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        });
    EXPECT_TRUE(offThread->busy());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    released = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    EXPECT_EQ(*answer, 42);
    EXPECT_TRUE(answeredHere);
    EXPECT_EQ(busyChanges, (QList<bool>{true, false}));
    EXPECT_TRUE(desktop.errors.isEmpty());
}

TEST(OffThreadTest, WhatTheWorkThrewIsShownInTheErrorBoxAndTheAnswerHandlerDoesNotRun) {
    RecordingDesktop desktop;
    QWidget window;
    OffThread* const offThread = new OffThread(desktop, window);
    bool handled = false;
    offThread->run([]() -> int { throw store::StoreError(store::Problem::KeyOutOfMemory); },
                   [&](int) { handled = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.errors.isEmpty(); }, 10000));
    EXPECT_EQ(
        desktop.errors,
        QStringList{QStringLiteral("パスワードから鍵を作れませんでした（メモリが足りません）。")});
    EXPECT_FALSE(handled);
    EXPECT_FALSE(offThread->busy());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(OffThreadTest, AFailureOfTheAnswerHandlerIsShownLikeAnyHandlers) {
    RecordingDesktop desktop;
    QWidget window;
    OffThread* const offThread = new OffThread(desktop, window);
    offThread->run(
        [] { return 1; },
        [](int) {
            throw store::StoreError(store::fileFault(store::Problem::CannotCreate, "task.dat"));
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.errors.isEmpty(); }, 10000));
    EXPECT_EQ(desktop.errors, QStringList{QStringLiteral("ファイル task.dat を作成できません")});
}

TEST(OffThreadTest, TheAnswerIsDroppedWhenTheWindowIsGone) {
    auto desktop = std::make_unique<RecordingDesktop>();
    auto window = std::make_unique<QWidget>();
    OffThread* const offThread = new OffThread(*desktop, *window);
    std::atomic<bool> released{false};
    bool handled = false;
    offThread->run(
        [&] {
            waitFor(released);
            return 1;
        },
        [&](int) { handled = true; });
    window.reset();  // the wait cursor goes with the window
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    released = true;
    desktop.reset();  // waits for the worker, whose answer is then queued
    QCoreApplication::processEvents();
    EXPECT_FALSE(handled);
}

}  // namespace
}  // namespace kagirio::ui
