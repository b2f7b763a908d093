// The service's objects as a client on the bus sees them: items made, replaced, read and
// changed; the one collection by its path and by the default alias; what a locked book
// answers, and the prompts that wait for the login; the bus name held by another program.
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QSignalSpy>

#include "ServiceFixture.h"
#include "SignalLog.h"

namespace kagirio::secretservice::testing {
namespace {

using kagirio::testing::SignalLog;

// Wraps the strings as ObjectPaths, so the argument goes over the bus as a list of object paths
// and not of strings. The function shares its name with the scope of paths::kCollection; before ::
// C++ lookup passes over functions, so both can be used side by side.
QVariant paths(const QStringList& list) {
    ObjectPaths objects;
    for (const QString& path : list) {
        objects << QDBusObjectPath(path);
    }
    return QVariant::fromValue(objects);
}

// The way back from paths(). A value that does not read as a list of object paths fails the test
// here but does not stop it, so the caller's own comparison still runs and reports too.
QStringList pathsOf(const QVariant& value) {
    ObjectPaths objects;
    EXPECT_TRUE(readPaths(value, objects));
    QStringList list;
    for (const QDBusObjectPath& path : objects) {
        list << path.path();
    }
    return list;
}

// CreateItem takes its properties under their full interface names. The attributes are wrapped as
// their own type inside the map, so that they travel as a map of strings within the variant.
QVariant itemProperties(const QString& label, const WireAttributes& attributes) {
    return QVariant::fromValue(
        QVariantMap{{QStringLiteral("org.freedesktop.Secret.Item.Label"), label},
                    {QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
                     QVariant::fromValue(attributes)}});
}

// The second field stays empty because a plain session encrypts nothing and so has no parameters
// to send; the bytes go as they are.
QVariant plainSecret(const QString& session, const QByteArray& bytes) {
    return QVariant::fromValue(
        WireSecret{QDBusObjectPath(session), {}, bytes, QStringLiteral("text/plain")});
}

// Gives each test a started service and one open plain session. The helpers speak over the bus as
// a client does, while the tests reach past the bus to service and book for what the program
// itself would do. The helpers check with EXPECT, so a failed call is recorded and the test goes
// on with an empty value.
class ServiceTest : public ServiceFixture {
  protected:
    // The order matters: the base makes the service but leaves it unstarted, which ServiceNameTest
    // relies on, and a session can be opened only once the service answers on the bus.
    void SetUp() override {
        ServiceFixture::SetUp();
        start();
        session = openPlainSession();
    }

    // Returns the raw reply, since its meaning depends on the lock: with the book open the first
    // argument is the item's path and the second is kNone; while it is locked the first is kNone
    // and the second is a prompt's path.
    QDBusMessage createItem(const QString& label, const WireAttributes& attributes,
                            const QByteArray& secret, bool replace) {
        return call(paths::kCollection, kCollectionInterface, QStringLiteral("CreateItem"),
                    {itemProperties(label, attributes), plainSecret(session, secret), replace});
    }
    // For an open book only: it expects the item to be made at once, with no prompt. While the
    // book is locked use createItem() and follow its prompt.
    QString created(const QString& label, const WireAttributes& attributes,
                    const QByteArray& secret, bool replace = false) {
        const QDBusMessage reply = createItem(label, attributes, secret, replace);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorName().toStdString();
        // value(i) gives an empty variant where an argument is missing, so an error reply, which
        // lacks the second argument, fails this check instead of reading past the end of the list.
        EXPECT_EQ(reply.arguments().value(1).value<QDBusObjectPath>().path(), paths::kNone);
        return reply.arguments().value(0).value<QDBusObjectPath>().path();
    }
    // Reads through the session opened in SetUp, so it works only while client is still the
    // connection that opened it. The returned secret must name that same session, as a client
    // needs it to know how the value is encoded.
    QByteArray secretOf(const QString& item) {
        const QDBusMessage reply = call(item, kItemInterface, QStringLiteral("GetSecret"),
                                        {QVariant::fromValue(QDBusObjectPath(session))});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorName().toStdString();
        WireSecret wire;
        EXPECT_TRUE(readSecret(reply.arguments().value(0), wire));
        EXPECT_EQ(wire.session.path(), session);
        return wire.value;
    }
    // The items the service finds for these attributes, unlocked and locked.
    std::pair<QStringList, QStringList> search(const WireAttributes& attributes) {
        const QDBusMessage reply =
            call(paths::kService, kServiceInterface, QStringLiteral("SearchItems"),
                 {QVariant::fromValue(attributes)});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorName().toStdString();
        return {pathsOf(reply.arguments().value(0)), pathsOf(reply.arguments().value(1))};
    }
    // Unlock's prompt for these objects, while the book is locked.
    QString unlockPrompt(const QStringList& objects) {
        // Only for a locked book: nothing may come back as already unlocked, and the path returned
        // is that of a prompt which has not been started yet.
        const QDBusMessage reply =
            call(paths::kService, kServiceInterface, QStringLiteral("Unlock"), {paths(objects)});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorName().toStdString();
        EXPECT_EQ(pathsOf(reply.arguments().value(0)), QStringList());
        return reply.arguments().value(1).value<QDBusObjectPath>().path();
    }
    // The reply says only that the prompt was started. Its outcome comes later as a Completed
    // signal, so a test makes its SignalLog for the path before calling this, or the signal could
    // be missed.
    void prompt(const QString& path) {
        const QDBusMessage reply =
            call(path, kPromptInterface, QStringLiteral("Prompt"), {QString()});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorName().toStdString();
    }
    // The item's secret is refused as locked, asked of the item and of the service.
    void expectSecretsLocked(const QString& item, const QString& session) {
        // Both ways to a secret are asked, because an item's GetSecret and the service's
        // GetSecrets are separate calls and each has to refuse for itself.
        EXPECT_EQ(call(item, kItemInterface, QStringLiteral("GetSecret"),
                       {QVariant::fromValue(QDBusObjectPath(session))})
                      .errorName(),
                  "org.freedesktop.Secret.Error.IsLocked");
        EXPECT_EQ(call(paths::kService, kServiceInterface, QStringLiteral("GetSecrets"),
                       {paths({item}), QVariant::fromValue(QDBusObjectPath(session))})
                      .errorName(),
                  "org.freedesktop.Secret.Error.IsLocked");
    }
    // The prompt's one Completed: whether it was dismissed, and its result.
    std::pair<bool, QVariant> completed(SignalLog& log) {
        // The wait runs the event loop, without which the signal would not be delivered. On a
        // timeout the failure is recorded here and the guard below returns false with an invalid
        // variant, so first() is not called on an empty list.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !log.received.isEmpty(); }, kDeadline));
        if (log.received.isEmpty()) {
            return {};
        }
        const QDBusMessage signal = log.received.first();
        // The result is a variant inside the signal and is unwrapped once here. What it holds
        // depends on the call that gave the prompt: a list of paths for Unlock, a single path for
        // CreateItem.
        return {signal.arguments().value(0).toBool(),
                signal.arguments().value(1).value<QDBusVariant>().variant()};
    }

