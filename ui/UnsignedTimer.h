#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include "ui/IntervalTimer.h"

namespace kagirio::ui {

// The real timer: waits in steps a QTimer can take until the whole interval has passed.
class UnsignedTimer final : public IntervalTimer {
    Q_OBJECT
  public:
    explicit UnsignedTimer(QObject* parent = nullptr);

    void setInterval(std::uint32_t milliseconds) override;
    std::uint32_t interval() const override { return interval_; }
    void start() override;
    void stop() override;
    bool isActive() const override { return active_; }

  private:
    void waitRest();
    void step();

    QTimer step_;
    QElapsedTimer elapsed_;
    std::uint32_t interval_ = 0;
    bool active_ = false;
};

}  // namespace kagirio::ui
