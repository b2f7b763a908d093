#include "secretservice/SecretService.h"

namespace kagirio::secretservice {

class ServiceTree {};

SecretService::SecretService(QDBusConnection bus, store::Book& book, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), book_(book) {}

SecretService::~SecretService() {
    stop();
}

SecretService::Started SecretService::start() {
    return {State::NoBus, {}};
}

void SecretService::stop() {
    serving_ = false;
}

bool SecretService::serving() const {
    return serving_;
}

void SecretService::bookOpened() {}

void SecretService::bookLocked() {}

void SecretService::unlockRefused() {}

bool SecretService::promptsWaiting() const {
    return false;
}

}  // namespace kagirio::secretservice
