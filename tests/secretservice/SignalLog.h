#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>

namespace kagirio::secretservice::testing {

// Every signal of one name from one path that reached a connection, in order.
class SignalLog final : public QObject {
    Q_OBJECT
  public:
    SignalLog(QDBusConnection bus, const QString& path, const QString& interface,
              const QString& name)
        : bus_(bus), path_(path), interface_(interface), name_(name) {
        bus_.connect(QString(), path_, interface_, name_, this, SLOT(take(QDBusMessage)));
    }
    ~SignalLog() override {
        bus_.disconnect(QString(), path_, interface_, name_, this, SLOT(take(QDBusMessage)));
    }

    QList<QDBusMessage> received;

  public slots:
    void take(const QDBusMessage& message) { received << message; }

  private:
    QDBusConnection bus_;
    QString path_;
    QString interface_;
    QString name_;
};

}  // namespace kagirio::secretservice::testing