    // The path of the session opened in SetUp. It belongs to the connection that client was at
    // that time and outlasts locking: tests lock, log in again and go on using it.
    QString session;
};

// Shared by most tests as the attributes of a typical item. The user is not ASCII, so storing,
// searching and comparing must all keep UTF-8 intact.
const WireAttributes kGitAttributes{{QStringLiteral("protocol"), QStringLiteral("https")},
                                    {QStringLiteral("server"), QStringLiteral("example.org")},
                                    {QStringLiteral("user"), QStringLiteral("太郎")}};

// Follows one item from making through replacing to deleting, with a second item of the same
// attributes beside it to show that the two stay apart.
TEST_F(ServiceTest, CreateItemStoresTheExactSecretAndReplaceChangesTheItemWithTheseAttributes) {
    // Listens before the item is made; a log made afterwards could miss the signal.
    SignalLog createdLog(client, paths::kCollection, kCollectionInterface,
                         QStringLiteral("ItemCreated"));
    QSignalSpy changed(service.get(), &SecretService::itemsChanged);
    // Six bytes of UTF-8, a line feed, a zero byte and 0xff, which is not valid UTF-8: nine in
    // all. The length must be given, since without it the array would end before the zero byte
    // with seven. A secret treated as text anywhere on its way would come back changed.
    const QByteArray first = QByteArray("\xe7\xa7\x98\xe5\xaf\x86\n\x00\xff", 9);
    const QString item =
        created(QStringLiteral("Git: https://example.org/"), kGitAttributes, first);
    EXPECT_TRUE(item.startsWith(paths::kCollection + u'/'));
    EXPECT_EQ(secretOf(item), first);
    // ASSERT and not EXPECT, because the next line takes the first signal and must not run on an
    // empty log.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !createdLog.received.isEmpty(); }, kDeadline));
    EXPECT_EQ(createdLog.received.first().arguments().value(0).value<QDBusObjectPath>().path(),
              item);
    // One item made means one itemsChanged; reading the secret back has not added another.
    EXPECT_EQ(changed.count(), 1);

    // With replace set and the same attributes the existing item keeps its path and takes the new
    // secret and label. Without it, as for "third" below, a second item is made although the
    // attributes are equal, so duplicates are allowed.
    EXPECT_EQ(created(QStringLiteral("again"), kGitAttributes, "second", true), item);
    EXPECT_EQ(secretOf(item), "second");
    EXPECT_EQ(property(item, kItemInterface, QStringLiteral("Label")).toString(), "again");
    const QString another = created(QStringLiteral("again"), kGitAttributes, "third", false);
    EXPECT_NE(another, item);
    EXPECT_EQ(pathsOf(property(paths::kCollection, kCollectionInterface, QStringLiteral("Items"))),
              QStringList({item, another}));
    EXPECT_EQ(search(kGitAttributes), std::make_pair(QStringList({item, another}), QStringList()));
    // The attribute's name exists on both items but its value differs, so neither matches.
    EXPECT_EQ(search({{QStringLiteral("user"), QStringLiteral("花子")}}),
              std::make_pair(QStringList(), QStringList()));

    // With the book open the deletion needs no prompt, hence kNone. Afterwards the other item with
    // the same attributes is still found, and the deleted path answers as an object that does not
    // exist.
    const QDBusMessage deleted = call(item, kItemInterface, QStringLiteral("Delete"));
    EXPECT_EQ(deleted.arguments().value(0).value<QDBusObjectPath>().path(), paths::kNone);
    EXPECT_EQ(search(kGitAttributes), std::make_pair(QStringList({another}), QStringList()));
    EXPECT_EQ(call(item, kItemInterface, QStringLiteral("GetSecret"),
                   {QVariant::fromValue(QDBusObjectPath(session))})
                  .errorName(),
              "org.freedesktop.Secret.Error.NoSuchObject");
}

// Reads an item's properties as first stored, sets the two writable ones over the bus, then checks
// them through the change signal, GetAll and a search.
TEST_F(ServiceTest, AnItemsPropertiesReadAndChange) {
    const QString item = created(QStringLiteral("ラベル"), kGitAttributes, "secret");
    const WireAttributes changedAttributes{{QStringLiteral("名前"), QStringLiteral("値 🔑")}};
    WireAttributes attributes;
    ASSERT_TRUE(
        readAttributes(property(item, kItemInterface, QStringLiteral("Attributes")), attributes));
    EXPECT_EQ(attributes, kGitAttributes);
    EXPECT_EQ(property(item, kItemInterface, QStringLiteral("Locked")), QVariant(false));
    const QVariant createdTime = property(item, kItemInterface, QStringLiteral("Created"));
    // The type is checked before the value, because toULongLong() would also convert a signed
    // number or a string and so hide a wrong type on the bus.
    EXPECT_EQ(createdTime.metaType(), QMetaType::fromType<qulonglong>());
    EXPECT_GT(createdTime.toULongLong(), 1'700'000'000u);
    // Equal times are allowed: the item was made a moment ago and has not been changed since.
    EXPECT_GE(property(item, kItemInterface, QStringLiteral("Modified")).toULongLong(),
              createdTime.toULongLong());

    // Made before the Set below, whose signal it has to catch.
    SignalLog changes(client, item, kPropertiesInterface, QStringLiteral("PropertiesChanged"));
    EXPECT_EQ(call(item, kPropertiesInterface, QStringLiteral("Set"),
                   {kItemInterface, QStringLiteral("Label"),
                    QVariant::fromValue(QDBusVariant(QStringLiteral("新しいラベル\n二行目")))})
                  .type(),
              QDBusMessage::ReplyMessage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.received.isEmpty(); }, kDeadline));
    // The second argument of PropertiesChanged maps names to new values, so a client learns the
    // label from the signal without asking again. The line break in it must survive as well.
    EXPECT_EQ(qdbus_cast<QVariantMap>(changes.received.first().arguments().value(1))
                  .value(QStringLiteral("Label"))
                  .toString(),
              "新しいラベル\n二行目");
    // The value is wrapped twice: fromValue makes the map a variant of its own type, and
    // QDBusVariant makes that the variant which Set expects as its third argument.
    EXPECT_EQ(call(item, kPropertiesInterface, QStringLiteral("Set"),
                   {kItemInterface, QStringLiteral("Attributes"),
                    QVariant::fromValue(QDBusVariant(QVariant::fromValue(changedAttributes)))})
                  .type(),
              QDBusMessage::ReplyMessage);
    // Read in one call after both changes, which also shows that setting the attributes left the
    // new label alone.
    const QDBusMessage all =
        call(item, kPropertiesInterface, QStringLiteral("GetAll"), {kItemInterface});
    const QVariantMap properties = qdbus_cast<QVariantMap>(all.arguments().value(0));
    EXPECT_EQ(properties.value(QStringLiteral("Label")).toString(), "新しいラベル\n二行目");
    ASSERT_TRUE(readAttributes(properties.value(QStringLiteral("Attributes")), attributes));
    EXPECT_EQ(attributes, changedAttributes);
    // The search goes by the attributes as they are now, not by those the item was made with.
    EXPECT_EQ(search(changedAttributes).first, QStringList({item}));
    // The creation time belongs to the service; a client's attempt to set it is answered with an
    // error and not silently ignored.
    EXPECT_EQ(call(item, kPropertiesInterface, QStringLiteral("Set"),
                   {kItemInterface, QStringLiteral("Created"),
                    QVariant::fromValue(QDBusVariant(qulonglong(1)))})
                  .errorName(),
              "org.freedesktop.DBus.Error.PropertyReadOnly");
}

// Clients expect a service with many collections and aliases. This fixes what they are told by one
// that has a single collection: requests it already satisfies succeed, the others are refused as
// not supported.
TEST_F(ServiceTest, TheOneCollectionAnswersByItsPathAndByTheDefaultAliasAndIsNeverMadeOrDeleted) {
    EXPECT_EQ(pathsOf(property(paths::kService, kServiceInterface, QStringLiteral("Collections"))),
              QStringList({paths::kCollection}));
    for (const QString& path : {paths::kCollection, paths::kDefaultAlias}) {
        EXPECT_EQ(property(path, kCollectionInterface, QStringLiteral("Label")).toString(),
                  "カギリオ");
        EXPECT_EQ(property(path, kCollectionInterface, QStringLiteral("Locked")), QVariant(false));
    }
    const auto readAlias = [&](const QString& name) {
        return call(paths::kService, kServiceInterface, QStringLiteral("ReadAlias"), {name})
            .arguments()
            .value(0)
            .value<QDBusObjectPath>()
            .path();
    };
    EXPECT_EQ(readAlias(QStringLiteral("default")), paths::kCollection);
    // An unknown alias is no error; it reads as kNone.
    EXPECT_EQ(readAlias(QStringLiteral("session")), paths::kNone);

    // Asking for a new collection gives the existing one at once, with no prompt, so a client that
    // insists on making its own can carry on.
    const QDBusMessage made = call(
        paths::kService, kServiceInterface, QStringLiteral("CreateCollection"),
        {QVariant::fromValue(QVariantMap{
             {QStringLiteral("org.freedesktop.Secret.Collection.Label"), QStringLiteral("x")}}),
         QStringLiteral("default")});
    EXPECT_EQ(made.arguments().value(0).value<QDBusObjectPath>().path(), paths::kCollection);
    EXPECT_EQ(made.arguments().value(1).value<QDBusObjectPath>().path(), paths::kNone);

    // Gives the error's name, which is empty when the call succeeded.
    const auto setAlias = [&](const QString& name, const QString& path) {
        return call(paths::kService, kServiceInterface, QStringLiteral("SetAlias"),
                    {name, QVariant::fromValue(QDBusObjectPath(path))})
            .errorName();
    };
    // Setting the default alias to what it already names is accepted. Removing it or adding
    // another alias would change the fixed layout and is refused.
    EXPECT_EQ(setAlias(QStringLiteral("default"), paths::kCollection), QString());
    EXPECT_EQ(setAlias(QStringLiteral("default"), paths::kNone),
              "org.freedesktop.DBus.Error.NotSupported");
    EXPECT_EQ(setAlias(QStringLiteral("work"), paths::kCollection),
              "org.freedesktop.DBus.Error.NotSupported");
    EXPECT_EQ(call(paths::kCollection, kCollectionInterface, QStringLiteral("Delete")).errorName(),
              "org.freedesktop.DBus.Error.NotSupported");
    // An algorithm the service does not know must be refused with this error, so that a client can
    // try another one.
    EXPECT_EQ(call(paths::kService, kServiceInterface, QStringLiteral("OpenSession"),
                   {QStringLiteral("dh-ietf9999"), QVariant::fromValue(QDBusVariant(QString()))})
                  .errorName(),
              "org.freedesktop.DBus.Error.NotSupported");

    const QDBusMessage xml =
        call(paths::kCollection, QStringLiteral("org.freedesktop.DBus.Introspectable"),
             QStringLiteral("Introspect"));
    EXPECT_TRUE(xml.arguments().value(0).toString().contains(
        QStringLiteral("<interface name=\"org.freedesktop.Secret.Collection\">")));
}

// Covers a whole round: two items are made, the book is locked, what is still answered and what is
// refused is checked, then a prompt is followed through the login to the readable items.
TEST_F(ServiceTest, WhileLockedNothingIsReadAndAnUnlockPromptCompletesWithTheLogin) {
    const QString item = created(QStringLiteral("git"), kGitAttributes, "secret");
    // Has the same attributes as the first, so that one search matches two items; the prompt's
    // result below depends on it.
    const QString second = created(QStringLiteral("git again"), kGitAttributes, "second");
    lock();
    // Locked and Items still answer while the book is locked, the latter with an empty list. An
    // item likewise tells that it is locked but refuses its label and attributes.
    EXPECT_EQ(property(paths::kCollection, kCollectionInterface, QStringLiteral("Locked")),
              QVariant(true));
    EXPECT_EQ(pathsOf(property(paths::kCollection, kCollectionInterface, QStringLiteral("Items"))),
              QStringList());
    EXPECT_EQ(property(item, kItemInterface, QStringLiteral("Locked")), QVariant(true));
    for (const QString& name : {QStringLiteral("Label"), QStringLiteral("Attributes")}) {
        EXPECT_EQ(call(item, kPropertiesInterface, QStringLiteral("Get"), {kItemInterface, name})
                      .errorName(),
                  "org.freedesktop.Secret.Error.IsLocked");
    }
    expectSecretsLocked(item, session);

    // A search tells nothing of what matches: a stand-in either way.
    const auto [unlocked, locked] = search(kGitAttributes);
    EXPECT_EQ(unlocked, QStringList());
    ASSERT_EQ(locked.size(), 1);
    EXPECT_TRUE(locked.first().startsWith(paths::kCollection + QStringLiteral("/locked/")));
    // No item has this user, yet the answer has the same size as for attributes that match two
    // items.
    EXPECT_EQ(search({{QStringLiteral("user"), QStringLiteral("花子")}}).second.size(), 1);

    // Set up before Unlock is called, so the count of one below covers both calls: getting a
    // prompt asks for no login, only starting it does.
    QSignalSpy wanted(service.get(), &SecretService::unlockWanted);
    const QString promptPath = unlockPrompt({locked.first()});
    SignalLog log(client, promptPath, kPromptInterface, QStringLiteral("Completed"));
    EXPECT_FALSE(service->promptsWaiting());
    prompt(promptPath);
    EXPECT_EQ(wanted.count(), 1);
    EXPECT_TRUE(service->promptsWaiting());
    EXPECT_TRUE(log.received.isEmpty());
    // The book is opened first and the service told second, because the service can work out what
    // the search matched only from a book it can read.
    logIn();
    service->bookOpened();
    const auto [dismissed, result] = completed(log);
    EXPECT_FALSE(dismissed);
    // The stand-in now stands for the first match; the others come by their own paths.
    EXPECT_EQ(pathsOf(result), QStringList({locked.first(), second}));
    EXPECT_FALSE(service->promptsWaiting());
    // The client keeps the path it was given while locked, so that path must go on working after
    // the login. The same item also answers at its own path, checked below.
    EXPECT_EQ(secretOf(locked.first()), "secret");
    EXPECT_EQ(property(locked.first(), kItemInterface, QStringLiteral("Label")).toString(), "git");
    EXPECT_EQ(secretOf(item), "secret");
    EXPECT_EQ(secretOf(second), "second");
}

// Two prompts wait on one locked book, and only the first is started, which tells apart what ends
// a prompt when the login is refused and when its client dismisses it.
TEST_F(ServiceTest, APromptLeftOrDismissedCompletesDismissedAndTheBookStaysLocked) {
    lock();
    const QString left = unlockPrompt({paths::kCollection});
    // Unlock takes the collection by its alias as well as by its path.
    const QString dismissedByClient = unlockPrompt({paths::kDefaultAlias});
    SignalLog leftLog(client, left, kPromptInterface, QStringLiteral("Completed"));
    SignalLog dismissLog(client, dismissedByClient, kPromptInterface, QStringLiteral("Completed"));
    prompt(left);
    service->unlockRefused();
    const auto [leftDismissed, leftResult] = completed(leftLog);
    EXPECT_TRUE(leftDismissed);
    // A dismissed prompt still carries a list of paths, an empty one, so clients that read the
    // result without looking at the flag get the type they expect.
    EXPECT_EQ(pathsOf(leftResult), QStringList());
    // Never prompted: the login window was not its.
    EXPECT_TRUE(dismissLog.received.isEmpty());
    // A prompt can be dismissed without having been started, and still sends its Completed.
    EXPECT_EQ(call(dismissedByClient, kPromptInterface, QStringLiteral("Dismiss")).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_TRUE(completed(dismissLog).first);
    // A prompt serves once: after its Completed the path no longer exists.
    EXPECT_EQ(call(left, kPromptInterface, QStringLiteral("Prompt"), {QString()}).errorName(),
              "org.freedesktop.Secret.Error.NoSuchObject");
    EXPECT_EQ(property(paths::kCollection, kCollectionInterface, QStringLiteral("Locked")),
              QVariant(true));
}

// Storing into a locked book is no error. The service holds the request with its secret, gives a
// prompt, and makes the item when the login has opened the book.
TEST_F(ServiceTest, AnItemStoredWhileLockedWaitsForTheLoginAndIsNeverLost) {
    lock();
    const QDBusMessage reply = createItem(QStringLiteral("later"), kGitAttributes, "kept", false);
    // ASSERT, because without a proper reply there is no prompt path to follow below.
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorName().toStdString();
    EXPECT_EQ(reply.arguments().value(0).value<QDBusObjectPath>().path(), paths::kNone);
    const QString promptPath = reply.arguments().value(1).value<QDBusObjectPath>().path();
    SignalLog log(client, promptPath, kPromptInterface, QStringLiteral("Completed"));
    prompt(promptPath);
    logIn();
    service->bookOpened();
    const auto [dismissed, result] = completed(log);
    EXPECT_FALSE(dismissed);
    // CreateItem's prompt results in one object path and not in a list, so it is read directly and
    // not through pathsOf().
    const QString item = result.value<QDBusObjectPath>().path();
    EXPECT_EQ(search(kGitAttributes).first, QStringList({item}));
    EXPECT_EQ(secretOf(item), "kept");
}

// The login here comes between Unlock and Prompt, so the prompt, when started, has nothing left to
// wait for.
TEST_F(ServiceTest, APromptAskedForAfterTheLoginCompletesAtOnce) {
    const QString item = created(QStringLiteral("git"), kGitAttributes, "secret");
    lock();
    const QString promptPath = unlockPrompt({item});
    logIn();
    service->bookOpened();
    // Made after the login, since a prompt that was not started does not complete by itself: its
    // Completed comes from the Prompt call below.
    SignalLog log(client, promptPath, kPromptInterface, QStringLiteral("Completed"));
    QSignalSpy wanted(service.get(), &SecretService::unlockWanted);
    prompt(promptPath);
    const auto [dismissed, result] = completed(log);
    EXPECT_FALSE(dismissed);
    EXPECT_EQ(pathsOf(result), QStringList({item}));
    // The book is already open, so the user must not be asked to log in again.
    EXPECT_EQ(wanted.count(), 0);
}

// Lock reports the collection as locked with no prompt to follow, and passes the wish on through
// lockWanted; the locking itself is left to the program.
TEST_F(ServiceTest, LockAsksTheProgramToLock) {
    QSignalSpy wanted(service.get(), &SecretService::lockWanted);
    const QDBusMessage reply = call(paths::kService, kServiceInterface, QStringLiteral("Lock"),
                                    {paths({paths::kCollection})});
    EXPECT_EQ(pathsOf(reply.arguments().value(0)), QStringList({paths::kCollection}));
    EXPECT_EQ(reply.arguments().value(1).value<QDBusObjectPath>().path(), paths::kNone);
    EXPECT_EQ(wanted.count(), 1);
}

TEST_F(ServiceTest, ASessionAndAPromptServeOnlyTheConnectionThatOpenedThem) {
    const QString item = created(QStringLiteral("git"), kGitAttributes, "secret");
    lock();
    const QString promptPath = unlockPrompt({paths::kCollection});
    // From here on the calls come from a second bus connection, while session and promptPath still
    // belong to the first.
    client = bus.connect(QStringLiteral("kagirio-other-client"));
    // Opened again so that the errors below can come only from the change of connection and not
    // from the lock.
    logIn();
    service->bookOpened();
    EXPECT_EQ(call(item, kItemInterface, QStringLiteral("GetSecret"),
                   {QVariant::fromValue(QDBusObjectPath(session))})
                  .errorName(),
              "org.freedesktop.Secret.Error.NoSession");
    // To another connection the prompt looks like one that does not exist. It was neither started
    // nor dismissed before, so it has not simply ended.
    for (const auto& [member, arguments] :
         {std::pair{QStringLiteral("Prompt"), QVariantList{QString()}},
          std::pair{QStringLiteral("Dismiss"), QVariantList()}}) {
        EXPECT_EQ(call(promptPath, kPromptInterface, member, arguments).errorName(),
                  "org.freedesktop.Secret.Error.NoSuchObject")
            << member.toStdString();
    }
}

// An entry the user made by hand is no item: no call finds, reads, changes or deletes it.
TEST_F(ServiceTest, AnEntryMadeByHandIsNeverHandedOut) {
    const QString item = created(QStringLiteral("git"), kGitAttributes, "secret");
    // Added to the book directly, past the service, so the entry carries no item's attributes. The
    // title and the password are what the end of the test looks at.
    book->add(store::Entry{store::WipingString(std::string("bank")),
                           store::WipingString(std::string("https://example.org")),
                           store::WipingString(std::string("taro")),
                           store::WipingString(std::string("by hand"))});
    std::optional<store::EntryIdentity> byHand;
    // The entry is found by its title, and its lasting identity is taken from its history, since
    // item paths are built from identities and not from the book's ids.
    for (const store::EntryId id : book->entryIds()) {
        if (std::string(book->entry(id)->title) == "bank") {
            byHand = book->history(id)->identity;
        }
    }
    ASSERT_TRUE(byHand.has_value());
    // A well-formed path of an entry that does exist, so the refusals below come from its not
    // being an item and not from a malformed or unknown path.
    const QString path = itemPath(*byHand);

    // Empty attributes match every item, which makes this the widest search possible. The next one
    // asks for the very user name the entry holds, and still finds nothing.
    EXPECT_EQ(search({}), std::make_pair(QStringList({item}), QStringList()));
    EXPECT_EQ(search({{QStringLiteral("user"), QStringLiteral("taro")}}),
              std::make_pair(QStringList(), QStringList()));
    EXPECT_EQ(pathsOf(property(paths::kCollection, kCollectionInterface, QStringLiteral("Items"))),
              QStringList({item}));
    const QDBusMessage secrets =
        call(paths::kService, kServiceInterface, QStringLiteral("GetSecrets"),
             {paths({path}), QVariant::fromValue(QDBusObjectPath(session))});
    EXPECT_TRUE(qdbus_cast<QVariantMap>(secrets.arguments().value(0)).isEmpty());
    // The book is open, so an item would be listed as unlocked at once; this path is left out.
    const QDBusMessage unlockedByHand =
        call(paths::kService, kServiceInterface, QStringLiteral("Unlock"), {paths({path})});
    EXPECT_EQ(pathsOf(unlockedByHand.arguments().value(0)), QStringList());

    const QVariant label = QVariant::fromValue(QDBusVariant(QStringLiteral("mine now")));
    const std::pair<QString, QVariantList> refused[] = {
        {QStringLiteral("GetSecret"), {QVariant::fromValue(QDBusObjectPath(session))}},
        {QStringLiteral("SetSecret"), {plainSecret(session, "taken")}},
        {QStringLiteral("Delete"), {}},
    };
    for (const auto& [member, arguments] : refused) {
        EXPECT_EQ(call(path, kItemInterface, member, arguments).errorName(),
                  "org.freedesktop.Secret.Error.NoSuchObject")
            << member.toStdString();
    }
    // Properties go through another interface than the item's own methods, so reading and setting
    // them is tried separately.
    EXPECT_EQ(
        call(path, kPropertiesInterface, QStringLiteral("GetAll"), {kItemInterface}).errorName(),
        "org.freedesktop.Secret.Error.NoSuchObject");
    EXPECT_EQ(call(path, kPropertiesInterface, QStringLiteral("Set"),
                   {kItemInterface, QStringLiteral("Label"), label})
                  .errorName(),
              "org.freedesktop.Secret.Error.NoSuchObject");
    // The identity is turned back into an id, which fails if Delete went through. The password
    // then shows that SetSecret changed nothing, and the title the same for the new label.
    const std::optional<store::EntryId> kept = book->idOf(*byHand);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(std::string(book->entry(*kept)->password), "by hand");
    EXPECT_EQ(std::string(book->entry(*kept)->title), "bank");
}

// The program's word that it locks is enough: nothing is read from then on, even before the
// book has forgotten, and clients' proxies hear the collection and their items lock and open.
TEST_F(ServiceTest, ALockToldClosesEveryReadAtOnceAndClientsHearLockedChange) {
    const QString item = created(QStringLiteral("git"), kGitAttributes, "secret");
    // Makes sure the item can be read beforehand, or the empty answers after the lock would prove
    // nothing.
    ASSERT_EQ(search(kGitAttributes).first, QStringList({item}));
    SignalLog collectionLog(client, paths::kCollection, kPropertiesInterface,
                            QStringLiteral("PropertiesChanged"));
    SignalLog itemLog(client, item, kPropertiesInterface, QStringLiteral("PropertiesChanged"));
    // What one PropertiesChanged told: its properties' values, and that none was invalidated.
    const auto told = [](const QDBusMessage& signal) {
        EXPECT_EQ(qdbus_cast<QStringList>(signal.arguments().value(2)), QStringList());
        return qdbus_cast<QVariantMap>(signal.arguments().value(1));
    };

    // Only the service is told; the book itself stays open, as the next line makes sure. So the
    // refusals come from the service's own state and not from a book that has nothing left to
    // read.
    service->bookLocked();
    ASSERT_TRUE(book->isOpen());
    expectSecretsLocked(item, session);
    EXPECT_EQ(search(kGitAttributes).first, QStringList());
    EXPECT_EQ(pathsOf(property(paths::kCollection, kCollectionInterface, QStringLiteral("Items"))),
              QStringList());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !collectionLog.received.isEmpty() && !itemLog.received.isEmpty(); },
        kDeadline));
    // The collection's signal carries the emptied Items along with Locked, so clients drop the
    // items they knew without having to ask.
    QVariantMap collection = told(collectionLog.received.first());
    EXPECT_EQ(collection.value(QStringLiteral("Locked")), QVariant(true));
    EXPECT_EQ(pathsOf(collection.value(QStringLiteral("Items"))), QStringList());
    EXPECT_EQ(told(itemLog.received.first()).value(QStringLiteral("Locked")), QVariant(true));

    // Now the book really locks, so that the login starts from a locked book as it would in the
    // program.
    book->lock();
    logIn();
    service->bookOpened();
    // Each log must hold exactly two signals, one from the lock and one from the opening.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return collectionLog.received.size() == 2 && itemLog.received.size() == 2; },
        kDeadline));
    collection = told(collectionLog.received.last());
    EXPECT_EQ(collection.value(QStringLiteral("Locked")), QVariant(false));
    EXPECT_EQ(pathsOf(collection.value(QStringLiteral("Items"))), QStringList({item}));
    EXPECT_EQ(told(itemLog.received.last()).value(QStringLiteral("Locked")), QVariant(false));
    EXPECT_EQ(secretOf(item), "secret");
}

