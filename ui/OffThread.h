#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <QObject>

#include "ui/Desktop.h"
#include "ui/Guard.h"
#include "ui/Runtime.h"
#include "ui/WaitCursor.h"

class QWidget;

namespace kagirio::ui {

// Slow work of a window (a key derivation) run off the window's thread. While it runs the
// window keeps painting and the wait cursor shows (unless the work goes on unawaited, behind
// what the user does); the window asks busy() and takes no second request meanwhile.
// The work's typed answer, or the failure it threw, comes back on the window's thread and is
// handed to the answer handler through the guard every handler runs in. When the window is
// gone by then, the answer is dropped.
// The work gets copies of what it needs: it touches no widget, no book and no file.
class OffThread final : public QObject {
    Q_OBJECT
  public:
    enum class Wait { Shown, Unseen };

    // The work runs on the runtime's workers; what the answer handler throws is shown in the
    // desktop's error box.
    OffThread(Desktop& desktop, Runtime& runtime, QWidget& window, Wait wait = Wait::Shown);

    bool busy() const { return busy_; }

    template <typename Work, typename Then>
    void run(Work work, Then then);
    // The answer of the work running now is not wanted any more: it is dropped when it comes,
    // and the window is no longer busy.
    void drop();

  signals:
    void busyChanged(bool busy);

  private:
    // What the work hands back: its result, or what it threw, to be thrown again here.
    template <typename Result>
    class Answer {
      public:
        template <typename Call>
        void run(Call& work) noexcept {
            try {
                result_.emplace(work());
            } catch (...) {
                failure_ = std::current_exception();
            }
        }
        Result take() {
            if (failure_) {
                std::rethrow_exception(failure_);
            }
            return std::move(*result_);
        }

      private:
        std::optional<Result> result_;
        std::exception_ptr failure_;
    };

    void setBusy(bool busy);

    Desktop& desktop_;
    Runtime& runtime_;
    QWidget& window_;
    const Wait wait_;
    bool busy_ = false;
    std::optional<WaitCursor> waitCursor_;
    unsigned long long started_ = 0;  // pieces of work started, so a dropped answer is known
};

template <typename Work, typename Then>
void OffThread::run(Work work, Then then) {
    using Result = std::invoke_result_t<Work&>;
    auto answer = std::make_shared<Answer<Result>>();
    const unsigned long long ticket = ++started_;
    setBusy(true);
    runtime_.startWorker(
        &window_, [answer, work = std::move(work)]() mutable { answer->run(work); },
        [this, ticket, answer, then = std::move(then)]() mutable {
            if (ticket != started_ || !busy()) {
                return;  // dropped
            }
            setBusy(false);
            guarded(desktop_, [&] { then(answer->take()); });
        });
}

}  // namespace kagirio::ui
