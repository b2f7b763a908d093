#pragma once

#include "ui/ScreenLockWatch.h"

namespace kagirio::ui {

// What a screen lock watch holds that no signal shows: tests wait on it before they send the
// desktop's signals, and look at it where no bus is there to send any.
struct ScreenLockWatchProbe {
    static bool armed(const ScreenLockWatch& watch) { return watch.armed_; }
    // Whether logind named the session whose Lock is watched.
    static bool watchesSession(const ScreenLockWatch& watch) { return watch.watchesSession_; }
};

}  // namespace kagirio::ui
