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
    void start() override {
        active_ = true;
        ++starts_;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    // What the real timer does when the interval has passed.
    void fire() { emit timeout(); }
    // How often the countdown was (re)started.
    int starts() const { return starts_; }

  private:
    std::uint32_t interval_ = 0;
    int starts_ = 0;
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
    // Queues the answers to the next questions ("yes"/"no"), prompts (any other text, typed
    // and OK'd; "" for OK on an empty field; kCancel) and file dialogs (a path, file(), or
    // kCancel), in the order they come.
    void answer(std::initializer_list<QString> answers);
    // A file dialog's answer: this file, with the filter of this index chosen.
    static QString file(const QString& path, int filter);
    // The boxes shown since the last call.
    QStringList takeShown();
    // The newest timer of that name: "autoClearTimer" (of the newest main window) or
    // "autoLockTimer" (the idle time).
    FakeTimer& timer(const char* name = "autoClearTimer") const;
    // Runs `during` when the next box or prompt opens, as if it happened while the box waits
    // for the user; it must close the box (closeBoxes()), which then answers no / キャンセル / OK.
    void whileNextBoxOpen(std::function<void()> during);

    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    bool confirm(const QString& question) override;
    // Recorded as "question, no by default: ...".
    bool confirmDefaultNo(const QString& question) override;
    // Recorded as "save file: <caption>". Where the chosen file exists, the dialog's own
    // question comes next, recorded as "replace: <path>" and answered "yes" or "no"; no
    // leaves the dialog with nothing chosen, as the user then cancels it.
    std::optional<ChosenFile> chooseFileToWrite(const QString& caption,
                                                const QStringList& filters) override;
    // Recorded as "read file: <caption>".
    std::optional<QString> chooseFileToRead(const QString& caption,
                                            const QStringList& filters) override;
    std::optional<QString> askPassword(const QString& prompt,
                                       const std::function<bool(const QString&)>& fits) override;
    // Recorded as "closed"; closes only a box that is open in whileNextBoxOpen().
    void closeBoxes() override;
    // Recorded; false, as on a desktop without a browser, once opensUrls is false.
    bool openUrl(const QString& url) override;
    bool opensUrls = true;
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
    // Records a box and runs what happens while it is open; true when that closed it.
    bool openBox(const QString& box);
    // The answer to a question or prompt; nullopt when the box was closed meanwhile.
    std::optional<QString> nextAnswer(const QString& box);

    std::deque<QString> answers_;
    std::function<void()> duringNextBox_;
    int openBoxes_ = 0;
    bool boxClosed_ = false;
    QStringList shown_;
    std::vector<QPointer<FakeTimer>> timers_;  // a timer goes with its window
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
