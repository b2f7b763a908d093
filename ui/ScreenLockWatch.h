#pragma once

#include <functional>
#include <optional>

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

namespace kagirio::ui {

// Tells when the desktop's screen locks or the machine is about to sleep, so the program can
// lock itself first. Every D-Bus conversation of the program is here.
// - Session bus: ActiveChanged(true) of the screen savers of freedesktop.org, GNOME and Xfce.
// - System bus (logind): Lock of the session the program runs in, and PrepareForSleep(true).
//   While armed it holds a "delay" sleep inhibitor, so the machine waits for the lock before
//   it sleeps; disarming lets go of it.
// A bus that cannot be reached is left out without a word: then only the program's own ways
// of locking remain.
class ScreenLockWatch final : public QObject {
    Q_OBJECT
  public:
    using Bus = std::function<QDBusConnection()>;

    // On the desktop's session and system buses.
    ScreenLockWatch();
    // On the buses these give; each is asked once, when the watch is first armed.
    ScreenLockWatch(Bus session, Bus system);

    // Armed while the program is unlocked: only then do the signals ask for a lock, and only
    // then is sleep held back.
    void arm();
    void disarm();
    // Whether a sleep inhibitor is held now.
    bool holdsSleep() const { return sleepInhibitor_.isValid(); }

  signals:
    void lockWanted();

  private slots:
    void onScreenSaverActive(bool active);
    void onSessionLock();
    void onPrepareForSleep(bool starting);

  private:
    // Tests look at what no signal shows through it.
    friend struct ScreenLockWatchProbe;

    void connectBuses();
    void watchScreenSavers();
    void watchLogind();
    void watchSession(QDBusPendingCallWatcher* reply);
    void holdSleep();
    void keepSleepInhibitor(QDBusPendingCallWatcher* reply);
    void askForLock();

    Bus openSession_;
    Bus openSystem_;
    std::optional<QDBusConnection> session_;
    std::optional<QDBusConnection> system_;
    bool armed_ = false;
    bool inhibitorAsked_ = false;  // an Inhibit call is on its way
    bool watchesSession_ = false;
    QDBusUnixFileDescriptor sleepInhibitor_;
};

}  // namespace kagirio::ui
