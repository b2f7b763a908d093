#pragma once

#include <functional>
#include <memory>

class QObject;

#include "ui/IntervalTimer.h"

namespace kagirio::ui {

// What the windows need from the program's running, beside the desktop's boxes: timers, work
// on other threads, and the program's end. The real one runs on Qt's event loop and thread
// pool; tests install a scripted one whose timers fire by hand and whose work runs when the
// test lets it.
class Runtime {
  public:
    virtual ~Runtime() = default;

    // A timer whose interval is an unsigned 32-bit count of milliseconds.
    virtual std::unique_ptr<IntervalTimer> createTimer() = 0;
    // The worker under ui::OffThread, which windows use: runs work on a worker thread while
    // the windows go on, then done on the windows' thread, unless context is gone by then.
    virtual void startWorker(QObject* context, std::function<void()> work,
                             std::function<void()> done) = 0;
    // Ends the event loop once the current handler has finished.
    virtual void endProgram() = 0;
};

}  // namespace kagirio::ui
