#include "windows/ValueField.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include "windows/WindowStyle.h"

namespace kagirio::windows {

namespace {

// The room a line edit leaves its text on either side, inside the frame and the margins.
constexpr int kTextPadding = 2;

// "…" over the right end of a field whose value is cut there; it follows the field's text,
// cursor, focus, size and font.
class EndMark final : public QLabel {
  public:
    explicit EndMark(QLineEdit& field) : QLabel(QStringLiteral("…"), &field), field_(field) {
        setObjectName(QStringLiteral("endMark"));
        setAlignment(Qt::AlignCenter);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
        setAttribute(Qt::WA_TransparentForMouseEvents);  // a click still reaches the field
        field.installEventFilter(this);
        connect(&field, &QLineEdit::textChanged, this, &EndMark::follow);
        connect(&field, &QLineEdit::cursorPositionChanged, this, &EndMark::follow);
        follow();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::FocusIn:
            case QEvent::FocusOut:
            case QEvent::Resize:
            case QEvent::FontChange:
            case QEvent::StyleChange:
                follow();
                break;
            default:
                break;
        }
        return QLabel::eventFilter(watched, event);
    }

  private:
    // The text's right edge inside the field, in the field's coordinates.
    int textRight() const {
        const int frame = field_.hasFrame() ? field_.style()->pixelMetric(
                                                  QStyle::PM_DefaultFrameWidth, nullptr, &field_)
                                            : 0;
        return field_.width() - frame - field_.textMargins().right() - kTextPadding;
    }
    int textLeft() const {
        const int frame = field_.hasFrame() ? field_.style()->pixelMetric(
                                                  QStyle::PM_DefaultFrameWidth, nullptr, &field_)
                                            : 0;
        return frame + field_.textMargins().left() + kTextPadding;
    }

    // Shown while the field, left alone, shows its value from the start and the value is
    // wider than the room it has.
    void follow() {
        const QString shown = field_.displayText();
        const bool cut = !field_.hasFocus() && field_.cursorPosition() == 0 &&
                         field_.fontMetrics().horizontalAdvance(shown) > textRight() - textLeft();
        if (!cut) {
            hide();
            return;
        }
        setFont(field_.font());
        const int width = fontMetrics().horizontalAdvance(text()) + kTextPadding;
        const int frame = textLeft() - kTextPadding - field_.textMargins().left();
        setGeometry(textRight() + kTextPadding - width, frame, width, field_.height() - 2 * frame);
        show();
    }

    QLineEdit& field_;
};

}  // namespace

void makeValueField(QLineEdit& field) {
    useValueFont(field);
    new EndMark(field);
}

void showValue(QLineEdit& field, const QString& text) {
    field.setText(text);
    field.setCursorPosition(0);
}

}  // namespace kagirio::windows
