#include "secretservice/ServiceTree.h"

#include <algorithm>
#include <exception>
#include <set>

#include <QDBusObjectPath>
#include <QDBusVariant>

#include "secretservice/Introspection.h"
#include "store/Book.h"
#include "store/StoreError.h"

namespace kagirio::secretservice {

namespace {

namespace errors {
// Clients tell failures apart by these names; the text beside them is for people. Item handlers
// report IsLocked before they look an item up, so a locked book does not reveal whether the item
// exists.
const QString kIsLocked = QStringLiteral("org.freedesktop.Secret.Error.IsLocked");
const QString kNoSession = QStringLiteral("org.freedesktop.Secret.Error.NoSession");
const QString kNoSuchObject = QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject");
const QString kNotSupported = QStringLiteral("org.freedesktop.DBus.Error.NotSupported");
const QString kAccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
const QString kFailed = QStringLiteral("org.freedesktop.DBus.Error.Failed");
const QString kInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString kUnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString kUnknownObject = QStringLiteral("org.freedesktop.DBus.Error.UnknownObject");
const QString kUnknownInterface = QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface");
const QString kUnknownProperty = QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty");
const QString kPropertyReadOnly = QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly");
}  // namespace errors

const QString kAlgorithmPlain = QStringLiteral("plain");
const QString kAlgorithmDh = QStringLiteral("dh-ietf1024-sha256-aes128-cbc-pkcs7");
// CreateItem's property map uses these full names, while Get and Set name the same properties by
// their last part, as Label and Attributes.
const QString kLabelProperty = QStringLiteral("org.freedesktop.Secret.Item.Label");
const QString kAttributesProperty = QStringLiteral("org.freedesktop.Secret.Item.Attributes");
const QString kCollectionLabel = QStringLiteral("カギリオ");
// A client that searches again and again while the book is locked gets a fresh stand-in each
// time; the oldest are forgotten past this many.
constexpr std::size_t kStandInsKept = 64;

QDBusMessage failure(const QDBusMessage& call, const QString& name, const QString& text) {
    return call.createErrorReply(name, text);
}

QDBusMessage lockedFailure(const QDBusMessage& call) {
    return failure(call, errors::kIsLocked, QStringLiteral("カギリオはロックされています"));
}

QDBusMessage wrongArguments(const QDBusMessage& call) {
    return failure(
        call, errors::kInvalidArgs,
        QStringLiteral("%1 の引数の型が違います: %2").arg(call.member(), call.signature()));
}

// The call is this member of this interface (or of no named interface).
bool calls(const QDBusMessage& call, const QString& interface, QLatin1StringView member) {
    // D-Bus lets a caller leave the interface out; the member name then decides alone, among the
    // members of the object that the path chose.
    return call.member() == member && (call.interface().isEmpty() || call.interface() == interface);
}

QVariant pathsValue(const ObjectPaths& paths) {
    return QVariant::fromValue(paths);
}

QVariant pathValue(const QString& path) {
    return QVariant::fromValue(QDBusObjectPath(path));
}

// Makes the value travel as a D-Bus variant, as the signatures for Get, OpenSession and Completed
// require; unwrapped, it would go out under its own type.
QVariant wrapped(const QVariant& value) {
    return QVariant::fromValue(QDBusVariant(value));
}

}  // namespace

// The hooks are called from steps that run after a reply, so they have to stay callable for as
// long as the tree lives.
ServiceTree::ServiceTree(QDBusConnection bus, store::Book& book, Hooks hooks)
    : bus_(bus), book_(book), items_(book), hooks_(std::move(hooks)), callers_(bus) {
    // Qt can marshal a custom type only once it is registered, so this comes before any message is
    // built or read.
    registerWireTypes();
    if (readable()) {
        // A book that is already open is taken as the starting point: without this the first
        // comparison would have nothing to compare with, and a change before it would go untold.
        told_ = stampsNow();
    }
    owners_.setConnection(bus_);
    // Only departures matter. The watcher starts with no names; handleMessage adds each sender at
    // its first call.
    owners_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&owners_, &QDBusServiceWatcher::serviceUnregistered, this,
                     [this](const QString& name) { forgetCaller(name); });
}

ServiceTree::~ServiceTree() {
    // After SecretService::stop this finds nothing left to do; it matters for a tree that is
    // dropped in another way.
    closeAll();
}

QString ServiceTree::introspect(const QString& path) const {
    return interfaceXml(targetOf(path).kind);
}

bool ServiceTree::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    // False leaves the message to Qt; this object answers method calls and nothing else.
    if (message.type() != QDBusMessage::MethodCallMessage) {
        return false;
    }
    QDBusMessage reply;
    // Asked before allowed, which stores the verdict: the other way round, every sender would
    // already be known and none would be watched. Refused callers are watched too, since their
    // verdict is also kept.
    if (!callers_.known(message.service())) {
        // Whatever the caller leaves behind (its check, sessions, prompts) goes with it.
        owners_.addWatchedService(message.service());
    }
    if (!callers_.allowed(message.service())) {
        reply = failure(message, errors::kAccessDenied,
                        QStringLiteral("この秘密の保管庫は、カギリオを使う利用者だけのものです"));
    } else {
        try {
            reply = answer(message);
        } catch (const std::exception& error) {
            // A failed save, or anything else the store threw: the book is as it was.
            afterReply_.clear();
            reply = failure(message, errors::kFailed, QString::fromUtf8(error.what()));
        }
    }
    // A caller may ask for no reply. The queued steps still run then, because the change itself
    // was made.
    if (message.isReplyRequired()) {
        connection.send(reply);
    }
    // Drops the reply's hold on the bytes listed in toWipe_. QByteArray copies on write, so wiping
    // while the reply still shared them would clear a fresh copy and leave the sent bytes in
    // memory.
    reply = QDBusMessage();
    for (QByteArray& bytes : toWipe_) {
        wipe(bytes);
    }
    toWipe_.clear();
    std::vector<std::function<void()>> steps;
    // The steps run from a list of their own: a step may call complete, which queues and runs
    // further steps through afterReply_, and would otherwise change the list being walked.
    steps.swap(afterReply_);
    for (const std::function<void()>& step : steps) {
        step();
    }
    return true;
}

Target ServiceTree::resolved(const Target& target) const {
    if (target.kind != Target::Kind::StandIn || !readable()) {
        return target;
    }
    const auto standIn = standIns_.find(target.number);
    if (standIn == standIns_.end()) {
        return target;
    }
    if (standIn->second.told) {
        return Target{Target::Kind::Item, *standIn->second.told, 0};
    }
    const std::vector<store::EntryIdentity> found = items_.search(standIn->second.wanted);
    return found.empty() ? target : Target{Target::Kind::Item, found.front(), 0};
}

