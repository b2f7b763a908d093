#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <QPointer>

#include "ScriptedDesktop.h"
#include "ui/IntervalTimer.h"
#include "ui/Runtime.h"

namespace kagirio::testing {

// A timer the test fires by hand.
class FakeTimer final : public ui::IntervalTimer {
    Q_OBJECT
  public:
    void setInterval(std::uint32_t milliseconds) override { interval_ = milliseconds; }
    std::uint32_t interval() const override { return interval_; }
    void start() override {
        active_ = true;
        ++starts_;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    // What the real timer does when the interval has passed.
    void fire() { emit timeout(); }
    // How often the countdown was (re)started.
    int starts() const { return starts_; }

  private:
    std::uint32_t interval_ = 0;
    int starts_ = 0;
    bool active_ = false;
};

// The program's running as the test steers it: timers it fires by hand, work that waits until
// the test lets it run, and the end of the program recorded among the boxes as "end".
class ScriptedRuntime final : public ui::Runtime {
  public:
    explicit ScriptedRuntime(ScriptedDesktop& desktop) : desktop_(desktop) {}

    // The newest timer of that name: "autoClearTimer" (of the newest main window) or
    // "autoLockTimer" (the idle time).
    FakeTimer& timer(const char* name = "autoClearTimer") const;
    std::size_t pendingWork() const { return pending_.size(); }
    // Runs the waiting work and hands each answer back, as the worker would, until none is
    // left (an answer may start more). Returns how many pieces of work ran.
    int finishWork();

    std::unique_ptr<ui::IntervalTimer> createTimer() override;
    // Work meant for another thread waits here until the test lets it run.
    void startWorker(QObject* context, std::function<void()> work,
                     std::function<void()> done) override;
    void endProgram() override { desktop_.record(QStringLiteral("end")); }

  private:
    ScriptedDesktop& desktop_;
    std::vector<QPointer<FakeTimer>> timers_;  // a timer goes with its window
    struct Pending {
        QPointer<QObject> context;
        std::function<void()> work;
        std::function<void()> done;
    };
    std::deque<Pending> pending_;
};

}  // namespace kagirio::testing
