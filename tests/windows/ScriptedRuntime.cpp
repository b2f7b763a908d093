#include "ScriptedRuntime.h"

#include <cstdlib>
#include <utility>

#include <gtest/gtest.h>

namespace kagirio::testing {

void ScriptedRuntime::startWorker(QObject* context, std::function<void()> work,
                                  std::function<void()> done) {
    pending_.push_back({context, std::move(work), std::move(done)});
}

int ScriptedRuntime::finishWork() {
    int ran = 0;
    while (!pending_.empty()) {
        Pending next = std::move(pending_.front());
        pending_.pop_front();
        next.work();
        ++ran;
        if (next.context) {
            next.done();
        }
    }
    return ran;
}

FakeTimer& ScriptedRuntime::timer(const char* name) const {
    for (auto made = timers_.rbegin(); made != timers_.rend(); ++made) {
        if (*made && (*made)->objectName() == QLatin1String(name)) {
            return **made;
        }
    }
    ADD_FAILURE() << "no timer " << name;
    std::abort();
}

std::unique_ptr<ui::IntervalTimer> ScriptedRuntime::createTimer() {
    auto timer = std::make_unique<FakeTimer>();
    timers_.push_back(timer.get());
    return timer;
}

}  // namespace kagirio::testing
