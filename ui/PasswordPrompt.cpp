#include "ui/PasswordPrompt.h"

#include <utility>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

#include "ui/DirectInput.h"
#include "ui/ScreenCentre.h"

namespace kagirio::ui {

namespace {

// Refuses any edit after which the text no longer fits; the line edit then puts back the text
// and the cursor it had, as it does at its maximum length.
class FitsValidator final : public QValidator {
  public:
    FitsValidator(PasswordPrompt::Fits fits, QObject* parent)
        : QValidator(parent), fits_(std::move(fits)) {}

    State validate(QString& input, int& /*position*/) const override {
        return fits_(input) ? Acceptable : Invalid;
    }

  private:
    PasswordPrompt::Fits fits_;
};

}  // namespace

PasswordPrompt::PasswordPrompt(const QString& prompt, Fits fits, QWidget* parent)
    : QDialog(parent), field_(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("パスワード"));
    setWindowModality(Qt::ApplicationModal);

    field_->setEchoMode(QLineEdit::Password);
    takeDirectInputOnly(*field_);
    field_->setValidator(new FitsValidator(std::move(fits), field_));

    auto* const buttons = new QDialogButtonBox(this);
    QPushButton* const ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* const label = new QLabel(prompt, this);
    label->setTextFormat(Qt::PlainText);
    auto* const layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(field_);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    field_->setFocus();
}

std::optional<QString> PasswordPrompt::ask() {
    const bool accepted = exec() == QDialog::Accepted;
    std::optional<QString> text;
    if (accepted) {
        text = field_->text();
    }
    // setText (unlike clear) also drops the undo history, which would keep the typed text.
    field_->setText(QString());
    return text;
}

void PasswordPrompt::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    centreOnScreen(*this);
}

}  // namespace kagirio::ui
