#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include "secretservice/SecretService.h"
#include "store/Book.h"
#include "store/ServiceActivation.h"
#include "ui/Desktop.h"
#include "ui/ServiceSwitch.h"

namespace kagirio::startup {

// The desktop's secret store for this run. It is provided on the session bus while the user's
// activation file is ours and names this data folder, and no other program owns the name;
// kagirio-cli and the main window's menu row turn the same file. What the service asks of the
// windows it passes on (unlockWanted, lockWanted, itemsChanged); what the windows did it is
// told (bookOpened, bookLocked, loginLeft). It knows no window.
class SecretStoreSwitch final : public QObject, public ui::ServiceSwitch {
    Q_OBJECT
  public:
    // launcher: the installed launcher the activation file names for the bus to run. bus: the
    // session bus, connected to only when the store is to be provided.
    SecretStoreSwitch(ui::Desktop& desktop, store::Book& book, store::ServiceActivation activation,
                      std::string launcher, std::function<QDBusConnection()> bus);
    ~SecretStoreSwitch() override;  // waiting clients hear that no login comes; the name goes
    SecretStoreSwitch(const SecretStoreSwitch&) = delete;
    SecretStoreSwitch& operator=(const SecretStoreSwitch&) = delete;

    // At start-up: provides the store when it is on for this folder. When another program owns
    // the name, the user is told once which one, after the handler running now; without a
    // session bus nothing is said.
    void startIfOn();
    bool serving() const;

    bool on() const override;
    void turn(bool on) override;

    void bookOpened();
    void bookLocked();
    // The user left the login window: a client that waits for the login hears at once that
    // none comes, before the program ends.
    void loginLeft();

  signals:
    void unlockWanted();  // a client waits for the book to be opened
    void lockWanted();    // a client asked for the lock
    void itemsChanged();  // a client stored, changed or deleted an item

  private:
    enum class Asked { AtStart, ByUser };
    void start(Asked asked);
    void tellTakenBy(const QString& owner, Asked asked);
    void turnOn();
    void turnOff();

    ui::Desktop& desktop_;
    store::Book& book_;
    store::ServiceActivation activation_;
    std::string launcher_;
    QDBusConnection bus();
    std::function<QDBusConnection()> connectBus_;
    std::optional<QDBusConnection> bus_;
    std::unique_ptr<secretservice::SecretService> service_;
};

// The launcher installed with this program, which the activation file names; it lies where the
// installation put it relative to the program, and is checked for when the user turns the
// store on.
std::string installedLauncher();

}  // namespace kagirio::startup
