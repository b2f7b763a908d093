#pragma once

// A D-Bus daemon of the test's own, standing in for the desktop's session bus and for the
// system bus, and on it the peers whose signals lock the program: the screen savers and
// logind. Nothing here touches the machine's own buses.
#include <memory>
#include <vector>

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

namespace kagirio::testing {

// logind's manager as far as the program asks it: the session it runs in, and sleep
// inhibitors. Each inhibitor is the write end of a pipe; its read end tells when every copy
// of it has been closed.
class FakeLogind final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
  public:
    static inline const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_3");
    ~FakeLogind() override;

    // How many inhibitors were given out, and how many are still held open by someone.
    int inhibitorsGiven() const { return static_cast<int>(readEnds_.size()); }
    int inhibitorsHeld() const;
    QStringList inhibitorRequests;  // "what who why mode" of each request

  public slots:
    QDBusObjectPath GetSession(const QString& id);
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode);

  private:
    std::vector<int> readEnds_;
};

class PrivateBus {
  public:
    // Who may connect: the test's own Unix user, as on a desktop's session bus, or anyone, so
    // that a service's own check of its callers is what refuses another user.
    enum class Users { Own, Any };
    // Starts the daemon; started() tells whether it runs.
    explicit PrivateBus(Users users = Users::Own);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool started() const { return !address_.isEmpty(); }
    // Where a program of another process reaches it (its DBUS_SESSION_BUS_ADDRESS).
    const QString& address() const { return address_; }
    // A connection of its own to the bus, by a name unique in this process.
    QDBusConnection connect(const QString& name);

    // The peers: one connection that owns the three screen savers' names and logind's, and
    // serves logind's manager. Made on first use.
    QDBusConnection peer();
    FakeLogind& logind() { return logind_; }
    // A signal sent from the peer.
    void send(const QString& path, const QString& interface, const QString& name,
              const QVariantList& arguments = {});
    // The same from a connection that owns none of those names. Once this returns, the bus
    // has passed it on.
    void sendAsStranger(const QString& path, const QString& interface, const QString& name,
                        const QVariantList& arguments = {});

    // Returns once every signal the peer sent so far has been handed to the receivers of this
    // connection: a call through it to the peer comes back behind them.
    [[nodiscard]] bool settle(QDBusConnection receiving);

  private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
    QStringList connections_;
    FakeLogind logind_;
    bool peerReady_ = false;
};

}  // namespace kagirio::testing
