#include "ui/ComeForward.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

namespace kagirio::ui {

namespace {

const QByteArray kRequest = QByteArrayLiteral("raise\n");
const QByteArray kAnswer = QByteArrayLiteral("raised\n");
// How long a connection may take to send its request before it is dropped.
constexpr int kRequestTimeoutMs = 2000;
// Between two tries to reach a copy that is not listening yet.
constexpr int kRetryMs = 20;

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                        &size) == 0 &&
           peer.uid == ::geteuid();
}

// Clears the way for listening at `path`: true when nothing is there, or a socket file of this
// user, which is removed (the caller holds the folder, so no live copy listens on it). A link,
// a file or a folder of that name is never removed or followed.
bool clearStaleSocket(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return errno == ENOENT;
    }
    return S_ISSOCK(status.st_mode) && status.st_uid == ::geteuid() &&
           QLocalServer::removeServer(path);
}

}  // namespace

ComeForwardListener::ComeForwardListener(const QString& path, std::function<void()> comeForward)
    : comeForward_(std::move(comeForward)), server_(new QLocalServer(this)) {
    if (clearStaleSocket(path) && server_->listen(path)) {
        connect(server_, &QLocalServer::newConnection, this, &ComeForwardListener::takeConnections);
    }
}

ComeForwardListener::~ComeForwardListener() {
    server_->close();
}

bool ComeForwardListener::listening() const {
    return server_->isListening();
}

void ComeForwardListener::takeConnections() {
    while (QLocalSocket* const connection = server_->nextPendingConnection()) {
        connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        if (!peerIsThisUser(*connection)) {
            connection->abort();
            continue;
        }
        connect(connection, &QLocalSocket::readyRead, this,
                [this, connection] { readRequest(*connection); });
        QTimer::singleShot(kRequestTimeoutMs, connection, [connection] { connection->abort(); });
    }
}

void ComeForwardListener::readRequest(QLocalSocket& connection) {
    if (connection.bytesAvailable() < kRequest.size()) {
        return;  // the rest is still on its way
    }
    const bool asked = connection.bytesAvailable() == kRequest.size() &&
                       connection.read(kRequest.size()) == kRequest;
    if (!asked) {
        connection.abort();
        return;
    }
    disconnect(&connection, &QLocalSocket::readyRead, this, nullptr);  // one request each
    comeForward_();
    connection.write(kAnswer);
    connection.disconnectFromServer();  // after the answer is written
}

bool askToComeForward(const QString& path, std::chrono::milliseconds patience) {
    const QDeadlineTimer deadline(patience);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(path);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(kRetryMs);
    }
    if (!peerIsThisUser(socket)) {
        return false;
    }
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
        return false;
    }
    QByteArray answer;
    while (answer.size() < kAnswer.size()) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        answer += socket.read(kAnswer.size() - answer.size());
    }
    return answer == kAnswer;
}

}  // namespace kagirio::ui
