#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace kagirio::ui {

// A later start of the program on a data folder asks the copy already running there to come
// forward, through a socket file in that folder. Only a process of the same user is answered
// or believed, and the one request there is does nothing but bring the windows forward:
// nothing received is ever read as a path, a command or data. The socket calls of the program
// are all here.

// The running copy's side. Each connection may send the request once; anything else, from
// anyone else or too slowly, is dropped unanswered. Only a few connections are held at once;
// any beyond them is closed at once, unanswered.
class ComeForwardListener final : public QObject {
    Q_OBJECT
  public:
    // Listens at `path`, in a folder this process holds. A socket file of this user left there
    // by a copy that was killed is replaced; anything else at that path is left alone, and then
    // nothing is listened to.
    ComeForwardListener(const QString& path, std::function<void()> comeForward);
    ~ComeForwardListener() override;  // removes the socket file
    ComeForwardListener(const ComeForwardListener&) = delete;
    ComeForwardListener& operator=(const ComeForwardListener&) = delete;

  private:
    struct Connection;

    void takeConnections();
    void readRequest(int fd);
    void drop(int fd);

    std::function<void()> comeForward_;
    QString path_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::map<int, std::unique_ptr<Connection>> connections_;
};

// The later start's side: asks the copy listening at `path` to come forward. True once it
// answered that it did, within `patience` (trying to reach it again meanwhile, since it may be
// starting up itself); false when nobody answers in time.
bool askToComeForward(const QString& path, std::chrono::milliseconds patience);

}  // namespace kagirio::ui
