#include "ui/ScreenLockWatch.h"

#include <utility>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace kagirio::ui {

namespace {
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLogindSession = QStringLiteral("org.freedesktop.login1.Session");
// Each screen saver sends ActiveChanged under the name it owns on the session bus.
const char* const kScreenSavers[] = {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver",
                                     "org.xfce.ScreenSaver"};

QDBusPendingCallWatcher* callLogind(QDBusConnection& bus, const QString& method,
                                    const QVariantList& arguments, QObject* parent) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kLogind, kLogindPath, kLogindManager, method);
    call.setArguments(arguments);
    // Never a blocking call: the answer comes back through the event loop.
    return new QDBusPendingCallWatcher(bus.asyncCall(call), parent);
}
}  // namespace

ScreenLockWatch::ScreenLockWatch()
    : ScreenLockWatch(&QDBusConnection::sessionBus, &QDBusConnection::systemBus) {}

ScreenLockWatch::ScreenLockWatch(Bus session, Bus system)
    : openSession_(std::move(session)), openSystem_(std::move(system)) {}

void ScreenLockWatch::arm() {
    connectBuses();
    armed_ = true;
    holdSleep();
}

void ScreenLockWatch::disarm() {
    armed_ = false;
    sleepInhibitor_ = QDBusUnixFileDescriptor();  // closed: logind lets a sleep go on
}

// The buses are opened at the first login, not at start: the login window shows without
// waiting for them.
void ScreenLockWatch::connectBuses() {
    if (session_) {
        return;
    }
    session_ = openSession_();
    system_ = openSystem_();
    watchScreenSavers();
    watchLogind();
}

void ScreenLockWatch::watchScreenSavers() {
    if (!session_->isConnected()) {
        return;
    }
    for (const char* const service : kScreenSavers) {
        const QString name = QString::fromLatin1(service);
        // Any object path: screen savers differ in the one they send from.
        session_->connect(name, QString(), name, QStringLiteral("ActiveChanged"), this,
                          SLOT(onScreenSaverActive(bool)));
    }
}

void ScreenLockWatch::watchLogind() {
    if (!system_->isConnected()) {
        return;
    }
    system_->connect(kLogind, kLogindPath, kLogindManager, QStringLiteral("PrepareForSleep"), this,
                     SLOT(onPrepareForSleep(bool)));
    // "auto": the session this program runs in or, when it was started outside one (as a
    // desktop may start programs), the user's graphical session.
    QDBusPendingCallWatcher* const reply =
        callLogind(*system_, QStringLiteral("GetSession"), {QStringLiteral("auto")}, this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, &ScreenLockWatch::watchSession);
}

void ScreenLockWatch::watchSession(QDBusPendingCallWatcher* reply) {
    reply->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> session = *reply;
    if (session.isError()) {
        return;  // in no session logind knows
    }
    watchesSession_ = system_->connect(kLogind, session.value().path(), kLogindSession,
                                       QStringLiteral("Lock"), this, SLOT(onSessionLock()));
}

void ScreenLockWatch::holdSleep() {
    if (!system_->isConnected() || holdsSleep() || inhibitorAsked_ ||
        !system_->connectionCapabilities().testFlag(QDBusConnection::UnixFileDescriptorPassing)) {
        return;
    }
    inhibitorAsked_ = true;
    QDBusPendingCallWatcher* const reply =
        callLogind(*system_, QStringLiteral("Inhibit"),
                   {QStringLiteral("sleep"), QStringLiteral("カギリオ"),
                    QStringLiteral("スリープの前にロックします"), QStringLiteral("delay")},
                   this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, &ScreenLockWatch::keepSleepInhibitor);
}

void ScreenLockWatch::keepSleepInhibitor(QDBusPendingCallWatcher* reply) {
    reply->deleteLater();
    inhibitorAsked_ = false;
    const QDBusPendingReply<QDBusUnixFileDescriptor> inhibitor = *reply;
    // Locked meanwhile: the descriptor closes with the reply.
    if (!inhibitor.isError() && armed_) {
        sleepInhibitor_ = inhibitor.value();
    }
}

void ScreenLockWatch::onScreenSaverActive(bool active) {
    if (active) {
        askForLock();
    }
}

void ScreenLockWatch::onSessionLock() {
    askForLock();
}

void ScreenLockWatch::onPrepareForSleep(bool starting) {
    if (starting) {
        askForLock();
    }
}

void ScreenLockWatch::askForLock() {
    if (armed_) {
        emit lockWanted();
    }
}

}  // namespace kagirio::ui
