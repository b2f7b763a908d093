#include "startup/SecretStoreSwitch.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include <QDBusConnectionInterface>

#include "store/FileError.h"
#include "ui/Guard.h"

namespace kagirio::startup {

namespace {

using secretservice::SecretService;
using store::ServiceActivation;

QString shown(const std::string& path) {
    return QString::fromStdString(path);
}

}  // namespace

std::string installedLauncher() {
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed) {
        return {};
    }
    return std::filesystem::weakly_canonical(self.parent_path() / KAGIRIO_LAUNCHER_FROM_PROGRAM,
                                             failed)
        .string();
}

SecretStoreSwitch::SecretStoreSwitch(ui::Desktop& desktop, store::Book& book,
                                     ServiceActivation activation, std::string launcher,
                                     std::function<QDBusConnection()> bus)
    : desktop_(desktop),
      book_(book),
      activation_(std::move(activation)),
      launcher_(std::move(launcher)),
      connectBus_(std::move(bus)) {}

SecretStoreSwitch::~SecretStoreSwitch() = default;

QDBusConnection SecretStoreSwitch::bus() {
    if (!bus_) {
        bus_ = connectBus_();
    }
    return *bus_;
}

bool SecretStoreSwitch::serving() const {
    return service_ && service_->serving();
}

bool SecretStoreSwitch::on() const {
    return activation_.servesFolder(book_.folder().string());
}

void SecretStoreSwitch::startIfOn() {
    if (on()) {
        start(Asked::AtStart);
    }
}

void SecretStoreSwitch::start(Asked asked) {
    if (serving()) {
        return;
    }
    service_ = std::make_unique<SecretService>(bus(), book_);
    connect(service_.get(), &SecretService::unlockWanted, this, &SecretStoreSwitch::unlockWanted);
    connect(service_.get(), &SecretService::lockWanted, this, &SecretStoreSwitch::lockWanted);
    connect(service_.get(), &SecretService::itemsChanged, this, &SecretStoreSwitch::itemsChanged);
    const SecretService::Started started = service_->start();
    if (started.state == SecretService::State::Serving) {
        return;
    }
    service_.reset();
    if (started.state == SecretService::State::TakenByOther) {
        tellTakenBy(started.owner, asked);
    }
    // No session bus: nothing to provide on, and nothing a client could miss.
}

// Said once a run unasked, and each time the user turns it on.
void SecretStoreSwitch::tellTakenBy(const QString& owner, Asked asked) {
    if (asked == Asked::AtStart && std::exchange(toldTaken_, true)) {
        return;
    }
    const QString text =
        QStringLiteral(
            "「%1」がすでにデスクトップのパスワード保管を提供しているため、カギリオは"
            "提供しません。")
            .arg(owner.isEmpty() ? QStringLiteral("ほかのプログラム") : owner);
    if (asked == Asked::ByUser) {
        desktop_.showMessage(text);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, text] { ui::guarded(desktop_, [&] { desktop_.showMessage(text); }); },
        Qt::QueuedConnection);
}

void SecretStoreSwitch::turn(bool on) {
    if (on) {
        turnOn();
    } else {
        turnOff();
    }
}

void SecretStoreSwitch::turnOn() {
    if (launcher_.empty() || ::access(launcher_.c_str(), X_OK) != 0) {
        desktop_.showError(
            QStringLiteral("起動に使う %1 が見つからないため、デスクトップのパスワード保管を"
                           "提供できません。インストールしたカギリオで切り替えてください。")
                .arg(shown(launcher_.empty() ? std::string("kagirio") : launcher_)));
        return;
    }
    std::error_code failed;
    const std::filesystem::path real = std::filesystem::canonical(book_.folder(), failed);
    const std::string folder = (failed ? book_.folder() : real).string();
    switch (activation_.turnOn(launcher_, folder)) {
        case ServiceActivation::TurnedOn::Written:
            start(Asked::ByUser);
            return;
        case ServiceActivation::TurnedOn::AnotherProgramsFile: {
            const QString program =
                QString::fromStdString(store::programOfExec(activation_.status().exec));
            desktop_.showMessage(
                QStringLiteral("%1 はほかのプログラム（%2）の起動ファイルなので、カギリオは"
                               "デスクトップのパスワード保管を提供できません。"
                               "このファイルはそのままにしました。")
                    .arg(shown(activation_.file()),
                         program.isEmpty() ? QStringLiteral("不明") : program));
            return;
        }
        case ServiceActivation::TurnedOn::LauncherUnquotable:
        case ServiceActivation::TurnedOn::FolderUnquotable:
            desktop_.showError(
                QStringLiteral("データフォルダーか起動に使う kagirio のパスに、起動ファイルに"
                               "書けない文字（改行、タブ、バックスラッシュなど）が含まれている"
                               "ため、デスクトップのパスワード保管を提供できません。"));
            return;
    }
}

// Off at once: waiting clients hear that no login comes, and the name is free for another.
void SecretStoreSwitch::turnOff() {
    service_.reset();
    const ServiceActivation::TurnedOff off = activation_.turnOff();
    if (off.outcome == ServiceActivation::TurnedOff::Outcome::NotRemoved) {
        throw store::FileError(
            store::fileFault(store::Problem::WriteFailed, activation_.file(), off.cause.error));
    }
}

void SecretStoreSwitch::bookOpened() {
    if (service_) {
        service_->bookOpened();
    }
}

void SecretStoreSwitch::bookLocked() {
    if (service_) {
        service_->bookLocked();
    }
}

void SecretStoreSwitch::bookChanged() {
    if (service_) {
        service_->bookChanged();
    }
}

void SecretStoreSwitch::loginLeft() {
    if (!service_ || !service_->promptsWaiting()) {
        return;
    }
    service_->unlockRefused();
    // A call to the bus comes back behind what was sent before it: the clients' answers have
    // left before the program ends.
    if (QDBusConnectionInterface* daemon = bus().interface()) {
        daemon->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    }
}

}  // namespace kagirio::startup
