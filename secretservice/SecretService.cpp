/*
 * Puts the Secret Service on the bus and takes it off again, and passes the program's news about
 * the book to the ServiceTree that answers clients. The tree exists while the service is serving,
 * and during start while the name is being asked for; its hooks come back out as this object's
 * signals. Every call from the program may come before start or after stop, and then does nothing.
 */
#include "secretservice/SecretService.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>

#include "secretservice/CallerCheck.h"
#include "secretservice/ObjectPaths.h"
#include "secretservice/ServiceTree.h"

namespace kagirio::secretservice {

namespace {
const QString kBusName = QStringLiteral("org.freedesktop.secrets");
}

SecretService::SecretService(QDBusConnection bus, store::Book& book, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), book_(book) {}

SecretService::~SecretService() {
    stop();
}

SecretService::Started SecretService::start() {
    if (serving_) {
        return {State::Serving, {}};
    }
    // A connection that is down is not asked for its interface: both cases end as NoBus.
    QDBusConnectionInterface* daemon = bus_.isConnected() ? bus_.interface() : nullptr;
    if (daemon == nullptr) {
        return {State::NoBus, {}};
    }
    // The objects are there before the name: a client the bus started the program for has its
    // calls sent the moment the name is taken, and they must find what they call.
    tree_ = std::make_unique<ServiceTree>(
        bus_, book_,
        ServiceTree::Hooks{[this] { emit unlockWanted(); }, [this] { emit lockWanted(); },
                           [this] { emit itemsChanged(); }});
    // SubPath sends calls for every path below the service's to the tree as well, so items,
    // sessions and prompts need no registration of their own.
    if (!bus_.registerVirtualObject(paths::kService, tree_.get(), QDBusConnection::SubPath)) {
        tree_.reset();
        return {State::NoBus, {}};
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> asked =
        daemon->registerService(kBusName, QDBusConnectionInterface::DontQueueService,
                                QDBusConnectionInterface::DontAllowReplacement);
    // Anything but owning the name takes the objects back off the bus first; the reason to report
    // is worked out afterwards.
    if (!asked.isValid() || asked.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus_.unregisterObject(paths::kService, QDBusConnection::UnregisterTree);
        tree_.reset();
    }
    if (!asked.isValid()) {
        return {State::NoBus, {}};
    }
    if (asked.value() != QDBusConnectionInterface::ServiceRegistered) {
        const QDBusReply<QString> owner = daemon->serviceOwner(kBusName);
        const QDBusReply<uint> pid =
            owner.isValid() ? daemon->servicePid(owner.value()) : QDBusReply<uint>();
        QString program = pid.isValid() ? programName(pid.value()) : QString();
        // If the process has no readable name, the owner's unique bus name is reported instead.
        if (program.isEmpty() && owner.isValid()) {
            program = owner.value();
        }
        return {State::TakenByOther, program};
    }
    serving_ = true;
    return {State::Serving, {}};
}

void SecretService::stop() {
    if (!serving_) {
        return;
    }
    serving_ = false;
    // Waiting prompts are completed while the objects and the name are still there, so their
    // clients hear an answer before the service goes.
    tree_->closeAll();
    bus_.unregisterObject(paths::kService, QDBusConnection::UnregisterTree);
    if (QDBusConnectionInterface* daemon = bus_.interface()) {
        daemon->unregisterService(kBusName);
    }
    tree_.reset();
}

bool SecretService::serving() const {
    return serving_;
}

void SecretService::bookOpened() {
    if (tree_) {
        tree_->bookOpened();
    }
}

void SecretService::bookLocked() {
    if (tree_) {
        tree_->bookLocked();
    }
}

void SecretService::bookChanged() {
    if (tree_) {
        tree_->bookChanged();
    }
}

void SecretService::unlockRefused() {
    if (tree_) {
        tree_->unlockRefused();
    }
}

// False without a tree, as nobody can be waiting then.
bool SecretService::promptsWaiting() const {
    return tree_ && tree_->promptsWaiting();
}

}  // namespace kagirio::secretservice