// Picks the handler in a fixed order: unknown path, introspection, properties, then the object's
// own interface. The handlers behind it can rely on the interface being theirs or left out.
QDBusMessage ServiceTree::answer(const QDBusMessage& call) {
    if (!told_ && readable()) {
        // The book opened before the program told of a login: what clients hear of from now
        // on is measured from here.
        told_ = stampsNow();
    }
    const Target target = resolved(targetOf(call.path()));
    if (target.kind == Target::Kind::None) {
        return failure(call, errors::kUnknownObject,
                       QStringLiteral("%1 というオブジェクトはありません").arg(call.path()));
    }
    // Introspection comes before the interface check and before any look at the lock, so every
    // object that exists can be described at any time.
    if (call.interface() == interfaces::kIntrospectable ||
        (call.interface().isEmpty() && call.member() == QLatin1String("Introspect"))) {
        return introspection(call, target);
    }
    if (call.interface() == interfaces::kProperties) {
        return properties(call, target);
    }
    // Also refuses every named interface on a folder, whose own interface is empty.
    if (!call.interface().isEmpty() && call.interface() != interfaceOf(target.kind)) {
        return failure(call, errors::kUnknownInterface,
                       QStringLiteral("%1 はこのオブジェクトにありません").arg(call.interface()));
    }
    switch (target.kind) {
        case Target::Kind::Service:
            return serviceCall(call);
        case Target::Kind::Collection:
            return collectionCall(call);
        case Target::Kind::Item:
            return itemCall(call, target.item);
        case Target::Kind::StandIn:
            if (!readable()) {
                return lockedFailure(call);
            }
            return failure(call, errors::kNoSuchObject, QStringLiteral("この項目はありません"));
        case Target::Kind::Session:
            return sessionCall(call, target.number);
        case Target::Kind::Prompt:
            return promptCall(call, target.number);
        case Target::Kind::Folder:
        case Target::Kind::None:
            break;
    }
    return failure(call, errors::kUnknownMethod,
                   QStringLiteral("%1 というメソッドはありません").arg(call.member()));
}

// Builds the XML of one node: the interfaces for its kind, then the names of its children, by
// which a client walks on.
QDBusMessage ServiceTree::introspection(const QDBusMessage& call, const Target& target) const {
    if (call.member() != QLatin1String("Introspect") || !call.signature().isEmpty()) {
        return failure(call, errors::kUnknownMethod,
                       QStringLiteral("%1 というメソッドはありません").arg(call.member()));
    }
    QStringList children;
    // Compared by path and not by kind, because the default alias is a Collection as well and is
    // to list no items of its own.
    const QString& path = call.path();
    if (path == paths::kService) {
        children = {QStringLiteral("collection"), QStringLiteral("aliases")};
    } else if (path == QLatin1String("/org/freedesktop/secrets/collection")) {
        children = {QStringLiteral("kagirio")};
    } else if (path == QLatin1String("/org/freedesktop/secrets/aliases")) {
        children = {QStringLiteral("default")};
    } else if (path == paths::kCollection && readable()) {
        // An empty search stands for all items. While the book is locked the collection shows no
        // children.
        for (const store::EntryIdentity& item : items_.search({})) {
            // A child is named by the last part of its path: the 32 or so hex digits are what
            // follows the final slash, without the prefix.
            children << itemPath(item).section(u'/', -1);
        }
    }
    QString xml = QStringLiteral(
        "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n");
    xml += interfaceXml(target.kind);
    for (const QString& child : children) {
        // The names need no XML escaping: they are fixed words or hex digits.
        xml += QStringLiteral("  <node name=\"%1\"/>\n").arg(child);
    }
    xml += QStringLiteral("</node>\n");
    return call.createReply(xml);
}

// The one source of property values, used for Get, GetAll and the change signals alike, so that
// they agree. An empty map means that the object has no properties or that the item is gone.
QVariantMap ServiceTree::propertiesOf(const Target& target) const {
    const bool open = readable();
    switch (target.kind) {
        case Target::Kind::Service:
            return {
                {QStringLiteral("Collections"), pathsValue({QDBusObjectPath(paths::kCollection)})}};
        case Target::Kind::Collection: {
            // The collection has no times of its own: it takes the earliest creation and the
            // latest change among its items. Zero stands for none yet, so items created at 50 and
            // then 20 give 50, then 20.
            std::int64_t created = 0;
            std::int64_t modified = 0;
            ObjectPaths items;
            if (open) {
                for (const store::EntryIdentity& item : items_.search({})) {
                    items << QDBusObjectPath(itemPath(item));
                    // The client learns these paths from this answer, so lockChanged has to tell
                    // them of a later lock.
                    announced_.insert(items.back().path());
                    if (const std::optional<store::ItemInfo> info = items_.info(item)) {
                        created = created == 0 ? info->created : std::min(created, info->created);
                        modified = std::max(modified, info->modified);
                    }
                }
            }
            // Times go out unsigned. A negative one is raised to 0 first, since the cast alone
            // would turn -1 into 18446744073709551615.
            return {{QStringLiteral("Items"), pathsValue(items)},
                    {QStringLiteral("Label"), kCollectionLabel},
                    {QStringLiteral("Locked"), !open},
                    {QStringLiteral("Created"),
                     QVariant::fromValue(quint64(std::max<std::int64_t>(created, 0)))},
                    {QStringLiteral("Modified"),
                     QVariant::fromValue(quint64(std::max<std::int64_t>(modified, 0)))}};
        }
        case Target::Kind::Item:
            if (open) {
                const std::optional<store::ItemInfo> info = items_.info(target.item);
                if (!info) {
                    return {};
                }
                return {{QStringLiteral("Locked"), false},
                        {QStringLiteral("Attributes"),
                         QVariant::fromValue(fromStore(info->attributes))},
                        {QStringLiteral("Label"), QString::fromStdString(info->label)},
                        {QStringLiteral("Created"),
                         QVariant::fromValue(quint64(std::max<std::int64_t>(info->created, 0)))},
                        {QStringLiteral("Modified"),
                         QVariant::fromValue(quint64(std::max<std::int64_t>(info->modified, 0)))}};
            }
            // The path is not checked against the book here: an existing and a made-up identity
            // get the same answer while locked. properties turns a request for the other values
            // into IsLocked.
            return QVariantMap{{QStringLiteral("Locked"), true}};
        case Target::Kind::StandIn:
            if (open) {
                return {};
            }
            // Nothing is known of what it stands for: the values that tell nothing, so that a
            // client that lists it has every property it reads.
            return {{QStringLiteral("Locked"), true},
                    {QStringLiteral("Attributes"), QVariant::fromValue(WireAttributes())},
                    {QStringLiteral("Label"), QString()},
                    {QStringLiteral("Created"), QVariant::fromValue(quint64(0))},
                    {QStringLiteral("Modified"), QVariant::fromValue(quint64(0))}};
        case Target::Kind::Session:
        case Target::Kind::Prompt:
        case Target::Kind::Folder:
        case Target::Kind::None:
            break;
    }
    return {};
}

