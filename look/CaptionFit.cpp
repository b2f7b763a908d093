#include "look/CaptionFit.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include "look/CaptionText.h"

namespace kagirio::look {

namespace {

// Between a caption and the frame around it, so that no glyph touches the frame.
constexpr int kClearance = 1;
// The lowest glyphs a title is likely to hold.
const QString kTallGlyphs = QStringLiteral("（漢字）「Ｈ」gjpqy|");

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

// Tries each size from the full one down, set on every control at once, and keeps the first
// at which they all fit; false when they do not fit even at the smallest, which they then keep.
template <typename Control, typename Fits>
bool shrinkUntil(const std::vector<Control*>& controls, Fits fits) {
    for (int pixels = fullPixelSize(*controls.front()); pixels >= kSmallestCaptionPixels;
         --pixels) {
        for (Control* control : controls) {
            setPixelSize(*control, pixels);
        }
        if (std::all_of(controls.begin(), controls.end(),
                        [&fits](Control* control) { return fits(*control); })) {
            return true;
        }
    }
    return false;
}

// ---- Buttons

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
    return captionWidth(button.font(), button.text()) <= captionRoom(button);
}

bool touches(const QWidget& a, const QWidget& b) {
    return a.geometry().adjusted(-1, -1, 1, 1).intersects(b.geometry());
}

// The button and every button of its window that touches it, or touches one that does.
std::vector<QPushButton*> rowOrColumnOf(QPushButton& button) {
    const QList<QPushButton*> all =
        button.parentWidget()->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    std::vector<QPushButton*> found{&button};
    for (std::size_t next = 0; next < found.size(); ++next) {
        for (QPushButton* other : all) {
            if (std::find(found.begin(), found.end(), other) == found.end() &&
                touches(*other, *found[next])) {
                found.push_back(other);
            }
        }
    }
    return found;
}

// ---- Labels

bool isSizedToText(const QLabel& label) {
    return label.frameWidth() == 0 && label.pixmap().isNull();
}

// The box of one glyph, relative to the baseline. Each is shaped once per face and size: the
// windows ask for the same letters again and again, and shaping them is what fitting costs at
// start.
QRect glyphBox(const QFontMetrics& metrics, const QFont& font, QChar character) {
    if (!RememberedMeasures::active()) {
        return metrics.tightBoundingRect(QString(character));
    }
    static QHash<QString, QHash<char16_t, QRect>> known;
    QHash<char16_t, QRect>& ofFont = known[measureKey(font)];
    const auto found = ofFont.constFind(character.unicode());
    if (found != ofFont.constEnd()) {
        return *found;
    }
    return ofFont[character.unicode()] = metrics.tightBoundingRect(QString(character));
}

// The rows the glyphs of a text cover, relative to the baseline. Glyph by glyph: the box Qt
// gives a whole line of mixed scripts can miss a row.
QRect glyphRows(const QFontMetrics& metrics, const QFont& font, const QString& text) {
    QRect rows;
    for (const QChar character : text) {
        if (!character.isSpace()) {
            rows |= glyphBox(metrics, font, character);
        }
    }
    return rows;
}

// How far the label's text may be raised: the room its face leaves above its glyphs.
int roomAboveGlyphs(const QLabel& label) {
    const QFontMetrics metrics(label.font());
    return std::max(0, metrics.ascent() + glyphRows(metrics, label.font(), label.text()).top());
}

// Where the label's style puts its text inside its contents, shaped once for each face, text,
// room and alignment: fitting asks for it for every label against every other, at each size.
QRect drawnText(const QLabel& label, const QFontMetrics& metrics) {
    const QRect contents = label.contentsRect();
    if (!RememberedMeasures::active()) {
        return label.style()->itemTextRect(metrics, contents, label.alignment(), true,
                                           label.text());
    }
    static QHash<QString, QRect> known;
    const QString key = measureKey(label.font()) +
                        QStringLiteral("%1 %2 %3\n")
                            .arg(contents.width())
                            .arg(contents.height())
                            .arg(static_cast<int>(label.alignment())) +
                        label.text();
    auto found = known.constFind(key);
    if (found == known.constEnd()) {
        const QRect atOrigin(QPoint(0, 0), contents.size());
        found = known.insert(key, label.style()->itemTextRect(metrics, atOrigin, label.alignment(),
                                                              true, label.text()));
    }
    return found->translated(contents.topLeft());
}

// Where a label draws its glyphs (and underline), in its window's coordinates.
QRect textBox(const QLabel& label) {
    const QFontMetrics metrics(label.font());
    const QRect drawn = drawnText(label, metrics);
    const int baseline = label.y() + drawn.top() + metrics.ascent();
    const QRect glyphs = glyphRows(metrics, label.font(), label.text());
    int below = glyphs.bottom();
    if (label.font().underline()) {
        below = std::max(below, metrics.underlinePos() + metrics.lineWidth() - 1);
    }
    const int left = label.x() + drawn.left();
    return QRect(QPoint(left, baseline + glyphs.top()),
                 QPoint(left + labelTextWidth(label.font(), label.text()) - 1, baseline + below));
}

// The place a control takes that a label's glyphs must keep clear of.
QRect placeTaken(const QWidget& control) {
    const auto* label = qobject_cast<const QLabel*>(&control);
    if (label != nullptr && isSizedToText(*label)) {
        return label->text().isEmpty() ? QRect() : textBox(*label);
    }
    return control.geometry();
}

bool labelFits(const QLabel& label) {
    const QRect box = textBox(label);
    const QWidget& window = *label.parentWidget();
    if (!window.rect().contains(box) || box.top() < label.y()) {
        return false;
    }
    const QList<QWidget*> others = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return std::none_of(others.begin(), others.end(), [&](const QWidget* other) {
        return other != &label && placeTaken(*other).intersects(box);
    });
}

// The label at the top of its text, raised by `raise` pixels, and as tall as its glyphs
// reach, so that it never cuts off their lowest row.
void sizeToText(QLabel& label, int raise) {
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A raised text starts above the label's own top: a margin below zero, which the safe
    // area (none on a desktop) would otherwise round up to zero.
    label.setAttribute(Qt::WA_ContentsMarginsRespectsSafeArea, false);
    label.setContentsMargins(0, -raise, 0, 0);
    label.adjustSize();
    const int glyphsEnd = textBox(label).bottom() + 1 - label.y();
    if (glyphsEnd > label.height()) {
        label.resize(label.width(), glyphsEnd);
    }
}

// The largest size at which the label fits; at each size its text is raised only as far as it
// must be, into the room its face leaves above its glyphs.
bool fitSizedLabels(const std::vector<QLabel*>& labels) {
    return shrinkUntil(labels, [](QLabel& shrunk) {
        for (int raise = 0; raise <= roomAboveGlyphs(shrunk); ++raise) {
            sizeToText(shrunk, raise);
            if (labelFits(shrunk)) {
                return true;
            }
        }
        return false;
    });
}

// The label and the labels sized to their text stacked with it, line under line at its left
// edge: the lines of one text, which share one size.
std::vector<QLabel*> linesOf(QLabel& label) {
    const QList<QLabel*> all =
        label.parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    const int lineHeight = fullPixelSize(label);
    std::vector<QLabel*> found{&label};
    for (std::size_t next = 0; next < found.size(); ++next) {
        for (QLabel* other : all) {
            if (std::find(found.begin(), found.end(), other) == found.end() &&
                isSizedToText(*other) && !other->text().isEmpty() && other->x() == label.x() &&
                std::abs(other->y() - found[next]->y()) <= lineHeight) {
                found.push_back(other);
            }
        }
    }
    return found;
}

bool framedCaptionFits(const QLabel& label) {
    return labelTextWidth(label.font(), label.text()) <=
           label.contentsRect().width() - 2 * kClearance;
}

void fitLabel(QLabel& label) {
    if (label.text().isEmpty()) {
        return;  // a picture, or a display with nothing shown yet
    }
    if (isSizedToText(label)) {
        fitSizedLabels(linesOf(label));
    } else {
        shrinkUntil(std::vector<QLabel*>{&label}, framedCaptionFits);
    }
}

// How far the label may reach to the right: up to the nearest control beside its glyphs, or
// up to the window's edge.
int rightLimit(const QLabel& label) {
    const QRect box = textBox(label);
    const QWidget& window = *label.parentWidget();
    int limit = window.width();
    for (const QWidget* other : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect taken = placeTaken(*other);
        if (other != &label && other->x() > label.x() && taken.top() <= box.bottom() &&
            taken.bottom() >= box.top()) {
            limit = std::min(limit, other->x());
        }
    }
    return limit;
}

}  // namespace

void fitCaptions(QWidget& window) {
    const RememberedMeasures remembered;
    for (QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            fitCaption(*button);
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            fitLabel(*label);
        }
    }
}

void fitCaption(QPushButton& button) {
    const RememberedMeasures remembered;
    shrinkUntil(rowOrColumnOf(button), captionFits);
}

void showFitted(QLabel& label, const QString& text) {
    label.setText(text);
    if (fitSizedLabels({&label})) {
        return;
    }
    const int room = rightLimit(label) - label.x();
    label.setText(QFontMetrics(label.font()).elidedText(text, Qt::ElideRight, room));
    sizeToText(label, roomAboveGlyphs(label));
}

int textRowHeight(const QFont& font) {
    const RememberedMeasures remembered;  // glyphs of our own, measured at every layout
    const QFontMetrics metrics(font);
    const int below =
        std::max(metrics.descent(), glyphRows(metrics, font, kTallGlyphs).bottom() + 1);
    return metrics.ascent() + below;
}

}  // namespace kagirio::look
