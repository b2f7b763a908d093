#pragma once

#include <vector>

#include <QPointer>

#include "ui/Desktop.h"

class QDialog;

namespace kagirio::ui {

// The Desktop of the running program: real Qt boxes with the program's captions and buttons.
class QtDesktop final : public Desktop {
  public:
    QtDesktop() = default;
    QtDesktop(const QtDesktop&) = delete;
    QtDesktop& operator=(const QtDesktop&) = delete;

    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    bool confirm(const QString& question) override;
    bool confirmDefaultNo(const QString& question) override;
    std::optional<ChosenFile> chooseFileToWrite(const QString& caption,
                                                const QStringList& filters) override;
    std::optional<QString> chooseFileToRead(const QString& caption,
                                            const QStringList& filters) override;
    std::optional<QString> askPassword(const QString& prompt,
                                       const std::function<bool(const QString&)>& fits) override;
    void closeBoxes() override;
    bool openUrl(const QString& url) override;

  private:
    bool ask(const QString& question, bool yesByDefault);

    // The boxes running now, the innermost last: each runs in an event loop of its own, nested
    // in the one of the box before it.
    std::vector<QPointer<QDialog>> openBoxes_;
};

}  // namespace kagirio::ui
