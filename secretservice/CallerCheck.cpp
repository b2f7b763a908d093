/*
 * Decides from the Unix user the bus reports for a sender whether its calls are served, and keeps
 * that verdict per sender, refusals included. programName is separate: it turns a process id into
 * a name that can be shown.
 */
#include "secretservice/CallerCheck.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFile>

namespace kagirio::secretservice {

bool sameUser(std::optional<uint> caller, uint ownUser) {
    return caller && *caller == ownUser;
}

CallerCheck::CallerCheck(QDBusConnection bus) : bus_(std::move(bus)), ownUser_(geteuid()) {}

bool CallerCheck::allowed(const QString& sender) {
    const auto found = known_.constFind(sender);
    if (found != known_.cend()) {
        return *found;
    }
    std::optional<uint> caller;
    if (QDBusConnectionInterface* daemon = bus_.interface()) {
        const QDBusReply<uint> reply = daemon->serviceUid(sender);
        if (reply.isValid()) {
            caller = reply.value();
        }
    }
    // Without a bus interface or a valid reply caller is still empty, so a sender whose user is
    // unknown is refused.
    const bool allowed = sameUser(caller, ownUser_);
    known_.insert(sender, allowed);
    return allowed;
}

QString programName(uint pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (pid == 0 || !comm.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(comm.readAll()).trimmed();
}

}  // namespace kagirio::secretservice
