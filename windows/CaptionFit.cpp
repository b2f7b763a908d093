#include "windows/CaptionFit.h"

#include <algorithm>
#include <utility>

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace kagirio::windows {

namespace {

// Between a caption and the frame around it, so that no glyph touches the frame.
constexpr int kClearance = 1;

// Every caption is laid out for the window's font; a shrunk one starts from it again.
int fullPixelSize(const QWidget& control) {
    const QFont font = control.window()->font();
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

void setPixelSize(QWidget& control, int pixels) {
    if (control.font().pixelSize() == pixels) {
        return;
    }
    QFont font = control.font();
    font.setPixelSize(pixels);
    control.setFont(font);
}

// Tries each size from the full one down and keeps the first the caption fits at; false when
// it does not fit even at the smallest, which it then keeps.
template <typename Fits>
bool shrinkUntil(QWidget& control, Fits fits) {
    for (int pixels = fullPixelSize(control); pixels >= kSmallestCaptionPixels; --pixels) {
        setPixelSize(control, pixels);
        if (fits()) {
            return true;
        }
    }
    return false;
}

int captionRoom(const QPushButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    if (button.autoDefault()) {
        option.features |= QStyleOptionButton::AutoDefaultButton;
    }
    if (button.isDefault()) {
        option.features |= QStyleOptionButton::DefaultButton;
    }
    const QRect inside =
        button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    return inside.width() - 2 * kClearance;
}

bool captionFits(const QPushButton& button) {
    const QFontMetrics metrics(button.font());
    return metrics.size(Qt::TextShowMnemonic, button.text()).width() <= captionRoom(button);
}

bool framedCaptionFits(const QLabel& label) {
    const QFontMetrics metrics(label.font());
    return metrics.horizontalAdvance(label.text()) <= label.contentsRect().width() - 2 * kClearance;
}

// The rows a label's text covers, in its window's coordinates: from the top of its glyphs to
// its baseline, and the lowest row its glyphs or underline reach.
struct TextRows {
    int top;
    int baseline;
    int bottom;
};

TextRows textRows(const QLabel& label) {
    const QFontMetrics metrics(label.font());
    const QRect drawn = label.style()->itemTextRect(metrics, label.contentsRect(),
                                                    label.alignment(), true, label.text());
    const int baseline = label.y() + drawn.top() + metrics.ascent();
    const QRect glyphs = metrics.tightBoundingRect(label.text());
    int below = glyphs.bottom();
    if (label.font().underline()) {
        below = std::max(below, metrics.underlinePos() + metrics.lineWidth() - 1);
    }
    return {baseline + glyphs.top(), baseline, baseline + below};
}

bool isSizedToText(const QLabel& label) {
    return label.frameWidth() == 0;
}

// The rows a control takes: its place, or for a label sized to its text, its glyphs above the
// baseline (its place reaches higher and lower than its glyphs with a tall font).
std::pair<int, int> rowsTaken(const QWidget& control) {
    const auto* label = qobject_cast<const QLabel*>(&control);
    if (label != nullptr && isSizedToText(*label) && !label->text().isEmpty()) {
        const TextRows rows = textRows(*label);
        return {rows.top, rows.baseline - 1};
    }
    return {control.geometry().top(), control.geometry().bottom()};
}

// How far the label may reach to the right: up to the nearest control whose rows meet those of
// its glyphs above the baseline, or up to the window's edge.
int rightLimit(const QLabel& label, const TextRows& rows) {
    const QWidget& window = *label.parentWidget();
    int limit = window.width();
    for (const QWidget* other : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const auto [top, bottom] = rowsTaken(*other);
        if (other != &label && other->x() > label.x() && top < rows.baseline &&
            bottom >= rows.top) {
            limit = std::min(limit, other->x());
        }
    }
    return limit;
}

// The label's own width is its text's rounded up, a pixel more than the text with a face of
// fractional advances; the text itself is what must end in time.
int textRight(const QLabel& label) {
    const QFontMetrics metrics(label.font());
    return label.x() + label.contentsRect().left() + metrics.horizontalAdvance(label.text());
}

bool labelFits(const QLabel& label) {
    const TextRows rows = textRows(label);
    return textRight(label) <= rightLimit(label, rows) && rows.top >= 0 &&
           rows.bottom < label.parentWidget()->height();
}

// A label sized to its text: resized with each smaller font.
bool fitSizedLabel(QLabel& label) {
    return shrinkUntil(label, [&label] {
        label.adjustSize();
        return labelFits(label);
    });
}

void fitLabel(QLabel& label) {
    if (label.text().isEmpty()) {
        return;  // a picture, or a display with nothing shown yet
    }
    if (isSizedToText(label)) {
        fitSizedLabel(label);
    } else {
        shrinkUntil(label, [&label] { return framedCaptionFits(label); });
    }
}

}  // namespace

void fitCaptions(QWidget& window) {
    for (QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            fitCaption(*button);
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            fitLabel(*label);
        }
    }
}

void fitCaption(QPushButton& button) {
    shrinkUntil(button, [&button] { return captionFits(button); });
}

void showFitted(QLabel& label, const QString& text) {
    label.setText(text);
    if (fitSizedLabel(label)) {
        return;
    }
    const int room = rightLimit(label, textRows(label)) - label.x();
    label.setText(QFontMetrics(label.font()).elidedText(text, Qt::ElideRight, room));
    label.adjustSize();
}

}  // namespace kagirio::windows
