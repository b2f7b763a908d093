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
#include "ui/QtRuntime.h"

namespace kagirio::ui {
namespace {

void waitFor(const std::atomic<bool>& flag) {
    while (!flag) {
        std::this_thread::yield();
    }
}

// Records error boxes instead of showing them.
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
};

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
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
    QtRuntime runtime;
    QWidget window;
    OffThread* const offThread = new OffThread(desktop, runtime, window);
    offThread->run(
        [] { return 1; },
        [](int) {
            throw store::StoreError(store::fileFault(store::Problem::CannotCreate, "task.dat"));
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.errors.isEmpty(); }, 10000));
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
