#include "PrivateBus.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QTest>

namespace kagirio::testing {

namespace {
// Anyone may own any name and send anything: the test plays every part.
constexpr char kConfig[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">%1
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

const char* const kPeerNames[] = {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver",
                                  "org.xfce.ScreenSaver", "org.freedesktop.login1"};
}  // namespace

FakeLogind::~FakeLogind() {
    for (const int fd : readEnds_) {
        close(fd);
    }
}

int FakeLogind::inhibitorsHeld() const {
    int held = 0;
    for (const int fd : readEnds_) {
        pollfd end{fd, POLLIN, 0};
        // Every write end closed: the read end hangs up.
        if (poll(&end, 1, 0) == 0 || (end.revents & POLLHUP) == 0) {
            ++held;
        }
    }
    return held;
}

QDBusObjectPath FakeLogind::GetSession(const QString& /*id*/) {
    return QDBusObjectPath(kSessionPath);
}

QDBusUnixFileDescriptor FakeLogind::Inhibit(const QString& what, const QString& who,
                                            const QString& why, const QString& mode) {
    inhibitorRequests << QStringList({what, who, why, mode}).join(u' ');
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return {};
    }
    readEnds_.push_back(ends[0]);
    QDBusUnixFileDescriptor given(ends[1]);  // a copy of its own
    close(ends[1]);
    return given;
}

PrivateBus::PrivateBus(Users users) {
    const QString config = folder_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    const QByteArray text =
        QString::fromLatin1(kConfig)
            .arg(users == Users::Any ? QStringLiteral("\n    <allow user=\"*\"/>") : QString())
            .toLatin1();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0) {
        return;
    }
    file.close();
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
    // The daemon prints its address once it listens.
    while (daemon_.waitForReadyRead(30000)) {
        if (daemon_.canReadLine()) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
            break;
        }
    }
}

PrivateBus::~PrivateBus() {
    for (const QString& name : connections_) {
        QDBusConnection::disconnectFromBus(name);
    }
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
}

QDBusConnection PrivateBus::connect(const QString& name) {
    connections_ << name;
    return QDBusConnection::connectToBus(address_, name);
}

QDBusConnection PrivateBus::peer() {
    QDBusConnection bus(QStringLiteral("kagirio-test-peer"));
    if (!peerReady_) {
        bus = connect(QStringLiteral("kagirio-test-peer"));
        for (const char* const name : kPeerNames) {
            bus.registerService(QString::fromLatin1(name));
        }
        bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind_,
                           QDBusConnection::ExportAllSlots);
        peerReady_ = true;
    }
    return bus;
}

void PrivateBus::send(const QString& path, const QString& interface, const QString& name,
                      const QVariantList& arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    signal.setArguments(arguments);
    peer().send(signal);
}

void PrivateBus::sendAsStranger(const QString& path, const QString& interface, const QString& name,
                                const QVariantList& arguments) {
    QDBusConnection stranger = connect(QStringLiteral("kagirio-test-stranger"));
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    signal.setArguments(arguments);
    stranger.send(signal);
    // A call after it comes back only once the bus has routed the signal.
    stranger.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
}

bool PrivateBus::settle(QDBusConnection receiving) {
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"));
    QDBusPendingCall reply = receiving.asyncCall(QDBusMessage(call) << QStringLiteral("auto"));
    QDBusPendingCallWatcher watcher(reply);
    bool answered = false;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&] { answered = true; });
    return QTest::qWaitFor([&] { return answered; }, 30000);
}

}  // namespace kagirio::testing
