// Real clients of the desktop's secret store against the service: libsecret's secret-tool,
// and python3-secretstorage with its own Diffie-Hellman code. Each runs as a program of its
// own on the test's bus, with the book behind the service in a folder of the test's own.
#include <unistd.h>

#include <QSignalSpy>

#include "ServiceFixture.h"

namespace kagirio::secretservice::testing {
namespace {

const QString kSecretTool = QStringLiteral("secret-tool");
const QString kPython = QStringLiteral("/usr/bin/python3");

class ClientsTest : public ServiceFixture {
  protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        start();
    }
    std::vector<store::EntryIdentity> found(const store::ItemAttributes& attributes) {
        return store::SecretItems(*book).search(attributes);
    }
    QStringList secretStorage(const QStringList& arguments) {
        return QStringList{QStringLiteral(KAGIRIO_SECRETSTORAGE_CLIENT)} + arguments;
    }
};

TEST_F(ClientsTest, SecretToolStoresLooksUpSearchesAndClearsWithTheExactBytes) {
    // No line break at the end: the bytes as a client hands them over, kept exactly.
    const QByteArray secret = QStringLiteral("秘密のパスワード🔑 ①").toUtf8();
    const QStringList attributes{QStringLiteral("protocol"), QStringLiteral("https"),
                                 QStringLiteral("server"),   QStringLiteral("例え.jp"),
                                 QStringLiteral("user"),     QStringLiteral("太郎")};
    const Run stored =
        run(kSecretTool,
            QStringList{QStringLiteral("store"), QStringLiteral("--label=日本語の鍵")} + attributes,
            secret);
    ASSERT_EQ(stored.exitCode, 0) << stored.err.toStdString();

    const std::vector<store::EntryIdentity> items =
        found({{"protocol", "https"}, {"server", "例え.jp"}, {"user", "太郎"}});
    ASSERT_EQ(items.size(), 1u);
    store::SecretItems book(*this->book);
    EXPECT_EQ(book.info(items[0])->label, "日本語の鍵");
    EXPECT_EQ(std::string(book.secret(items[0])->bytes), secret.toStdString());

    const Run lookup = run(kSecretTool, QStringList{QStringLiteral("lookup")} + attributes);
    EXPECT_EQ(lookup.exitCode, 0) << lookup.err.toStdString();
    EXPECT_EQ(lookup.out, secret);

    const Run search = run(kSecretTool, {QStringLiteral("search"), QStringLiteral("--all"),
                                         QStringLiteral("user"), QStringLiteral("太郎")});
    EXPECT_EQ(search.exitCode, 0) << search.err.toStdString();
    const QString listed = QString::fromUtf8(search.out + search.err);
    EXPECT_TRUE(listed.contains(QStringLiteral("label = 日本語の鍵"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("secret = ") + QString::fromUtf8(secret)))
        << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("attribute.server = 例え.jp")))
        << listed.toStdString();

    const Run cleared =
        run(kSecretTool, {QStringLiteral("clear"), QStringLiteral("user"), QStringLiteral("太郎")});
    EXPECT_EQ(cleared.exitCode, 0) << cleared.err.toStdString();
    EXPECT_TRUE(found({}).empty());
    const Run gone = run(kSecretTool, QStringList{QStringLiteral("lookup")} + attributes);
    EXPECT_NE(gone.exitCode, 0);
    EXPECT_TRUE(gone.out.isEmpty());
}

// The exchange, the key and the padding as another implementation makes them: what it sealed
// opens here, and what is sealed here opens there.
TEST_F(ClientsTest, PythonSecretStorageSealsAndOpensThroughADiffieHellmanSession) {
    const QByteArray theirs = QByteArray("\xe9\x8d\xb5\x00\xff\r\n", 7) + QByteArray(40, 'x');
    const Run stored =
        run(kPython, {QStringLiteral(KAGIRIO_SECRETSTORAGE_CLIENT), QStringLiteral("store"),
                      QStringLiteral("Python の項目"), QString::fromLatin1(theirs.toHex()),
                      QStringLiteral("app=python")});
    ASSERT_EQ(stored.exitCode, 0) << stored.err.toStdString();
    EXPECT_TRUE(stored.out.trimmed().endsWith(" encrypted")) << stored.out.toStdString();
    const std::vector<store::EntryIdentity> items = found({{"app", "python"}});
    ASSERT_EQ(items.size(), 1u);
    store::SecretItems book(*this->book);
    EXPECT_EQ(std::string(book.secret(items[0])->bytes), theirs.toStdString());

    // Every length around a block's edge, so the padding is checked on both sides.
    for (const int length : {0, 1, 15, 16, 17, 4097}) {
        SCOPED_TRACE(length);
        std::string ours = std::string(static_cast<std::size_t>(length), '\0');
        for (int i = 0; i < length; ++i) {
            ours[static_cast<std::size_t>(i)] = static_cast<char>(i * 7 + 3);
        }
        book.create("ours", {{"app", "kagirio"}}, textSecret(ours), true);
        const Run read = run(kPython, {QStringLiteral(KAGIRIO_SECRETSTORAGE_CLIENT),
                                       QStringLiteral("read"), QStringLiteral("app=kagirio")});
        ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
        EXPECT_EQ(read.out,
                  "secret " + QByteArray(ours.data(), static_cast<qsizetype>(ours.size())).toHex() +
                      " encrypted\n");
    }
}

