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

#include "RecordingDesktop.h"
#include "SpinWait.h"
#include "store/StoreError.h"
#include "ui/OffThread.h"
#include "ui/QtRuntime.h"

namespace kagirio::ui {
namespace {

using testing::waitFor;

using testing::RecordingDesktop;

// A result that can only be moved, like a derived key.
struct Derived {
    std::unique_ptr<int> value;
};

TEST(OffThreadTest, TheTypedAnswerComesBackOnTheWindowsThreadAndTheWindowWaitsMeanwhile) {
    RecordingDesktop desktop;
    QtRuntime runtime;
    QWidget window;
    OffThread* const offThread = new OffThread(desktop, runtime, window);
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 30000));
    EXPECT_EQ(*answer, 42);
    EXPECT_TRUE(answeredHere);
    EXPECT_EQ(busyChanges, (QList<bool>{true, false}));
    EXPECT_TRUE(desktop.errors.isEmpty());
}

TEST(OffThreadTest, WhatTheWorkThrewIsShownInTheErrorBoxAndTheAnswerHandlerDoesNotRun) {
    RecordingDesktop desktop;
    QtRuntime runtime;
    QWidget window;
    OffThread* const offThread = new OffThread(desktop, runtime, window);
    bool handled = false;
    offThread->run([]() -> int { throw store::StoreError(store::Problem::KeyOutOfMemory); },
                   [&](int) { handled = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.errors.isEmpty(); }, 30000));
    EXPECT_EQ(
        desktop.errors,
        QStringList{QStringLiteral("パスワードから鍵を作れませんでした（メモリが足りません）。")});
    EXPECT_FALSE(handled);
    EXPECT_FALSE(offThread->busy());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(OffThreadTest, AFailureOfTheAnswerHandlerIsShownLikeAnyHandlers) {
    RecordingDesktop desktop;
    QtRuntime runtime;
    QWidget window;
    OffThread* const offThread = new OffThread(desktop, runtime, window);
    offThread->run(
        [] { return 1; },
        [](int) {
            throw store::StoreError(store::fileFault(store::Problem::CannotCreate, "task.dat"));
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.errors.isEmpty(); }, 30000));
    EXPECT_EQ(desktop.errors, QStringList{QStringLiteral("ファイル task.dat を作成できません")});
}

TEST(OffThreadTest, TheAnswerIsDroppedWhenTheWindowIsGone) {
    RecordingDesktop desktop;
    auto runtime = std::make_unique<QtRuntime>();
    auto window = std::make_unique<QWidget>();
    OffThread* const offThread = new OffThread(desktop, *runtime, *window);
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
    runtime.reset();  // waits for the worker, whose answer is then queued
    QCoreApplication::processEvents();
    EXPECT_FALSE(handled);
}

}  // namespace
}  // namespace kagirio::ui
