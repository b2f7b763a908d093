#include "ui/QtRuntime.h"

#include <limits>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "ui/UnsignedTimer.h"

namespace kagirio::ui {

QtRuntime::QtRuntime() {
    // Every piece of work starts at once, however many run: a window waits for its own work,
    // never behind the check of task.dat that nobody waits for. A thread left idle is reused
    // by the next piece (a login after a lock) and ends after the pool's expiry time.
    workers_.setMaxThreadCount(std::numeric_limits<int>::max());
}

QtRuntime::~QtRuntime() {
    workers_.waitForDone();
}

std::unique_ptr<IntervalTimer> QtRuntime::createTimer() {
    return std::make_unique<UnsignedTimer>();
}

void QtRuntime::startWorker(QObject* context, std::function<void()> work,
                            std::function<void()> done) {
    // The application object outlives every window, so the answer is posted to it, and the
    // context is looked at only back on the windows' thread.
    workers_.start([guard = QPointer<QObject>(context), work = std::move(work),
                    done = std::move(done)]() mutable {
        work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard = std::move(guard), done = std::move(done)] {
                if (guard) {
                    done();
                }
            },
            Qt::QueuedConnection);
    });
}

void QtRuntime::endProgram() {
    // exit() rather than quit(): quit() first asks every window to close, and a window may
    // refuse or run its own close steps; the program's ending asks no window.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace kagirio::ui
