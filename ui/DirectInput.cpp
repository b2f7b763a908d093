#include "ui/DirectInput.h"

#include <QEvent>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QObject>

namespace kagirio::ui {

namespace {

// A line edit answers the input method's "enabled?" itself (yes, unless read-only), whatever
// its WA_InputMethodEnabled says; so this filter answers the input method's questions for it.
class DirectInputFilter final : public QObject {
  public:
    explicit DirectInputFilter(QLineEdit& field) : QObject(&field), field_(field) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &field_) {
            return false;
        }
        if (event->type() == QEvent::ReadOnlyChange) {
            field_.setAttribute(Qt::WA_InputMethodEnabled, false);  // setReadOnly turns it on
            return false;
        }
        if (event->type() != QEvent::InputMethodQuery) {
            return false;
        }
        answer(static_cast<QInputMethodQueryEvent&>(*event));
        return true;
    }

  private:
    void answer(QInputMethodQueryEvent& query) const {
        const Qt::InputMethodQueries queries = query.queries();
        for (int bit = 0; bit < 32; ++bit) {
            const auto asked = static_cast<Qt::InputMethodQuery>(1u << bit);
            if (queries.testFlag(asked)) {
                query.setValue(asked, asked == Qt::ImEnabled ? QVariant(false)
                                                             : field_.inputMethodQuery(asked));
            }
        }
        query.accept();
    }

    QLineEdit& field_;
};

}  // namespace

void takeDirectInputOnly(QLineEdit& field) {
    field.setAttribute(Qt::WA_InputMethodEnabled, false);
    field.setInputMethodHints(field.inputMethodHints() | Qt::ImhHiddenText | Qt::ImhSensitiveData |
                              Qt::ImhNoPredictiveText);
    field.installEventFilter(new DirectInputFilter(field));
}

}  // namespace kagirio::ui
