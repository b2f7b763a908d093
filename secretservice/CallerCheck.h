#pragma once

#include <optional>

#include <QDBusConnection>
#include <QHash>
#include <QString>

namespace kagirio::secretservice {

// Whether a caller whose Unix user the bus told (nothing: the bus could not tell) may use the
// service run by ownUser: only that same user.
bool sameUser(std::optional<uint> caller, uint ownUser);

// Asks the bus for each caller's Unix user once per connection (a unique name is never given
// to another connection) and keeps the answer until that connection goes.
class CallerCheck {
  public:
    explicit CallerCheck(QDBusConnection bus);

    bool allowed(const QString& sender);
    bool known(const QString& sender) const { return known_.contains(sender); }
    void forget(const QString& sender) { known_.remove(sender); }

  private:
    QDBusConnection bus_;
    uint ownUser_;
    QHash<QString, bool> known_;
};

// The name of the program that runs as this process (its /proc comm), or empty.
QString programName(uint pid);

}  // namespace kagirio::secretservice
