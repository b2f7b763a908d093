/*
 * Gives the Secret Service tests a running setup: SetUp makes a temporary folder, writes a
 * password file there, opens a logged-in book on it and builds the service over that book. The
 * service is not reachable until start() succeeds. Tests then reach it over D-Bus, either in
 * process through call() and the helpers built on it, or from a separate program through launch(),
 * finish() and run(). Service and test share one thread, so the waits for an answer spin the Qt
 * event loop instead of blocking.
 */
#pragma once

// The service on a bus of the test's own, for a book in a folder of its own, and a client
// connection that calls it as a program of the desktop would.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include "PrivateBus.h"
#include "StoreFixtures.h"
#include "secretservice/ObjectPaths.h"
#include "secretservice/SecretService.h"
#include "secretservice/Wire.h"
#include "store/Book.h"
#include "store/SecretItems.h"

namespace kagirio::secretservice::testing {

inline const QString kBusName = QStringLiteral("org.freedesktop.secrets");
inline const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
inline const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
inline const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
inline const QString kPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
inline const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// Both the password file and logIn() use this value, so the two agree in each test.
inline constexpr char kPassword[] = "master";
// A guard against a hang, never a measure of time.
inline constexpr int kDeadline = 60000;

class ServiceFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable
        // string, and it holds the real folder name only afterwards.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kagirio-service-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // The file has to exist before the book reads it, and the book has to have read it before
        // logIn() can succeed.
        store::testing::writePasswordFile(folder, kPassword);
        book = std::make_unique<store::Book>(folder, store::KdfParams::cheapest());
        book->readPasswordFile();
        logIn();
        service =
            std::make_unique<SecretService>(bus.connect(QStringLiteral("kagirio-service")), *book);
        client = bus.connect(QStringLiteral("kagirio-client"));
        registerWireTypes();
    }
    void TearDown() override {
        // The service works on *book, so it goes before the book, and the folder goes once neither
        // is left.
        service.reset();
        book.reset();
        std::filesystem::remove_all(folder);
    }

    // Kept apart from SetUp so that a test can arrange the book first; on failure the message
    // prints the reported owner.
    void start() {
        const SecretService::Started started = service->start();
        ASSERT_EQ(started.state, SecretService::State::Serving) << started.owner.toStdString();
    }
    // This opens the book only. A test whose service should learn of it calls
    // service->bookOpened() afterwards, whereas lock() tells the service itself.
    void logIn() { ASSERT_TRUE(book->logInHere(store::Secret(std::string(kPassword)))); }
    void lock() {
        book->lock();
        service->bookLocked();
    }

    // A call from the client, answered while the test's event loop runs the service.
    QDBusMessage call(const QString& path, const QString& interface, const QString& member,
                      const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(kBusName, path, interface, member);
        message.setArguments(arguments);
        // A blocking call would stop the very event loop the service needs to answer it.
        QDBusPendingCall pending = client.asyncCall(message, kDeadline);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, kDeadline));
        return pending.reply();
    }
    QVariant property(const QString& path, const QString& interface, const QString& name) {
        const QDBusMessage reply =
            call(path, kPropertiesInterface, QStringLiteral("Get"), {interface, name});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorName().toStdString();
        // Get wraps the value in a D-Bus variant, hence the two steps of unwrapping. After an
        // error reply the result is an invalid QVariant.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    QString openPlainSession() {
        const QDBusMessage reply =
            call(paths::kService, kServiceInterface, QStringLiteral("OpenSession"),
                 {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorName().toStdString();
        // OpenSession answers with the algorithm's output first and the session's path second.
        return reply.arguments().value(1).value<QDBusObjectPath>().path();
    }

    // A program run against the bus, with a deadline against a hang; its standard output.
    struct Run {
        // Stays apart from real exit codes: finish() gives -1 for a program that crashed or was
        // killed.
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    // Started, to be waited for with finish(): the test acts while the program waits.
    std::unique_ptr<QProcess> launch(const QString& program, const QStringList& arguments,
                                     const QByteArray& input = {}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The rest of the environment is inherited, so a bare name such as secret-tool is still
        // found through PATH.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        process->setProcessEnvironment(environment);
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(kDeadline)) << program.toStdString();
        process->write(input);
        // Marks the end of input once the written bytes are out; a program that reads its input to
        // the end would otherwise wait on.
        process->closeWriteChannel();
        return process;
    }
    Run finish(QProcess& process) {
        const bool ended =
            QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kDeadline);
        EXPECT_TRUE(ended) << process.program().toStdString() << " did not end";
        if (!ended) {
            process.kill();
            // Reaps the killed program, so that its exit status and remaining output can be read
            // below.
            process.waitForFinished();
        }
        Run result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }
    Run run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
        // The temporary process object lives until the full expression ends, so it outlasts
        // finish().
        return finish(*launch(program, arguments, input));
    }

    // Open to every user of the machine: only the service's own check keeps another out.
    kagirio::testing::PrivateBus bus{kagirio::testing::PrivateBus::Users::Any};
    std::filesystem::path folder;
    std::unique_ptr<store::Book> book;
    std::unique_ptr<SecretService> service;
    // QDBusConnection has no default constructor; this unconnected one holds the place until SetUp
    // assigns the real client.
    QDBusConnection client{QString()};
};

// The string carries its own length, so bytes with zeros among them pass whole; the content type
// is text/plain whatever they are.
inline store::ItemSecret textSecret(std::string bytes) {
    return store::ItemSecret{store::WipingString(std::move(bytes)), "text/plain"};
}

}  // namespace kagirio::secretservice::testing
