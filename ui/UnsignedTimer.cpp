#include "ui/UnsignedTimer.h"

#include <algorithm>
#include <climits>

namespace kagirio::ui {

UnsignedTimer::UnsignedTimer(QObject* parent) : IntervalTimer(parent), step_(this) {
    step_.setSingleShot(true);
    step_.setTimerType(Qt::PreciseTimer);
    connect(&step_, &QTimer::timeout, this, &UnsignedTimer::step);
}

void UnsignedTimer::setInterval(std::uint32_t milliseconds) {
    // A running timer counts a changed interval from now on; setting the same one changes
    // nothing, as with the platform timer.
    if (milliseconds == interval_) {
        return;
    }
    interval_ = milliseconds;
    if (active_) {
        start();
    }
}

void UnsignedTimer::start() {
    active_ = true;
    elapsed_.start();
    waitRest();
}

void UnsignedTimer::stop() {
    active_ = false;
    step_.stop();
}

void UnsignedTimer::waitRest() {
    // An interval of 0 keeps the timer active without ever firing; a QTimer would fire at once.
    if (interval_ == 0) {
        step_.stop();
        return;
    }
    const qint64 rest = static_cast<qint64>(interval_) - elapsed_.elapsed();
    step_.start(static_cast<int>(std::clamp<qint64>(rest, 0, INT_MAX)));
}

void UnsignedTimer::step() {
    if (elapsed_.elapsed() < static_cast<qint64>(interval_)) {
        waitRest();
        return;
    }
    elapsed_.start();
    emit timeout();
    // The handler may have stopped or restarted the timer; only an untouched one goes on here.
    if (active_ && !step_.isActive()) {
        waitRest();
    }
}

}  // namespace kagirio::ui
