#pragma once

#include "ui/Desktop.h"

namespace kagirio::ui {

// The Desktop of the running program: real Qt boxes with the program's captions and buttons.
class QtDesktop final : public Desktop {
  public:
    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    bool confirm(const QString& question) override;
    QString askPassword(const QString& prompt,
                        const std::function<bool(const QString&)>& fits) override;
    void openUrl(const QString& url) override;
    std::unique_ptr<IntervalTimer> createTimer() override;
    void endProgram() override;
};

}  // namespace kagirio::ui