// The user's changes in the main window, or another machine's merged in, reach clients once
// the program says the book changed: each item created, deleted and changed is told once, with
// its new values and the collection's Items; an entry made by hand tells nothing; while locked
// nothing is told, and the login tells what changed meanwhile.
TEST_F(ServiceTest, ChangesMadeOutsideTheServiceAreToldOnceAndNotWhileLocked) {
    // Three items with different attributes, one for each fate: one is renamed, one deleted, and
    // one changed later while locked.
    const QString edited = created(QStringLiteral("edited"), {{QStringLiteral("n"), "1"}}, "1");
    const QString deleted = created(QStringLiteral("deleted"), {{QStringLiteral("n"), "2"}}, "2");
    const QString later = created(QStringLiteral("later"), {{QStringLiteral("n"), "3"}}, "3");
    // The logs begin after the three items were made, so what they hold comes from the changes
    // below.
    SignalLog createdLog(client, paths::kCollection, kCollectionInterface,
                         QStringLiteral("ItemCreated"));
    SignalLog deletedLog(client, paths::kCollection, kCollectionInterface,
                         QStringLiteral("ItemDeleted"));
    SignalLog changedLog(client, paths::kCollection, kCollectionInterface,
                         QStringLiteral("ItemChanged"));
    SignalLog itemsLog(client, paths::kCollection, kPropertiesInterface,
                       QStringLiteral("PropertiesChanged"));
    SignalLog editedLog(client, edited, kPropertiesInterface, QStringLiteral("PropertiesChanged"));
    SignalLog laterLog(client, later, kPropertiesInterface, QStringLiteral("PropertiesChanged"));
    // Turns a path into the book's current id. The result is dereferenced unchecked, so the path
    // must name an item that is still in the book.
    const auto idOf = [&](const QString& path) { return *book->idOf(targetOf(path).item); };
    // Copies the entry, changes its title and puts it back in the book directly, as the main
    // window would. The service learns of it only through bookChanged().
    const auto retitled = [&](const QString& path, const char* title) {
        store::Entry entry = *book->entry(idOf(path));
        entry.title = store::WipingString(std::string(title));
        book->replace(idOf(path), entry);
    };
    const auto toldPaths = [](const SignalLog& log) {
        QStringList told;
        for (const QDBusMessage& signal : log.received) {
            told << signal.arguments().value(0).value<QDBusObjectPath>().path();
        }
        return told;
    };

    retitled(edited, "renamed");
    book->remove(idOf(deleted));
    // Made on the book and not through the bus, as an item merged in from another machine would
    // be; the service has not heard of its path yet.
    const QString merged =
        itemPath(store::SecretItems(*book).create("merged", {{"n", "4"}}, textSecret("4"), false));
    book->add(store::Entry{store::WipingString(std::string("by hand")), {}, {}, {}});
    // One word for four changes of different kinds: the service has to find out by itself which
    // items are new, gone or altered since it last told its clients.
    service->bookChanged();
    // Only the collection's signal is waited for, so the checks below also count on the other logs
    // being filled by the time it arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !itemsLog.received.isEmpty(); }, kDeadline));
    EXPECT_EQ(toldPaths(createdLog), QStringList({merged}));
    EXPECT_EQ(toldPaths(deletedLog), QStringList({deleted}));
    EXPECT_EQ(toldPaths(changedLog), QStringList({edited}));
    ASSERT_EQ(editedLog.received.size(), 1);
    const QVariantMap values = qdbus_cast<QVariantMap>(editedLog.received[0].arguments().value(1));
    EXPECT_EQ(values.value(QStringLiteral("Label")), QVariant(QStringLiteral("renamed")));
    EXPECT_TRUE(values.contains(QStringLiteral("Modified")));
    EXPECT_EQ(pathsOf(qdbus_cast<QVariantMap>(itemsLog.received[0].arguments().value(1))
                          .value(QStringLiteral("Items")))
                  .size(),
              3);

    // Told already: a second word tells nothing of them, the next change only itself, and
    // only once the book is readable again.
    service->bookChanged();
    service->bookLocked();
    // Possible because bookLocked() closes only the service; the book underneath is still open and
    // takes the change.
    retitled(later, "while locked");
    service->bookChanged();
    // The opening tells the change held back while locked, so no further bookChanged() is needed.
    service->bookOpened();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changedLog.received.size() == 2; }, kDeadline));
    EXPECT_EQ(toldPaths(changedLog), QStringList({edited, later}));
    // Locked, opened, and only then its new values.
    ASSERT_EQ(laterLog.received.size(), 3);
    EXPECT_EQ(qdbus_cast<QVariantMap>(laterLog.received[2].arguments().value(1))
                  .value(QStringLiteral("Label")),
              QVariant(QStringLiteral("while locked")));
    // Still one each: locking and opening again must not tell the items as new or gone a second
    // time.
    EXPECT_EQ(createdLog.received.size(), 1);
    EXPECT_EQ(deletedLog.received.size(), 1);
    EXPECT_EQ(editedLog.received.size(), 3);  // and its Locked, when it locked and opened
    EXPECT_EQ(property(later, kItemInterface, QStringLiteral("Label")),
              QVariant(QStringLiteral("while locked")));
}