// Serves Get, GetAll and Set for every kind of object. The checks run from the form of the call to
// the object and then to the property, and each stage has its own error.
QDBusMessage ServiceTree::properties(const QDBusMessage& call, const Target& target) {
    const QVariantList arguments = call.arguments();
    const QString own = interfaceOf(target.kind);
    // The signature is part of the test, so that the arguments.at calls below cannot reach past
    // the end of the list.
    const bool get =
        call.member() == QLatin1String("Get") && call.signature() == QLatin1String("ss");
    const bool getAll =
        call.member() == QLatin1String("GetAll") && call.signature() == QLatin1String("s");
    const bool set =
        call.member() == QLatin1String("Set") && call.signature() == QLatin1String("ssv");
    if (!get && !getAll && !set) {
        // A known member with the wrong signature is reported as wrong arguments, any other member
        // as unknown.
        return call.member() == QLatin1String("Get") || call.member() == QLatin1String("GetAll") ||
                       call.member() == QLatin1String("Set")
                   ? wrongArguments(call)
                   : failure(call, errors::kUnknownMethod,
                             QStringLiteral("%1 というメソッドはありません").arg(call.member()));
    }
    const QString interface = arguments.at(0).toString();
    // An empty interface name is taken as the object's own. GetAll for a foreign interface gets an
    // empty map, so a client that asks for everything does not fail, while Get and Set are
    // refused.
    if (own.isEmpty() || (!interface.isEmpty() && interface != own)) {
        if (getAll) {
            return call.createReply(QVariant::fromValue(QVariantMap()));
        }
        return failure(call, errors::kUnknownInterface,
                       QStringLiteral("%1 はこのオブジェクトにありません").arg(interface));
    }
    const bool knownItem =
        readable() ? (target.kind == Target::Kind::Item ? items_.info(target.item).has_value()
                                                        : target.kind != Target::Kind::StandIn)
                   : true;
    if (!knownItem) {
        return failure(call, errors::kNoSuchObject, QStringLiteral("この項目はありません"));
    }
    if (getAll) {
        return call.createReply(QVariant::fromValue(propertiesOf(target)));
    }
    const QString name = arguments.at(1).toString();
    if (set) {
        return setProperty(call, target, name, arguments.at(2).value<QDBusVariant>().variant());
    }
    const QVariantMap all = propertiesOf(target);
    const auto found = all.constFind(name);
    if (found != all.cend()) {
        return call.createReply(wrapped(*found));
    }
    // A locked item's map holds only Locked. These four names do exist, so the client is told of
    // the lock and not that the property is unknown.
    const bool itemLike = target.kind == Target::Kind::Item || target.kind == Target::Kind::StandIn;
    if (itemLike && !readable() &&
        QStringList({QStringLiteral("Attributes"), QStringLiteral("Label"),
                     QStringLiteral("Created"), QStringLiteral("Modified")})
            .contains(name)) {
        return lockedFailure(call);
    }
    return failure(call, errors::kUnknownProperty,
                   QStringLiteral("%1 という属性はありません").arg(name));
}

// Writes an item's Label or Attributes. What may not be written is refused first, then the lock
// and a missing item, and only then is the value itself looked at.
QDBusMessage ServiceTree::setProperty(const QDBusMessage& call, const Target& target,
                                      const QString& name, const QVariant& value) {
    const bool itemLike = target.kind == Target::Kind::Item || target.kind == Target::Kind::StandIn;
    const bool writable =
        itemLike && (name == QLatin1String("Label") || name == QLatin1String("Attributes"));
    if (!writable) {
        const QVariantMap all = propertiesOf(target);
        // The collection's label gets NotSupported, ahead of the general read-only answer below.
        if (target.kind == Target::Kind::Collection && name == QLatin1String("Label")) {
            return failure(call, errors::kNotSupported,
                           QStringLiteral("カギリオの保管庫の名前は変えられません"));
        }
        return all.contains(name) || itemLike
                   ? failure(call, errors::kPropertyReadOnly,
                             QStringLiteral("%1 は変えられません").arg(name))
                   : failure(call, errors::kUnknownProperty,
                             QStringLiteral("%1 という属性はありません").arg(name));
    }
    if (!readable()) {
        return lockedFailure(call);
    }
    if (target.kind == Target::Kind::StandIn) {
        return failure(call, errors::kNoSuchObject, QStringLiteral("この項目はありません"));
    }
    bool changed = false;
    if (name == QLatin1String("Label")) {
        // Compared by exact type because toString would convert: the number 5 would quietly become
        // the label 5.
        if (value.metaType() != QMetaType::fromType<QString>()) {
            return wrongArguments(call);
        }
        changed = items_.setLabel(target.item, value.toString().toStdString());
    } else {
        WireAttributes attributes;
        if (!readAttributes(value, attributes)) {
            return wrongArguments(call);
        }
        changed = items_.setAttributes(target.item, toStore(attributes));
    }
    // False from either setter means that the item is no longer there. A failed save comes as an
    // exception instead, which handleMessage turns into an error reply.
    if (!changed) {
        return failure(call, errors::kNoSuchObject, QStringLiteral("この項目はありません"));
    }
    // Queued so that the client has its reply before the signals about its own change arrive.
    later([this] { changedByClient(); });
    return call.createReply();
}

