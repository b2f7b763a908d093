#include "windows/ValueField.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QtMath>

#include "look/WindowStyle.h"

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
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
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
        // A field on its way out still sends events (its QWidget part gives up the focus),
        // when it is no line edit any more: nothing to follow then.
        if (qobject_cast<QLineEdit*>(watched) == nullptr) {
            return QLabel::eventFilter(watched, event);
        }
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
    int frameWidth() const {
        return field_.hasFrame()
                   ? field_.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &field_)
                   : 0;
    }
    // Where the text starts and ends inside the field, in the field's coordinates.
    int textLeft() const { return frameWidth() + field_.textMargins().left() + kTextPadding; }
    int textRight() const {
        return field_.width() - frameWidth() - field_.textMargins().right() - kTextPadding;
    }

    // Shown while the field, left alone, shows its value from the start and the value is
    // wider than the room it has. It covers whole characters: a glyph cut in half could read
    // as another character.
    void follow() {
        const QString shown = field_.displayText();
        const QFontMetrics metrics = field_.fontMetrics();
        const int room = textRight() - textLeft();
        if (field_.hasFocus() || field_.cursorPosition() != 0 ||
            metrics.horizontalAdvance(shown) <= room) {
            hide();
            return;
        }
        setFont(field_.font());
        const int left = textLeft() + wholeCharactersWidth(
                                          shown, room - fontMetrics().horizontalAdvance(text()));
        setGeometry(left, frameWidth(), textRight() + kTextPadding - left,
                    field_.height() - 2 * frameWidth());
        show();
    }

    // How wide the first characters of the text are that fit in the width whole. Measured as
    // one run each time: glyph advances are fractions of a pixel, and a sum of rounded ones
    // drifts from where the field draws them. Measured in place: no copy of a password's
    // characters is made.
    int wholeCharactersWidth(const QString& text, int width) const {
        const QFontMetricsF metrics(field_.font());
        qreal used = 0;
        for (qsizetype at = 0; at < text.size();) {
            at += text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
            const qreal next = metrics.horizontalAdvance(text, static_cast<int>(at));
            if (next > width) {
                break;
            }
            used = next;
        }
        return qCeil(used);
    }

    QLineEdit& field_;
};

}  // namespace

void makeValueField(QLineEdit& field) {
    look::useValueFont(field);
    new EndMark(field);
}

void showValue(QLineEdit& field, const QString& text) {
    field.setText(text);
    field.setCursorPosition(0);
}

}  // namespace kagirio::windows
