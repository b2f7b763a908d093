#pragma once

#include <memory>

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace kagirio::store {
class Book;
}

namespace kagirio::secretservice {

class ServiceTree;

// The freedesktop Secret Service on a bus, for one book.
class SecretService : public QObject {
    Q_OBJECT
  public:
    SecretService(QDBusConnection bus, store::Book& book, QObject* parent = nullptr);
    ~SecretService() override;  // completes waiting prompts as dismissed, releases the name

    enum class State { Serving, TakenByOther, NoBus };
    // owner: the program holding the name (its process name), when taken
    struct Started {
        State state;
        QString owner;
    };
    Started start();  // registers the objects, asks for org.freedesktop.secrets (never queued)
    void stop();      // prompts dismissed, objects unregistered, the name released
    bool serving() const;

    // What the program tells it:
    void bookOpened();     // a login: waiting prompts complete with the objects they unlock
    void bookLocked();     // a lock: nothing readable through any session from now on
    void unlockRefused();  // the login window was left (Esc): waiting prompts complete dismissed
    bool promptsWaiting() const;

  signals:
    void unlockWanted();  // a client's Prompt() wants the book open: bring the login window forward
    void lockWanted();    // a client called Lock
    void itemsChanged();  // a client created, changed or deleted an item: lists refresh

  private:
    QDBusConnection bus_;
    store::Book& book_;
    std::unique_ptr<ServiceTree> tree_;
    bool serving_ = false;
};

}  // namespace kagirio::secretservice