using ServiceNameTest = ServiceFixture;

// The program that owns the name is told by its process name, and ours serves nothing.
TEST_F(ServiceNameTest, ANameOwnedByAnotherProgramIsLeftToItAndTheOwnerIsNamed) {
    // A second connection of this same process plays the other program, so the owner's process
    // name must come out as the test's own.
    QDBusConnection other = bus.connect(QStringLiteral("kagirio-other-keyring"));
    ASSERT_TRUE(other.registerService(kBusName));
    const SecretService::Started started = service->start();
    EXPECT_EQ(started.state, SecretService::State::TakenByOther);
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    // The kernel ends the name with a line feed, which trimmed() takes off before comparing.
    EXPECT_EQ(started.owner, QString::fromUtf8(comm.readAll()).trimmed());
    EXPECT_FALSE(service->serving());

    ASSERT_TRUE(other.unregisterService(kBusName));
    // The same service object must be able to start after a failed attempt, once the name is free.
    start();
    EXPECT_TRUE(service->serving());
    QDBusConnectionInterface* daemon = client.interface();
    // The bus daemon is asked, not the service, so the check does not rest on the service's own
    // word. The same goes for the name being given up after stop().
    EXPECT_NE(daemon->serviceOwner(kBusName).value(), other.baseService());
    EXPECT_EQ(call(paths::kService, kPropertiesInterface, QStringLiteral("Get"),
                   {kServiceInterface, QStringLiteral("Collections")})
                  .type(),
              QDBusMessage::ReplyMessage);
    service->stop();
    EXPECT_FALSE(daemon->isServiceRegistered(kBusName).value());
    EXPECT_FALSE(service->serving());
}

}  // namespace
}  // namespace kagirio::secretservice::testing