// secret-tool's lookup while the book is locked: the login window is wanted, and the lookup
// waits for the login (then prints the secret) or for the window to be left (then fails).
TEST_F(ClientsTest, ALookupWhileLockedWaitsForTheLoginOrFailsWhenTheLoginWindowIsLeft) {
    const QStringList attributes{QStringLiteral("service"), QStringLiteral("メール")};
    ASSERT_EQ(
        run(kSecretTool,
            QStringList{QStringLiteral("store"), QStringLiteral("--label=mail")} + attributes, "鍵")
            .exitCode,
        0);
    QSignalSpy wanted(service.get(), &SecretService::unlockWanted);
    for (const bool loggedIn : {true, false}) {
        SCOPED_TRACE(loggedIn ? "login" : "left");
        lock();
        wanted.clear();
        const std::unique_ptr<QProcess> lookup =
            launch(kSecretTool, QStringList{QStringLiteral("lookup")} + attributes);
        ASSERT_TRUE(QTest::qWaitFor([&] { return wanted.count() == 1; }, kDeadline));
        EXPECT_TRUE(service->promptsWaiting());
        if (loggedIn) {
            logIn();
            service->bookOpened();
        } else {
            service->unlockRefused();
        }
        const Run answered = finish(*lookup);
        EXPECT_EQ(answered.exitCode == 0, loggedIn) << answered.err.toStdString();
        EXPECT_EQ(answered.out, loggedIn ? QByteArray("鍵") : QByteArray());
        EXPECT_FALSE(service->promptsWaiting());
    }
}

// secret-tool's store while the book is locked: the item waits for the login and is kept.
TEST_F(ClientsTest, AStoreWhileLockedIsKeptOnceTheUserLogsIn) {
    lock();
    QSignalSpy wanted(service.get(), &SecretService::unlockWanted);
    const std::unique_ptr<QProcess> store =
        launch(kSecretTool,
               {QStringLiteral("store"), QStringLiteral("--label=later"), QStringLiteral("app"),
                QStringLiteral("later")},
               "後で");
    ASSERT_TRUE(QTest::qWaitFor([&] { return wanted.count() == 1; }, kDeadline));
    logIn();
    service->bookOpened();
    const Run stored = finish(*store);
    EXPECT_EQ(stored.exitCode, 0) << stored.err.toStdString();
    const std::vector<store::EntryIdentity> items = found({{"app", "later"}});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(std::string(store::SecretItems(*book).secret(items[0])->bytes), "後で");
}

// A client without the cipher: the secret travels as it is, and the client can delete.
TEST_F(ClientsTest, PythonSecretStorageReadsThroughAPlainSessionAndDeletesTheItem) {
    const QByteArray secret = QStringLiteral("平文の秘密").toUtf8();
    store::SecretItems(*book).create("plain", {{"app", "plain"}}, textSecret(secret.toStdString()),
                                     false);
    const Run read = run(kPython, secretStorage({QStringLiteral("--plain"), QStringLiteral("read"),
                                                 QStringLiteral("app=plain")}));
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_EQ(read.out.toStdString(), ("secret " + secret.toHex() + " plain\n").toStdString());
    const Run deleted =
        run(kPython, secretStorage({QStringLiteral("--plain"), QStringLiteral("delete"),
                                    QStringLiteral("app=plain")}));
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err.toStdString();
    EXPECT_TRUE(deleted.out.startsWith("deleted ")) << deleted.out.toStdString();
    EXPECT_TRUE(found({{"app", "plain"}}).empty());
}

// A search while locked tells nothing of the book; with --unlock it waits for the login and
// then lists the item that matches with its secret. (libsecret 0.20 reads what it lists
// before it unlocks, so the label and attributes it shows are the locked stand-in's blanks.)
TEST_F(ClientsTest, ASearchWhileLockedTellsNothingAndWithUnlockListsTheItemOnceLoggedIn) {
    store::SecretItems(*book).create("見出し", {{"app", "search"}}, textSecret("中身"), false);
    lock();
    const QStringList search{QStringLiteral("search"), QStringLiteral("app"),
                             QStringLiteral("search")};
    const Run blind = run(kSecretTool, search);
    EXPECT_NE(blind.exitCode, -1) << "secret-tool did not end by itself";
    const QString told = QString::fromUtf8(blind.out + blind.err);
    for (const QString& hidden :
         {QStringLiteral("見出し"), QStringLiteral("中身"), QStringLiteral("attribute.app")}) {
        EXPECT_FALSE(told.contains(hidden)) << told.toStdString();
    }

    QSignalSpy wanted(service.get(), &SecretService::unlockWanted);
    const std::unique_ptr<QProcess> unlocking =
        launch(kSecretTool, QStringList{search[0], QStringLiteral("--unlock")} + search.mid(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return wanted.count() == 1; }, kDeadline));
    logIn();
    service->bookOpened();
    const Run listed = finish(*unlocking);
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const QString shown = QString::fromUtf8(listed.out + listed.err);
    EXPECT_TRUE(shown.contains(QStringLiteral("secret = 中身"))) << shown.toStdString();
}

