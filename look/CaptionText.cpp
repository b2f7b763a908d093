#include "look/CaptionText.h"

#include <cmath>
#include <vector>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QWidget>

namespace kagirio::look {

namespace {

// The full-width forms of the ASCII letters, digits and signs.
bool isFullWidthForm(QChar character) {
    return character.unicode() >= 0xFF01 && character.unicode() <= 0xFF5E;
}

// What a face sets at least this share of an em wide it draws full width.
constexpr qreal kFullWidth = 0.9;
// The room on each side of a character set close: about what a proportional face leaves.
constexpr qreal kSideRoom = 1.0 / 16;

// A part of a caption: a run drawn as it is, or one full-width form set close.
struct Piece {
    QString text;
    bool close;
};

// The caption in pieces; empty when no character is to be set close. A mnemonic mark before a
// full-width form keeps the caption whole, so that its underline stays where Qt puts it.
std::vector<Piece> piecesOf(const QFont& font, const QString& caption) {
    const QFontMetricsF metrics(font);
    const qreal em = QFontInfo(font).pixelSize();
    std::vector<Piece> pieces;
    bool anyClose = false;
    for (qsizetype at = 0; at < caption.size(); ++at) {
        const QChar character = caption.at(at);
        const bool close =
            isFullWidthForm(character) && metrics.horizontalAdvance(character) >= kFullWidth * em;
        if (close && at > 0 && caption.at(at - 1) == u'&') {
            return {};
        }
        anyClose = anyClose || close;
        if (close || pieces.empty() || pieces.back().close) {
            pieces.push_back({QString(character), close});
        } else {
            pieces.back().text += character;
        }
    }
    return anyClose ? pieces : std::vector<Piece>{};
}

qreal sideRoom(const QFont& font) {
    return kSideRoom * QFontInfo(font).pixelSize();
}

qreal widthOf(const QFont& font, const Piece& piece, bool mnemonics) {
    const QFontMetricsF metrics(font);
    if (piece.close) {
        return metrics.tightBoundingRect(piece.text).width() + 2 * sideRoom(font);
    }
    return mnemonics ? metrics.size(Qt::TextShowMnemonic, piece.text).width()
                     : metrics.horizontalAdvance(piece.text);
}

qreal widthOf(const QFont& font, const std::vector<Piece>& pieces, bool mnemonics) {
    qreal width = 0;
    for (const Piece& piece : pieces) {
        width += widthOf(font, piece, mnemonics);
    }
    return width;
}

// The control's own style with captions drawn piece by piece where a piece is set close.
class CloseFormsStyle final : public QProxyStyle {
  public:
    // A base of its own: a proxy owns its base, so it must not take the application's.
    CloseFormsStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                      bool enabled, const QString& text,
                      QPalette::ColorRole textRole) const override {
        const std::vector<Piece> pieces = piecesOf(painter->font(), text);
        if (pieces.empty() || text.contains(u'\n')) {
            QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
            return;
        }
        painter->save();
        if (textRole != QPalette::NoRole) {
            painter->setPen(QPen(palette.brush(textRole), painter->pen().widthF()));
        }
        const QFont& font = painter->font();
        const QFontMetricsF metrics(font);
        const int across =
            visualAlignment(Qt::LeftToRight, Qt::Alignment(flags)) & Qt::AlignHorizontal_Mask;
        const int rest = flags & ~Qt::AlignHorizontal_Mask;
        const bool mnemonics = (flags & Qt::TextShowMnemonic) != 0;
        const qreal width = widthOf(font, pieces, mnemonics);
        qreal x = across & Qt::AlignRight     ? rect.right() + 1 - width
                  : across & Qt::AlignHCenter ? rect.left() + (rect.width() - width) / 2
                                              : rect.left();
        for (const Piece& piece : pieces) {
            const qreal pieceWidth = widthOf(font, piece, mnemonics);
            // A close form starts its ink right after the room on its left.
            const qreal start =
                piece.close ? x + sideRoom(font) - metrics.tightBoundingRect(piece.text).left() : x;
            painter->drawText(
                QRectF(start, rect.top(), metrics.horizontalAdvance(piece.text) + 1, rect.height()),
                rest | Qt::AlignLeft, piece.text);
            x += pieceWidth;
        }
        painter->restore();
    }
};

}  // namespace

namespace {
int measuredCaptionWidth(const QFont& font, const QString& caption) {
    const std::vector<Piece> pieces = piecesOf(font, caption);
    if (pieces.empty()) {
        return QFontMetrics(font).size(Qt::TextShowMnemonic, caption).width();
    }
    return static_cast<int>(std::ceil(widthOf(font, pieces, true)));
}

int measuredLabelTextWidth(const QFont& font, const QString& text) {
    const std::vector<Piece> pieces = piecesOf(font, text);
    if (pieces.empty()) {
        return QFontMetrics(font).horizontalAdvance(text);
    }
    return static_cast<int>(std::ceil(widthOf(font, pieces, false)));
}

// Fitting asks for the same texts in the same faces again and again (every label is held
// against every other at each size); each is shaped once for each face it is drawn in.
template <typename Measure>
int remembered(QHash<QString, int>& known, const QFont& font, const QString& text,
               Measure measure) {
    if (!RememberedMeasures::active()) {
        return measure(font, text);
    }
    const QString key = measureKey(font) + text;
    const auto found = known.constFind(key);
    if (found != known.constEnd()) {
        return *found;
    }
    return known[key] = measure(font, text);
}
}  // namespace

QString measureKey(const QFont& font) {
    return QFontInfo(font).family() + u'\n' + font.key() + u'\n';
}

int captionWidth(const QFont& font, const QString& caption) {
    static QHash<QString, int> known;
    return remembered(known, font, caption, measuredCaptionWidth);
}

int labelTextWidth(const QFont& font, const QString& text) {
    static QHash<QString, int> known;
    return remembered(known, font, text, measuredLabelTextWidth);
}

void setFullWidthFormsClose(QWidget& control) {
    // One for all controls, made with the first and gone with the application.
    static QPointer<CloseFormsStyle> style;
    if (style.isNull()) {
        style = new CloseFormsStyle;
        style->setParent(QApplication::instance());
    }
    control.setStyle(style);
}

}  // namespace kagirio::look
