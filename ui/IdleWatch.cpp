#include "ui/IdleWatch.h"

#include <QCoreApplication>
#include <QEvent>

namespace kagirio::ui {

namespace {
constexpr std::uint32_t kMillisecondsPerMinute = 60 * 1000;
}  // namespace

IdleWatch::IdleWatch(Runtime& runtime) : timer_(runtime.createTimer()) {
    timer_->setObjectName(QStringLiteral("autoLockTimer"));
    connect(timer_.get(), &IntervalTimer::timeout, this, &IdleWatch::elapse);
    QCoreApplication::instance()->installEventFilter(this);
}

void IdleWatch::start(std::uint32_t minutes) {
    timer_->stop();
    timer_->setInterval(minutes * kMillisecondsPerMinute);
    if (minutes > 0) {
        timer_->start();
    }
}

void IdleWatch::stop() {
    timer_->stop();
}

void IdleWatch::elapse() {
    timer_->stop();  // the timer repeats; the watch fires once
    emit idle();
}

bool IdleWatch::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (timer_->isActive()) {
                timer_->start();  // from now on
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kagirio::ui