TEST_F(ClientsTest, TheDefaultAliasResolvesAfterTwentyLocksAndLogins) {
    const QStringList attributes{QStringLiteral("app"), QStringLiteral("alias")};
    ASSERT_EQ(
        run(kSecretTool,
            QStringList{QStringLiteral("store"), QStringLiteral("--label=alias")} + attributes,
            "二十回")
            .exitCode,
        0);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        lock();
        EXPECT_EQ(call(paths::kService, kServiceInterface, QStringLiteral("ReadAlias"),
                       {QStringLiteral("default")})
                      .arguments()
                      .value(0)
                      .value<QDBusObjectPath>()
                      .path(),
                  paths::kCollection);
        EXPECT_EQ(property(paths::kDefaultAlias, kCollectionInterface, QStringLiteral("Locked")),
                  QVariant(true));
        logIn();
        service->bookOpened();
        EXPECT_EQ(property(paths::kDefaultAlias, kCollectionInterface, QStringLiteral("Locked")),
                  QVariant(false));
    }
    const Run lookup = run(kSecretTool, QStringList{QStringLiteral("lookup")} + attributes);
    EXPECT_EQ(lookup.exitCode, 0) << lookup.err.toStdString();
    EXPECT_EQ(lookup.out, QByteArray("二十回"));
}

// The bus lets another user of the machine in; the service does not.
TEST_F(ClientsTest, AnotherUsersClientIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "becoming another user takes root";
    }
    store::SecretItems(*book).create("mine", {{"app", "mine"}}, textSecret("私の"), false);
    const QString setpriv = QStringLiteral("setpriv");
    const QStringList asNobody{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                               QStringLiteral("--clear-groups"), kSecretTool};
    const Run lookup =
        run(setpriv, asNobody + QStringList{QStringLiteral("lookup"), QStringLiteral("app"),
                                            QStringLiteral("mine")});
    EXPECT_NE(lookup.exitCode, 0);
    EXPECT_TRUE(lookup.out.isEmpty()) << lookup.out.toStdString();
    EXPECT_TRUE(lookup.err.contains("AccessDenied") || lookup.err.contains("カギリオ"))
        << lookup.err.toStdString();
    const Run stored =
        run(setpriv,
            asNobody + QStringList{QStringLiteral("store"), QStringLiteral("--label=theirs"),
                                   QStringLiteral("app"), QStringLiteral("theirs")},
            "他人の");
    EXPECT_NE(stored.exitCode, 0);
    EXPECT_TRUE(found({{"app", "theirs"}}).empty());
    // The same program as this user is served: the refusal was for the user.
    const Run own =
        run(kSecretTool, {QStringLiteral("lookup"), QStringLiteral("app"), QStringLiteral("mine")});
    EXPECT_EQ(own.out, QByteArray("私の"));
}

// A browser's search for its key: libsecret's own search with unlock and the secrets loaded.
// While locked, the search's stand-in is what it unlocks and reads; once open, every match.
TEST_F(ClientsTest, LibsecretsSearchThatUnlocksLoadsTheSecretOnceLoggedIn) {
#ifndef KAGIRIO_LIBSECRET_SEARCH
    GTEST_SKIP() << "built without libsecret's headers";
#else
    const QString search = QStringLiteral(KAGIRIO_LIBSECRET_SEARCH);
    const QStringList attributes{QStringLiteral("application"), QStringLiteral("browser")};
    store::SecretItems items(*book);
    items.create("Browser Safe Storage", {{"application", "browser"}}, textSecret("鍵一"), false);
    lock();
    QSignalSpy wanted(service.get(), &SecretService::unlockWanted);
    const std::unique_ptr<QProcess> locked = launch(search, attributes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wanted.count() == 1; }, kDeadline));
    logIn();
    service->bookOpened();
    const Run unlocked = finish(*locked);
    EXPECT_EQ(unlocked.exitCode, 0) << unlocked.err.toStdString();
    EXPECT_EQ(unlocked.out.toStdString(), "secret 鍵一\n");

    items.create("Browser Safe Storage", {{"application", "browser"}}, textSecret("鍵二"), false);
    const Run open = run(search, attributes);
    EXPECT_EQ(open.exitCode, 0) << open.err.toStdString();
    EXPECT_EQ(open.out.toStdString(), "secret 鍵一\nsecret 鍵二\n");
    EXPECT_EQ(wanted.count(), 1);
#endif
}

}  // namespace
}  // namespace kagirio::secretservice::testing
