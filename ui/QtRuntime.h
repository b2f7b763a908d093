#pragma once

#include <QThreadPool>

#include "ui/Runtime.h"

namespace kagirio::ui {

// The Runtime of the running program: Qt's timers and event loop, and a thread pool of its
// own for the work.
class QtRuntime final : public Runtime {
  public:
    QtRuntime();
    QtRuntime(const QtRuntime&) = delete;
    QtRuntime& operator=(const QtRuntime&) = delete;
    // Waits for work still running, so none outlives the application it reports to.
    ~QtRuntime() override;

    std::unique_ptr<IntervalTimer> createTimer() override;
    void startWorker(QObject* context, std::function<void()> work,
                     std::function<void()> done) override;
    void endProgram() override;

  private:
    QThreadPool workers_;
};

}  // namespace kagirio::ui