// Each branch checks the signature before it reads an argument; the helpers it calls rely on that
// and take arguments by index.
QDBusMessage ServiceTree::serviceCall(const QDBusMessage& call) {
    const QString& iface = interfaces::kService;
    const QVariantList arguments = call.arguments();
    const QString signature = call.signature();
    if (calls(call, iface, QLatin1StringView("OpenSession"))) {
        return signature == QLatin1String("sv") ? openSession(call) : wrongArguments(call);
    }
    if (calls(call, iface, QLatin1StringView("SearchItems"))) {
        return signature == QLatin1String("a{ss}") ? search(call, true) : wrongArguments(call);
    }
    if (calls(call, iface, QLatin1StringView("Unlock"))) {
        return signature == QLatin1String("ao") ? unlock(call) : wrongArguments(call);
    }
    if (calls(call, iface, QLatin1StringView("Lock"))) {
        ObjectPaths asked;
        if (signature != QLatin1String("ao") || !readPaths(arguments.at(0), asked)) {
            return wrongArguments(call);
        }
        ObjectPaths locked;
        for (const QDBusObjectPath& path : asked) {
            const Target::Kind kind = targetOf(path.path()).kind;
            if (kind == Target::Kind::Collection || kind == Target::Kind::Item) {
                locked << path;
            }
        }
        // The program is asked to lock after the reply has gone. If the book is locked already the
        // answer is the same, without a request.
        if (readable()) {
            later([this] { hooks_.lockWanted(); });
        }
        return call.createReply({pathsValue(locked), pathValue(paths::kNone)});
    }
    if (calls(call, iface, QLatin1StringView("GetSecrets"))) {
        return signature == QLatin1String("aoo") ? getSecrets(call) : wrongArguments(call);
    }
    if (calls(call, iface, QLatin1StringView("ReadAlias"))) {
        if (signature != QLatin1String("s")) {
            return wrongArguments(call);
        }
        // An alias other than default is no error: the path / says that it names no collection.
        const bool ours = arguments.at(0).toString() == QLatin1String("default");
        return call.createReply(pathValue(ours ? paths::kCollection : paths::kNone));
    }
    if (calls(call, iface, QLatin1StringView("SetAlias"))) {
        if (signature != QLatin1String("so")) {
            return wrongArguments(call);
        }
        const QString collection = arguments.at(1).value<QDBusObjectPath>().path();
        // The default alias already points at this collection, so setting it so succeeds with
        // nothing to do. The collection may be named by its own path or by the alias.
        if (arguments.at(0).toString() == QLatin1String("default") &&
            targetOf(collection).kind == Target::Kind::Collection) {
            return call.createReply();
        }
        return failure(call, errors::kNotSupported,
                       QStringLiteral("カギリオの保管庫は一つだけで、別名は default だけです"));
    }
    if (calls(call, iface, QLatin1StringView("CreateCollection"))) {
        if (signature != QLatin1String("a{sv}s")) {
            return wrongArguments(call);
        }
        // One book, one collection: asking for another gives it, never a window.
        return call.createReply({pathValue(paths::kCollection), pathValue(paths::kNone)});
    }
    return failure(call, errors::kUnknownMethod,
                   QStringLiteral("%1 というメソッドはありません").arg(call.member()));
}

QDBusMessage ServiceTree::openSession(const QDBusMessage& call) {
    const QString algorithm = call.arguments().at(0).toString();
    const QVariant input = call.arguments().at(1).value<QDBusVariant>().variant();
    // A session belongs to the connection that opened it. One without a key is a plain session, in
    // which encode and decode pass the bytes as they are.
    Session session{call.service(), std::nullopt};
    // Stays an empty string for the plain algorithm, where there is no public key to give back.
    QVariant output = QString();
    if (algorithm == kAlgorithmDh) {
        // The client's public key has to come as bytes; a plain session's input is not looked at.
        if (input.metaType() != QMetaType::fromType<QByteArray>()) {
            return wrongArguments(call);
        }
        std::optional<SessionKey::Agreed> agreed = SessionKey::agree(input.toByteArray());
        if (!agreed) {
            return failure(call, errors::kInvalidArgs,
                           QStringLiteral("鍵交換の公開鍵が正しくありません"));
        }
        output = agreed->ourPublic;
        // Our public half goes back to the client, while the agreed key stays with the session and
        // is used by encode and decode.
        session.key.emplace(std::move(agreed->key));
    } else if (algorithm != kAlgorithmPlain) {
        return failure(call, errors::kNotSupported,
                       QStringLiteral("%1 という方式には対応していません").arg(algorithm));
    }
    // Numbers only go up, so the path of a closed session is not handed to a later one.
    const std::uint64_t number = nextSession_++;
    sessions_.emplace(number, std::move(session));
    return call.createReply({wrapped(output), pathValue(sessionPath(number))});
}

// Matches as paths in the order the search gave them; empty attributes give all items. It does not
// note the paths as announced, so a caller that hands them to a client passes them through
// announced.
ObjectPaths ServiceTree::itemPaths(const store::ItemAttributes& wanted) const {
    ObjectPaths found;
    for (const store::EntryIdentity& item : items_.search(wanted)) {
        found << QDBusObjectPath(itemPath(item));
    }
    return found;
}

// Notes item paths that a client is about to be given, so that lockChanged can reach them. It
// returns its own argument: a caller that passes a temporary has to copy the result within the
// same expression.
const ObjectPaths& ServiceTree::announced(const ObjectPaths& items) const {
    for (const QDBusObjectPath& item : items) {
        if (targetOf(item.path()).kind == Target::Kind::Item) {
            announced_.insert(item.path());
        }
    }
    return items;
}

// The service's search answers with two lists, unlocked and locked, and the collection's with one.
// bothLists chooses the shape, and the search is the same.
QDBusMessage ServiceTree::search(const QDBusMessage& call, bool bothLists) {
    WireAttributes attributes;
    if (!readAttributes(call.arguments().at(0), attributes)) {
        return wrongArguments(call);
    }
    store::ItemAttributes wanted = toStore(attributes);
    if (readable()) {
        // One book is open or locked as a whole, so the locked list is empty whenever there are
        // matches to give.
        const ObjectPaths found = announced(itemPaths(wanted));
        return bothLists ? call.createReply({pathsValue(found), pathsValue({})})
                         : call.createReply(pathsValue(found));
    }
    // Whether anything matches is the book's to tell: a locked search gets a stand-in either
    // way, which an unlock turns into what matches then.
    const std::uint64_t number = nextStandIn_++;
    standIns_.emplace(number, StandIn{std::move(wanted), std::nullopt});
    if (standIns_.size() > kStandInsKept) {
        standIns_.erase(standIns_.begin());
    }
    const ObjectPaths standIn{QDBusObjectPath(standInPath(number))};
    return bothLists ? call.createReply({pathsValue({}), pathsValue(standIn)})
                     : call.createReply(pathsValue(standIn));
}

