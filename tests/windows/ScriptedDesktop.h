#pragma once

#include <deque>
#include <memory>
#include <ostream>
#include <vector>

#include <QPointer>
#include <QString>
#include <QStringList>

#include "ui/Desktop.h"
#include "ui/IntervalTimer.h"

namespace kagirio::testing {

// A timer the test fires by hand.
class FakeTimer final : public ui::IntervalTimer {
    Q_OBJECT
  public:
    void setInterval(std::uint32_t milliseconds) override { interval_ = milliseconds; }
    std::uint32_t interval() const override { return interval_; }
    void start() override { active_ = true; }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    // What the real timer does when the interval has passed.
    void fire() { emit timeout(); }

  private:
    std::uint32_t interval_ = 0;
    bool active_ = false;
};

// Answers the program's boxes from a script and records every box and every URL handed to
// the desktop, as "message: ...", "error: ...", "question: ...", "prompt: ..." or "open: ...",
// and the end of the program as "end".
// A question or prompt the script did not expect fails the test and is answered no / empty.
class ScriptedDesktop final : public ui::Desktop {
  public:
    ~ScriptedDesktop() override;

    // What a prompt answered with this gets: キャンセル (Esc, the close box alike).
    static inline const QString kCancel = QStringLiteral("<キャンセル>");
    // Queues the answers to the next questions ("yes"/"no") and prompts (any other text, typed
    // and OK'd; "" for OK on an empty field; kCancel), in the order they come.
    void answer(std::initializer_list<QString> answers);
    // The boxes shown since the last call.
    QStringList takeShown();
    // The timer made last: the auto-clear timer of the newest main window.
    FakeTimer& timer() const { return *timers_.back(); }

    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    bool confirm(const QString& question) override;
    std::optional<QString> askPassword(const QString& prompt,
                                       const std::function<bool(const QString&)>& fits) override;
    void openUrl(const QString& url) override;
    std::unique_ptr<ui::IntervalTimer> createTimer() override;
    void endProgram() override { shown_ << QStringLiteral("end"); }
    // Work meant for another thread waits here until the test lets it run.
    void startWorker(QObject* context, std::function<void()> work,
                     std::function<void()> done) override;
    std::size_t pendingWork() const { return pending_.size(); }
    // Runs the waiting work and hands each answer back, as the worker would, until none is
    // left (an answer may start more). Returns how many pieces of work ran.
    int finishWork();

  private:
    QString nextAnswer(const QString& box);

    std::deque<QString> answers_;
    QStringList shown_;
    std::vector<FakeTimer*> timers_;
    struct Pending {
        QPointer<QObject> context;
        std::function<void()> work;
        std::function<void()> done;
    };
    std::deque<Pending> pending_;
};

}  // namespace kagirio::testing

QT_BEGIN_NAMESPACE
// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << "{ ";
    for (const QString& text : texts) {
        PrintTo(text, out);
        *out << ' ';
    }
    *out << '}';
}
QT_END_NAMESPACE
