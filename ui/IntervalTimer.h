#pragma once

#include <cstdint>

#include <QObject>

namespace kagirio::ui {

// A repeating timer whose interval is an unsigned 32-bit count of milliseconds:
// 0 never fires, and intervals beyond Qt's int range still wait that long. It fires
// repeatedly until stopped, like the platform timer it stands for.
class IntervalTimer : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    virtual void setInterval(std::uint32_t milliseconds) = 0;
    virtual std::uint32_t interval() const = 0;
    virtual void start() = 0;  // (re)starts the countdown from now
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

  signals:
    void timeout();
};

}  // namespace kagirio::ui