// Works out which of the asked objects are now open and under which paths. It searches the book,
// so both callers make sure first that it is readable.
ObjectPaths ServiceTree::unlocked(const ObjectPaths& objects) {
    ObjectPaths result;
    std::set<QString> given;
    const auto add = [&](const QDBusObjectPath& path) {
        if (given.insert(path.path()).second) {
            result << path;
        }
    };
    for (const QDBusObjectPath& path : objects) {
        const Target target = targetOf(path.path());
        switch (target.kind) {
            case Target::Kind::Collection:
                add(path);
                break;
            case Target::Kind::Item:
                // An item that was deleted in the meantime is left out without an error.
                if (items_.info(target.item)) {
                    add(path);
                }
                break;
            case Target::Kind::StandIn: {
                const auto standIn = standIns_.find(target.number);
                if (standIn == standIns_.end()) {
                    break;
                }
                // The stand-in itself, now its first match: a client that made a proxy of it
                // (libsecret 0.20 does, before it unlocks) marks that proxy unlocked and loads
                // its secret. Then every other match by its own path.
                const std::vector<store::EntryIdentity> matches =
                    items_.search(standIn->second.wanted);
                // Tied at the first unlock and not moved afterwards: a proxy that has loaded one
                // item's label and secret is not to turn into another when the search order
                // changes.
                if (!standIn->second.told && !matches.empty()) {
                    standIn->second.told = matches.front();
                }
                if (!standIn->second.told || !items_.info(*standIn->second.told)) {
                    break;
                }
                add(path);
                // Before the unlock's answer: the proxy's cache holds the item's own label and
                // attributes by the time the client reads them.
                itemPropertiesChanged(path.path(),
                                      {QStringLiteral("Locked"), QStringLiteral("Label"),
                                       QStringLiteral("Attributes"), QStringLiteral("Created"),
                                       QStringLiteral("Modified")});
                for (const store::EntryIdentity& match : matches) {
                    if (match != *standIn->second.told) {
                        add(QDBusObjectPath(itemPath(match)));
                    }
                }
                break;
            }
            default:
                break;
        }
    }
    announced(result);
    return result;
}

QDBusMessage ServiceTree::unlock(const QDBusMessage& call) {
    ObjectPaths asked;
    if (!readPaths(call.arguments().at(0), asked)) {
        return wrongArguments(call);
    }
    // Decided by the form of the paths, so a locked book does not show whether an item exists.
    const bool anyOurs = std::any_of(asked.cbegin(), asked.cend(), [](const QDBusObjectPath& path) {
        const Target::Kind kind = targetOf(path.path()).kind;
        return kind == Target::Kind::Collection || kind == Target::Kind::Item ||
               kind == Target::Kind::StandIn;
    });
    // With the book open the answer is immediate. If nothing asked for is ours a login would not
    // help, so the client gets an empty list and no prompt.
    if (readable() || !anyOurs) {
        return call.createReply(
            {pathsValue(readable() ? unlocked(asked) : ObjectPaths()), pathValue(paths::kNone)});
    }
    // The prompt is only recorded here. No window comes up until the client calls Prompt on the
    // path it is given.
    const std::uint64_t number = newPrompt(Prompt{call.service(), false, asked, std::nullopt});
    return call.createReply({pathsValue({}), pathValue(promptPath(number))});
}

// Null both for an unknown session and for one that another connection opened, so a caller cannot
// tell the two apart. The pointer goes into sessions_ and holds only while that session stays
// there.
const ServiceTree::Session* ServiceTree::sessionFor(const QDBusObjectPath& path,
                                                    const QString& caller) const {
    const Target target = targetOf(path.path());
    if (target.kind != Target::Kind::Session) {
        return nullptr;
    }
    const auto found = sessions_.find(target.number);
    return found != sessions_.end() && found->second.owner == caller ? &found->second : nullptr;
}

// Packs a secret for the wire in the way the session agreed on. Empty means that sealing failed,
// and the caller then reports an error instead of sending anything.
std::optional<WireSecret> ServiceTree::encode(const Session& session, const QDBusObjectPath& path,
                                              const store::ItemSecret& secret) {
    WireSecret wire{path, {}, {}, QString::fromStdString(secret.contentType)};
    if (!session.key) {
        wire.value = QByteArray(secret.bytes.data(), static_cast<qsizetype>(secret.bytes.size()));
        // Not a second copy: the two QByteArrays share the bytes, and handleMessage wipes them
        // through this one after the reply has been sent.
        toWipe_.push_back(wire.value);
        return wire;
    }
    std::optional<SessionKey::Sealed> sealed = session.key->seal(secret.bytes);
    if (!sealed) {
        return std::nullopt;
    }
    // The initialisation vector travels as the parameters and has to arrive with the value, or the
    // client cannot decrypt it.
    wire.parameters = sealed->iv;
    wire.value = sealed->cipher;
    return wire;
}

std::optional<store::ItemSecret> ServiceTree::decode(const Session& session,
                                                     const WireSecret& secret) {
    store::ItemSecret item;
    item.contentType = secret.contentType.toStdString();
    // A plain session has no use for parameters, so whatever the client put there is ignored.
    if (!session.key) {
        item.bytes = store::WipingString(std::string_view(
            secret.value.constData(), static_cast<std::size_t>(secret.value.size())));
        return item;
    }
    std::optional<store::WipingString> plain = session.key->open(secret.parameters, secret.value);
    // The key did not open the value, for instance because it was sealed for another session.
    // Nothing of it is stored.
    if (!plain) {
        return std::nullopt;
    }
    item.bytes = std::move(*plain);
    return item;
}

// Finds the session and decodes in one go for CreateItem and SetSecret. refusal is filled exactly
// when the result is empty, and the caller returns it as the reply.
std::optional<store::ItemSecret> ServiceTree::secretFrom(const QDBusMessage& call,
                                                         const WireSecret& wire,
                                                         QDBusMessage& refusal) const {
    const Session* session = sessionFor(wire.session, call.service());
    if (session == nullptr) {
        refusal = failure(call, errors::kNoSession, QStringLiteral("そのセッションはありません"));
        return std::nullopt;
    }
    std::optional<store::ItemSecret> secret = decode(*session, wire);
    if (!secret) {
        refusal = failure(call, errors::kInvalidArgs, QStringLiteral("秘密を復号できませんでした"));
    }
    return secret;
}

// Answers with the secrets that can be found; a lock, a bad session or a failed encryption fails
// the call as a whole.
QDBusMessage ServiceTree::getSecrets(const QDBusMessage& call) {
    ObjectPaths asked;
    if (!readPaths(call.arguments().at(0), asked)) {
        return wrongArguments(call);
    }
    if (!readable()) {
        return lockedFailure(call);
    }
    const QDBusObjectPath sessionPath = call.arguments().at(1).value<QDBusObjectPath>();
    const Session* session = sessionFor(sessionPath, call.service());
    if (session == nullptr) {
        return failure(call, errors::kNoSession, QStringLiteral("そのセッションはありません"));
    }
    WireSecrets secrets;
    for (const QDBusObjectPath& path : asked) {
        const Target target = resolved(targetOf(path.path()));
        if (target.kind != Target::Kind::Item) {
            // Paths that are not items, or whose item is gone, are left out of the map, so one
            // deleted item does not cost the client the others.
            continue;
        }
        const std::optional<store::ItemSecret> secret = items_.secret(target.item);
        if (!secret) {
            continue;
        }
        std::optional<WireSecret> wire = encode(*session, sessionPath, *secret);
        if (!wire) {
            return failure(call, errors::kFailed, QStringLiteral("秘密を暗号化できませんでした"));
        }
        secrets.insert(path, std::move(*wire));
    }
    return call.createReply(QVariant::fromValue(secrets));
}

