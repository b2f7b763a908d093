#pragma once

#include <cstdint>
#include <memory>

#include <QObject>

#include "ui/IntervalTimer.h"
#include "ui/Runtime.h"

namespace kagirio::ui {

// Notices when no key is pressed and no mouse button clicked in any window of the program for
// a given time. It looks at every event of the application on its way, so a box or the
// editor counts as much as the main window.
class IdleWatch final : public QObject {
    Q_OBJECT
  public:
    explicit IdleWatch(Runtime& runtime);

    // Starts the countdown from now; 0 minutes watches nothing.
    void start(std::uint32_t minutes);
    void stop();

  signals:
    // The whole time passed without a key or a click; the watch has stopped.
    void idle();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void elapse();

    std::unique_ptr<IntervalTimer> timer_;
};

}  // namespace kagirio::ui
