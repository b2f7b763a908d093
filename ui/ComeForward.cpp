#include "ui/ComeForward.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

namespace kagirio::ui {

namespace {

constexpr std::string_view kRequest = "raise\n";
constexpr std::string_view kAnswer = "raised\n";
// How long a connection may take to send its request before it is dropped.
constexpr int kRequestTimeoutMs = 2000;
// Between two tries to reach a copy that is not listening yet.
constexpr std::chrono::milliseconds kRetry(20);
constexpr int kBacklog = 4;
// Connections waiting for their request at once; more are closed as soon as they come, so a
// flood of them never takes the descriptors the windows need (a display connection, a file).
constexpr std::size_t kMaxConnections = 8;
// Connections taken in one go before the windows' events get their turn again (the rest
// waiting keep the socket readable, so they are taken next time round).
constexpr int kAcceptsAtOnce = 64;

// The socket's address; nullopt when the path is too long for one (a very deep data folder:
// the later start then gets the answer of a copy that does not listen).
std::optional<sockaddr_un> addressOf(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof address.sun_path) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    return address;
}

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// Clears the way for listening at `path`: true when nothing is there, or a socket file of this
// user, which is removed (the caller holds the folder, so no live copy listens on it). A link,
// a file or a folder of that name is never removed or followed.
bool clearStaleSocket(const QByteArray& path) {
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0) {
        return errno == ENOENT;
    }
    return S_ISSOCK(status.st_mode) && status.st_uid == ::geteuid() &&
           ::unlink(path.constData()) == 0;
}

int listenAt(const QString& path) {
    const std::optional<sockaddr_un> address = addressOf(path);
    if (!address || !clearStaleSocket(QFile::encodeName(path))) {
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::listen(fd, kBacklog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits until the descriptor can be read or written, at most until the deadline.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline) {
    pollfd watched{fd, events, 0};
    for (;;) {
        const int result = ::poll(&watched, 1, static_cast<int>(deadline.remainingTime()));
        if (result < 0 && errno == EINTR) {
            continue;
        }
        return result > 0;
    }
}

// A connected socket to the listener, or -1 once the deadline passed. Not blocking: a
// connect to a listener whose queue is full (a copy stopped, or stuck) would wait with no end.
int connectBefore(const sockaddr_un& address, const QDeadlineTimer& deadline) {
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return -1;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return fd;
        }
        ::close(fd);
        if (deadline.hasExpired()) {
            return -1;
        }
        std::this_thread::sleep_for(kRetry);
    }
}

}  // namespace

// One connection of a later start, dropped unanswered when its request is late.
struct ComeForwardListener::Connection {
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QTimer> timeout;
    std::string received;
};

ComeForwardListener::ComeForwardListener(const QString& path, std::function<void()> comeForward)
    : comeForward_(std::move(comeForward)), path_(path), fd_(listenAt(path)) {
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this,
                &ComeForwardListener::takeConnections);
    }
}

ComeForwardListener::~ComeForwardListener() {
    for (auto& [fd, connection] : connections_) {
        connection.reset();  // its notifier goes before the descriptor it watches
        ::close(fd);
    }
    if (fd_ >= 0) {
        delete notifier_;
        ::close(fd_);
        ::unlink(QFile::encodeName(path_).constData());
    }
}

void ComeForwardListener::takeConnections() {
    for (int taken = 0; taken < kAcceptsAtOnce; ++taken) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return;  // none waiting (EAGAIN), or one that went away meanwhile
        }
        if (connections_.size() >= kMaxConnections || !peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(connection->readable.get(), &QSocketNotifier::activated, this,
                [this, fd] { readRequest(fd); });
        connection->timeout = std::make_unique<QTimer>();
        connection->timeout->setSingleShot(true);
        connect(connection->timeout.get(), &QTimer::timeout, this, [this, fd] { drop(fd); });
        connection->timeout->start(kRequestTimeoutMs);
        connections_[fd] = std::move(connection);
    }
}

void ComeForwardListener::readRequest(int fd) {
    Connection& connection = *connections_.at(fd);
    char buffer[16];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        }
        drop(fd);  // gone before it asked
        return;
    }
    connection.received.append(buffer, static_cast<std::size_t>(got));
    if (connection.received.size() < kRequest.size() &&
        std::string_view(kRequest).starts_with(connection.received)) {
        return;  // the rest is still on its way
    }
    if (connection.received != kRequest) {
        drop(fd);
        return;
    }
    comeForward_();
    ::send(fd, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
    drop(fd);  // one request each
}

void ComeForwardListener::drop(int fd) {
    const auto found = connections_.find(fd);
    if (found == connections_.end()) {
        return;
    }
    // Deleted later: this may run from the notifier's or the timer's own signal.
    found->second->readable->setEnabled(false);
    found->second->timeout->stop();
    found->second->readable.release()->deleteLater();
    found->second->timeout.release()->deleteLater();
    connections_.erase(found);
    ::close(fd);
}

bool askToComeForward(const QString& path, std::chrono::milliseconds patience) {
    const std::optional<sockaddr_un> address = addressOf(path);
    if (!address) {
        return false;
    }
    const QDeadlineTimer deadline(patience);
    const int fd = connectBefore(*address, deadline);
    if (fd < 0) {
        return false;
    }
    std::string answer;
    const bool asked =
        peerIsThisUser(fd) && ::send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL) ==
                                  static_cast<ssize_t>(kRequest.size());
    while (asked && answer.size() < kAnswer.size() && waitFor(fd, POLLIN, deadline)) {
        char buffer[16];
        const ssize_t got = ::recv(fd, buffer, kAnswer.size() - answer.size(), 0);
        if (got <= 0) {
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return answer == kAnswer;
}

}  // namespace kagirio::ui