// Reached by the collection's own path and by the default alias alike.
QDBusMessage ServiceTree::collectionCall(const QDBusMessage& call) {
    const QString& iface = interfaces::kCollection;
    if (calls(call, iface, QLatin1StringView("SearchItems"))) {
        return call.signature() == QLatin1String("a{ss}") ? search(call, false)
                                                          : wrongArguments(call);
    }
    if (calls(call, iface, QLatin1StringView("CreateItem"))) {
        return call.signature() == QLatin1String("a{sv}(oayays)b") ? createItem(call)
                                                                   : wrongArguments(call);
    }
    if (calls(call, iface, QLatin1StringView("Delete"))) {
        return failure(call, errors::kNotSupported, QStringLiteral("カギリオの保管庫は消せません"));
    }
    return failure(call, errors::kUnknownMethod,
                   QStringLiteral("%1 というメソッドはありません").arg(call.member()));
}

// The step shared by an immediate CreateItem and one that waited for a login. If the save throws,
// neither the announcement nor the signals below happen.
QString ServiceTree::created(PendingItem item) {
    const store::EntryIdentity identity =
        items_.create(item.label, item.attributes, std::move(item.secret), item.replace);
    const QString path = itemPath(identity);
    announced_.insert(path);
    // Run by handleMessage after the reply, or by complete after the Completed signal, so the
    // client knows its new path before ItemCreated arrives.
    later([this] { changedByClient(); });
    return path;
}

// Checks and decodes everything before it looks at the lock, so a waiting prompt holds an item
// that is ready to be saved.
QDBusMessage ServiceTree::createItem(const QDBusMessage& call) {
    const QVariantList arguments = call.arguments();
    QVariantMap properties;
    WireSecret wire;
    if (!readProperties(arguments.at(0), properties) || !readSecret(arguments.at(1), wire)) {
        return wrongArguments(call);
    }
    PendingItem item;
    item.replace = arguments.at(2).toBool();
    const QVariant label = properties.value(kLabelProperty);
    // A missing label is allowed and stays empty; one of another type is refused and not
    // converted.
    if (label.isValid()) {
        if (label.metaType() != QMetaType::fromType<QString>()) {
            return wrongArguments(call);
        }
        item.label = label.toString().toStdString();
    }
    const QVariant attributes = properties.value(kAttributesProperty);
    if (attributes.isValid()) {
        WireAttributes map;
        if (!readAttributes(attributes, map)) {
            return wrongArguments(call);
        }
        item.attributes = toStore(map);
    }
    QDBusMessage refusal;
    // Decoded now even if the book is locked: the session with its key may be closed by the time
    // the user logs in.
    std::optional<store::ItemSecret> secret = secretFrom(call, wire, refusal);
    if (!secret) {
        return refusal;
    }
    item.secret = std::move(*secret);
    if (!readable()) {
        // Kept until the user logs in (or leaves the login window): what the client stores is
        // never refused for the lock.
        const std::uint64_t number = newPrompt(Prompt{call.service(), false, {}, std::move(item)});
        return call.createReply({pathValue(paths::kNone), pathValue(promptPath(number))});
    }
    // Exactly one of the two paths is real: the item with / as the prompt, or, in the branch
    // above, / with a prompt.
    return call.createReply({pathValue(created(std::move(item))), pathValue(paths::kNone)});
}

// Checks in a fixed order: method, signature, lock, and then whether the item exists. A client of
// a locked book so hears of the lock and nothing about the item.
QDBusMessage ServiceTree::itemCall(const QDBusMessage& call, const store::EntryIdentity& item) {
    const QString& iface = interfaces::kItem;
    const bool del = calls(call, iface, QLatin1StringView("Delete"));
    const bool getSecret = calls(call, iface, QLatin1StringView("GetSecret"));
    const bool setSecret = calls(call, iface, QLatin1StringView("SetSecret"));
    if (!del && !getSecret && !setSecret) {
        return failure(call, errors::kUnknownMethod,
                       QStringLiteral("%1 というメソッドはありません").arg(call.member()));
    }
    const QString signature = call.signature();
    if ((del && !signature.isEmpty()) || (getSecret && signature != QLatin1String("o")) ||
        (setSecret && signature != QLatin1String("(oayays)"))) {
        return wrongArguments(call);
    }
    if (!readable()) {
        return lockedFailure(call);
    }
    // Made up front because deleting, reading and writing can each find the item gone.
    const QDBusMessage missing =
        failure(call, errors::kNoSuchObject, QStringLiteral("この項目はありません"));
    if (del) {
        if (!items_.remove(item)) {
            return missing;
        }
        later([this] { changedByClient(); });
        return call.createReply(pathValue(paths::kNone));
    }
    if (getSecret) {
        const QDBusObjectPath sessionPath = call.arguments().at(0).value<QDBusObjectPath>();
        // The session is checked before the secret is fetched, so that no secret is read for a
        // caller who has no session to receive it.
        const Session* session = sessionFor(sessionPath, call.service());
        if (session == nullptr) {
            return failure(call, errors::kNoSession, QStringLiteral("そのセッションはありません"));
        }
        const std::optional<store::ItemSecret> secret = items_.secret(item);
        if (!secret) {
            return missing;
        }
        const std::optional<WireSecret> wire = encode(*session, sessionPath, *secret);
        if (!wire) {
            return failure(call, errors::kFailed, QStringLiteral("秘密を暗号化できませんでした"));
        }
        return call.createReply(QVariant::fromValue(*wire));
    }
    WireSecret wire;
    if (!readSecret(call.arguments().at(0), wire)) {
        return wrongArguments(call);
    }
    QDBusMessage refusal;
    std::optional<store::ItemSecret> secret = secretFrom(call, wire, refusal);
    if (!secret) {
        return refusal;
    }
    // The new secret replaces the old one, content type included. False means that no such item
    // exists.
    if (!items_.setSecret(item, std::move(*secret))) {
        return missing;
    }
    later([this] { changedByClient(); });
    return call.createReply();
}

QDBusMessage ServiceTree::sessionCall(const QDBusMessage& call, std::uint64_t number) {
    if (!calls(call, interfaces::kSession, QLatin1StringView("Close"))) {
        return failure(call, errors::kUnknownMethod,
                       QStringLiteral("%1 というメソッドはありません").arg(call.member()));
    }
    const auto found = sessions_.find(number);
    // Another connection's session is answered like one that does not exist, and stays open.
    if (found == sessions_.end() || found->second.owner != call.service()) {
        return failure(call, errors::kNoSession, QStringLiteral("そのセッションはありません"));
    }
    // The key goes with the session; a later call that names this path gets NoSession.
    sessions_.erase(found);
    return call.createReply();
}

