#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QString>

class QLineEdit;
class QShowEvent;

namespace kagirio::ui {

// The modal password prompt: caption "パスワード", the prompt text, a masked field that only
// takes text for which fits() holds, "OK" (default, Enter) and "キャンセル" (Esc).
class PasswordPrompt final : public QDialog {
    Q_OBJECT
  public:
    using Fits = std::function<bool(const QString&)>;

    PasswordPrompt(const QString& prompt, Fits fits, QWidget* parent = nullptr);

    // Runs the prompt. OK gives the typed text; キャンセル, Esc and closing give nullopt.
    // The field is emptied afterwards, so the password stays only with the caller.
    std::optional<QString> ask();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLineEdit* field_;
};

}  // namespace kagirio::ui
