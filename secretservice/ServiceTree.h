#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>

#include "secretservice/CallerCheck.h"
#include "secretservice/ObjectPaths.h"
#include "secretservice/SessionKey.h"
#include "secretservice/Wire.h"
#include "store/SecretItems.h"

namespace kagirio::secretservice {

// Every object of the service under /org/freedesktop/secrets, answered from one place: each
// call is checked for its caller, dispatched by path, interface and member, and answered at
// once (a prompt's Completed follows later). Items are the book's, through store::SecretItems;
// nothing of them is read while the book is locked.
class ServiceTree final : public QDBusVirtualObject {
  public:
    struct Hooks {
        std::function<void()> unlockWanted;
        std::function<void()> lockWanted;
        std::function<void()> itemsChanged;
    };
    ServiceTree(QDBusConnection bus, store::Book& book, Hooks hooks);
    ~ServiceTree() override;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    void bookOpened();
    void bookLocked();
    // The book's items changed by other means than the service (the user, a merge): clients
    // hear what differs from what they were told, once the book is readable.
    void bookChanged();
    void unlockRefused();
    // Every prompt, whether prompted or not, completes dismissed; sessions end.
    void closeAll();
    bool promptsWaiting() const;

  private:
    struct Session {
        QString owner;
        std::optional<SessionKey> key;  // none: plain
    };
    struct PendingItem {
        std::string label;
        store::ItemAttributes attributes;
        store::ItemSecret secret;
        bool replace = false;
    };
    // A locked search's stand-in: what it searched for, and once an unlock named it, the item
    // it stands for from then on.
    struct StandIn {
        store::ItemAttributes wanted;
        std::optional<store::EntryIdentity> told;
    };
    // Each item by the change it is at: its entry's last change time and mark.
    using Stamps = std::map<store::EntryIdentity, std::pair<store::Millis, std::uint64_t>>;
    struct Prompt {
        QString owner;
        bool prompted = false;
        ObjectPaths unlock;                 // for an Unlock: what was asked
        std::optional<PendingItem> create;  // for a CreateItem while locked
    };

    // Whether anything of the book may be read: the book is open and the program has not
    // told of a lock since it last told of a login.
    bool readable() const { return !lockTold_ && items_.open(); }
    // A stand-in of a locked search, once the book is readable, stands for the item an unlock
    // told it stands for, or else for the first item that matches then; any other target is
    // itself.
    Target resolved(const Target& target) const;

    QDBusMessage answer(const QDBusMessage& call);
    QDBusMessage introspection(const QDBusMessage& call, const Target& target) const;
    QDBusMessage properties(const QDBusMessage& call, const Target& target);
    QDBusMessage setProperty(const QDBusMessage& call, const Target& target, const QString& name,
                             const QVariant& value);
    QDBusMessage serviceCall(const QDBusMessage& call);
    QDBusMessage collectionCall(const QDBusMessage& call);
    QDBusMessage itemCall(const QDBusMessage& call, const store::EntryIdentity& item);
    QDBusMessage sessionCall(const QDBusMessage& call, std::uint64_t number);
    QDBusMessage promptCall(const QDBusMessage& call, std::uint64_t number);

    QDBusMessage openSession(const QDBusMessage& call);
    QDBusMessage search(const QDBusMessage& call, bool bothLists);
    QDBusMessage unlock(const QDBusMessage& call);
    QDBusMessage getSecrets(const QDBusMessage& call);
    QDBusMessage createItem(const QDBusMessage& call);

    // The properties of an object as GetAll gives them; while locked only what tells nothing.
    QVariantMap propertiesOf(const Target& target) const;
    ObjectPaths itemPaths(const store::ItemAttributes& wanted) const;
    // Item paths as they go out to a client, which may keep a proxy of each from then on.
    const ObjectPaths& announced(const ObjectPaths& items) const;
    // What an unlock of these objects gives once the book is open. A stand-in among them is
    // told to stand for its first match, and its proxies hear that item's properties at once:
    // libsecret 0.20 made its proxy from the locked stand-in and reads them from its cache.
    ObjectPaths unlocked(const ObjectPaths& objects);
    QStringList standInsFor(const store::EntryIdentity& item) const;
    QString created(PendingItem item);

    // The session at this path when the caller opened it.
    const Session* sessionFor(const QDBusObjectPath& path, const QString& caller) const;
    std::optional<WireSecret> encode(const Session& session, const QDBusObjectPath& path,
                                     const store::ItemSecret& secret);
    static std::optional<store::ItemSecret> decode(const Session& session,
                                                   const WireSecret& secret);
    // A client's secret opened through the caller's session; nullopt, with the error reply in
    // refusal, when the session is not the caller's or the secret does not open.
    std::optional<store::ItemSecret> secretFrom(const QDBusMessage& call, const WireSecret& wire,
                                                QDBusMessage& refusal) const;

    std::uint64_t newPrompt(Prompt prompt);
    void complete(std::uint64_t number, bool dismissed);
    void completePrompted(bool dismissed);
    void forgetCaller(const QString& name);

    // Signals go out after the reply of the call that caused them, and so do the hooks.
    void later(std::function<void()> step) { afterReply_.push_back(std::move(step)); }
    void signal(const QString& path, const QString& interface, const QString& name,
                const QVariantList& arguments);
    void itemSignal(const char* name, const QString& item);
    // PropertiesChanged of an item, with the values it has now.
    void itemPropertiesChanged(const QString& item, const QStringList& names);
    // The collection's and every announced item's Locked, with the collection's Items.
    void lockChanged();
    void collectionChanged();
    // Every item as it is now, in one pass over the book.
    Stamps stampsNow() const;
    // ItemCreated, ItemDeleted and ItemChanged (with the item's PropertiesChanged) for what
    // differs from what clients were told, and the collection's Items unless already told.
    void tellChanges(bool itemsTold);
    // After a client's change: what it changed, and whatever its save merged in.
    void changedByClient();

    QDBusConnection bus_;
    store::Book& book_;
    store::SecretItems items_;
    Hooks hooks_;
    CallerCheck callers_;
    QDBusServiceWatcher owners_;
    std::map<std::uint64_t, Session> sessions_;
    std::map<std::uint64_t, Prompt> prompts_;
    std::map<std::uint64_t, StandIn> standIns_;
    std::uint64_t nextSession_ = 1;
    std::uint64_t nextPrompt_ = 1;
    std::uint64_t nextStandIn_ = 0;
    std::vector<std::function<void()>> afterReply_;
    std::vector<QByteArray> toWipe_;  // plain secrets of the reply being sent
    bool lockTold_ = false;
    // Paths of items that went out to some client: they hear when their Locked changes.
    mutable std::set<QString> announced_;
    // The items as clients last heard of them; none before the book was first readable.
    std::optional<Stamps> told_;
};

}  // namespace kagirio::secretservice