// Both calls answer at once with an empty reply. How the prompt ended comes later in its Completed
// signal.
QDBusMessage ServiceTree::promptCall(const QDBusMessage& call, std::uint64_t number) {
    const bool prompt = calls(call, interfaces::kPrompt, QLatin1StringView("Prompt"));
    const bool dismiss = calls(call, interfaces::kPrompt, QLatin1StringView("Dismiss"));
    if (!prompt && !dismiss) {
        return failure(call, errors::kUnknownMethod,
                       QStringLiteral("%1 というメソッドはありません").arg(call.member()));
    }
    if ((prompt && call.signature() != QLatin1String("s")) ||
        (dismiss && !call.signature().isEmpty())) {
        return wrongArguments(call);
    }
    const auto found = prompts_.find(number);
    // Only the client a prompt was made for hears its Completed: nobody else prompts or
    // dismisses it.
    if (found == prompts_.end() || found->second.owner != call.service()) {
        return failure(call, errors::kNoSuchObject, QStringLiteral("この確認はもうありません"));
    }
    if (dismiss) {
        // The step keeps the number and not the iterator, since the prompt may be gone by the time
        // it runs; complete ignores a number it does not find.
        later([this, number] { complete(number, true); });
    } else if (readable()) {
        // The book was opened between the request and this call, so there is nothing to ask the
        // user.
        later([this, number] { complete(number, false); });
    } else {
        // The one window the service ever shows is the login window, and the program brings
        // it: the window id a client names is not ours to parent anything to.
        found->second.prompted = true;
        // From here the prompt waits for bookOpened or unlockRefused. A second Prompt call before
        // that asks for the window again and changes nothing else.
        later([this] { hooks_.unlockWanted(); });
    }
    return call.createReply();
}

// Numbers are not used twice, so a late call on a finished prompt cannot reach a newer one.
std::uint64_t ServiceTree::newPrompt(Prompt prompt) {
    const std::uint64_t number = nextPrompt_++;
    prompts_.emplace(number, std::move(prompt));
    return number;
}

// Ends a prompt once: does the work that waited on it, then sends Completed to its owner. Without
// a readable book it counts as dismissed, whatever the caller passed.
void ServiceTree::complete(std::uint64_t number, bool dismissed) {
    const auto found = prompts_.find(number);
    if (found == prompts_.end()) {
        return;
    }
    // Taken out of the map before any work is done, so nothing that runs meanwhile can complete
    // the same prompt again.
    Prompt prompt = std::move(found->second);
    prompts_.erase(found);
    QVariant result;
    // The kind of prompt decides the type of the result: one path for a creation, with / if
    // nothing was stored, and a list for an unlock, empty if dismissed.
    if (prompt.create) {
        QString item = paths::kNone;
        if (!dismissed && readable()) {
            try {
                item = created(std::move(*prompt.create));
            } catch (const std::exception&) {
                // The save failed and the book is as it was: the client hears that nothing
                // was stored.
                dismissed = true;
            }
        } else {
            dismissed = true;
        }
        result = pathValue(item);
    } else {
        dismissed = dismissed || !readable();
        result = pathsValue(dismissed ? ObjectPaths() : unlocked(prompt.unlock));
    }
    // Sent to the owner alone, unlike the other signals, which go to everyone who listens.
    QDBusMessage completed = QDBusMessage::createTargetedSignal(
        prompt.owner, promptPath(number), interfaces::kPrompt, QStringLiteral("Completed"));
    completed << dismissed << wrapped(result);
    bus_.send(completed);
    std::vector<std::function<void()>> steps;
    // complete is also called outside handleMessage, after a login for example, so it has to run
    // what created queued by itself. Swapping first keeps a step from being run twice.
    steps.swap(afterReply_);
    for (const std::function<void()>& step : steps) {
        step();
    }
}

// Ends the prompts whose client has called Prompt. The others stay: their clients have not asked
// for a window yet and still expect to.
void ServiceTree::completePrompted(bool dismissed) {
    // Numbers are collected first because complete erases from prompts_, which would break the
    // walk over it.
    std::vector<std::uint64_t> waiting;
    for (const auto& [number, prompt] : prompts_) {
        if (prompt.prompted) {
            waiting.push_back(number);
        }
    }
    for (const std::uint64_t number : waiting) {
        complete(number, dismissed);
    }
}

void ServiceTree::bookOpened() {
    lockTold_ = false;
    // Proxies hear that they are open, and what changed while locked (the login read another
    // machine's save), before their unlock's prompt completes.
    lockChanged();
    // True because lockChanged has just sent the full list of items, so collectionChanged need not
    // send it again.
    tellChanges(true);
    completePrompted(false);
}

void ServiceTree::bookChanged() {
    // A locked book shows no items; comparing now would report every one of them as deleted. The
    // next bookOpened catches up on what changed.
    if (readable()) {
        tellChanges(false);
    }
}

void ServiceTree::changedByClient() {
    // A save merges what another machine saved first: that is told with the client's change.
    tellChanges(false);
    // Tells the program as well, whose own lists show the same items.
    hooks_.itemsChanged();
}

// Takes a picture of every item's change time and change mark. Two pictures compared show what was
// created, deleted or changed in between, whoever did it.
ServiceTree::Stamps ServiceTree::stampsNow() const {
    std::vector<store::EntryIdentity> items = items_.search({});
    // binary_search below needs the sorted order. The walk also visits entries that the search
    // does not count as items, and these are left out.
    std::sort(items.begin(), items.end());
    Stamps stamps;
    book_.visitHiddenFields(
        [&](store::EntryId, const store::EntryHistory& history, const store::HiddenFields&) {
            if (std::binary_search(items.begin(), items.end(), history.identity)) {
                // The hint only speeds things up when entries come in ascending order; in any
                // other order the result is the same.
                stamps.emplace_hint(stamps.end(), history.identity,
                                    std::pair{history.changed, history.changeMark});
            }
        });
    return stamps;
}

// Compares the last picture with the present one and sends a signal for each difference. itemsTold
// says that the caller has already sent the collection's item list.
void ServiceTree::tellChanges(bool itemsTold) {
    Stamps now = stampsNow();
    if (!told_) {
        // Nothing was ever told: no client knows an item to hear of.
        told_ = std::move(now);
        return;
    }
    std::vector<store::EntryIdentity> createdItems;
    std::vector<store::EntryIdentity> deletedItems;
    std::vector<store::EntryIdentity> changedItems;
    auto before = told_->cbegin();
    auto after = now.cbegin();
    // Both maps are in identity order, so one pass is enough. With A, B, C before and B, C, D now,
    // A is deleted, D is created, and B and C are compared by their stamps.
    while (before != told_->cend() || after != now.cend()) {
        // An identity that comes first in the old picture has no partner in the new one. The
        // mirrored case below is a new item.
        if (after == now.cend() || (before != told_->cend() && before->first < after->first)) {
            deletedItems.push_back((before++)->first);
        } else if (before == told_->cend() || after->first < before->first) {
            createdItems.push_back((after++)->first);
        } else {
            if (before->second != after->second) {
                changedItems.push_back(after->first);
            }
            ++before;
            ++after;
        }
    }
    // Replaced before any signal goes out, so a later comparison does not report the same changes
    // again.
    told_ = std::move(now);
    for (const store::EntryIdentity& item : changedItems) {
        const QStringList names{QStringLiteral("Label"), QStringLiteral("Attributes"),
                                QStringLiteral("Modified")};
        itemPropertiesChanged(itemPath(item), names);
        for (const QString& standIn : standInsFor(item)) {
            itemPropertiesChanged(standIn, names);
        }
        itemSignal("ItemChanged", itemPath(item));
    }
    for (const store::EntryIdentity& item : deletedItems) {
        // No longer worth telling of a lock, since the path names nothing now.
        announced_.erase(itemPath(item));
        itemSignal("ItemDeleted", itemPath(item));
    }
    for (const store::EntryIdentity& item : createdItems) {
        announced_.insert(itemPath(item));
        itemSignal("ItemCreated", itemPath(item));
    }
    // A changed item leaves the list of paths as it was, so Items is sent only when one came or
    // went.
    if (!itemsTold && (!createdItems.empty() || !deletedItems.empty())) {
        collectionChanged();
    }
}

QStringList ServiceTree::standInsFor(const store::EntryIdentity& item) const {
    QStringList found;
    for (const auto& [number, standIn] : standIns_) {
        if (standIn.told == item) {
            found << standInPath(number);
        }
    }
    return found;
}

void ServiceTree::bookLocked() {
    // From here on every read is refused, whatever the book still holds until it forgets.
    lockTold_ = true;
    // Sent after the flag is set, so that the signals carry the locked state and an empty item
    // list.
    lockChanged();
}

void ServiceTree::lockChanged() {
    const bool locked = !readable();
    // With their values, never as invalidated: libsecret's proxies drop an invalidated
    // property from their cache and then read it as missing.
    signal(paths::kCollection, interfaces::kProperties, QStringLiteral("PropertiesChanged"),
           {interfaces::kCollection,
            QVariant::fromValue(QVariantMap{
                {QStringLiteral("Locked"), locked},
                {QStringLiteral("Items"), pathsValue(locked ? ObjectPaths() : itemPaths({}))}}),
            QStringList()});
    const QVariantMap lockedValue{{QStringLiteral("Locked"), locked}};
    // Has no step in its head because erase already returns the next entry; stepping again would
    // skip one.
    for (auto item = announced_.begin(); item != announced_.end();) {
        // An item that vanished while the book was locked gets no unlocked signal; tellChanges
        // reports the deletion. While locking, nothing can be looked up, so every announced path
        // is told.
        if (!locked && !items_.info(targetOf(*item).item)) {
            item = announced_.erase(item);
            continue;
        }
        signal(*item, interfaces::kProperties, QStringLiteral("PropertiesChanged"),
               {interfaces::kItem, QVariant::fromValue(lockedValue), QStringList()});
        ++item;
    }
    for (const auto& [number, standIn] : standIns_) {
        if (standIn.told) {
            signal(standInPath(number), interfaces::kProperties,
                   QStringLiteral("PropertiesChanged"),
                   {interfaces::kItem, QVariant::fromValue(lockedValue), QStringList()});
        }
    }
    signal(paths::kService, interfaces::kService, QStringLiteral("CollectionChanged"),
           {pathValue(paths::kCollection)});
}

void ServiceTree::unlockRefused() {
    // Only prompts already shown to the user end here; a client that has not called Prompt yet can
    // still do so later.
    completePrompted(true);
}

void ServiceTree::closeAll() {
    // Starts from the front each time because complete removes the prompt it ends. Dismissed
    // prompts create nothing, so the loop runs out, and each owner still hears an answer.
    while (!prompts_.empty()) {
        complete(prompts_.begin()->first, true);
    }
    // Cleared after the prompts. The session keys go with the sessions, and a path a client still
    // holds then finds nothing.
    sessions_.clear();
    standIns_.clear();
}

bool ServiceTree::promptsWaiting() const {
    // Counts prompts that wait for the user, not those merely created, so a client that never
    // calls Prompt does not make the program think someone is waiting.
    return std::any_of(prompts_.cbegin(), prompts_.cend(),
                       [](const auto& prompt) { return prompt.second.prompted; });
}

void ServiceTree::forgetCaller(const QString& name) {
    callers_.forget(name);
    std::erase_if(sessions_, [&](const auto& session) { return session.second.owner == name; });
    // Nobody is left to hear these prompts complete.
    std::erase_if(prompts_, [&](const auto& prompt) { return prompt.second.owner == name; });
    // Undoes what handleMessage added for this name, so the watcher's list does not grow with
    // every client that ever called.
    owners_.removeWatchedService(name);
}

// Broadcasts without a destination, so every listener on the bus that subscribed gets it.
void ServiceTree::signal(const QString& path, const QString& interface, const QString& name,
                         const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(arguments);
    bus_.send(message);
}

void ServiceTree::itemPropertiesChanged(const QString& item, const QStringList& names) {
    const QVariantMap all = propertiesOf(resolved(targetOf(item)));
    QVariantMap changed;
    for (const QString& name : names) {
        // A name without a value is left out and not sent as empty, so a client keeps what it had
        // for it.
        if (all.contains(name)) {
            changed.insert(name, all.value(name));
        }
    }
    signal(item, interfaces::kProperties, QStringLiteral("PropertiesChanged"),
           {interfaces::kItem, QVariant::fromValue(changed), QStringList()});
}

// Item signals leave from the collection's path and carry the item as argument, because a client
// cannot listen on the path of an item it does not know yet.
void ServiceTree::itemSignal(const char* name, const QString& item) {
    signal(paths::kCollection, interfaces::kCollection, QString::fromLatin1(name),
           {pathValue(item)});
}

// Sends the whole list as a value, for the same reason as in lockChanged, so that a proxy's cached
// Items stays usable.
void ServiceTree::collectionChanged() {
    const QVariantMap items{
        {QStringLiteral("Items"), pathsValue(readable() ? itemPaths({}) : ObjectPaths())}};
    signal(paths::kCollection, interfaces::kProperties, QStringLiteral("PropertiesChanged"),
           {interfaces::kCollection, QVariant::fromValue(items), QStringList()});
}

}  // namespace kagirio::secretservice
