#pragma once

class QFont;
class QLabel;
class QPushButton;
class QString;
class QWidget;

namespace kagirio::look {

// The Japanese font a desktop puts in place of the windows' font can be wider and taller than
// the one the windows were laid out for. These keep every caption in its place without moving
// or resizing any control: a caption that does not fit is drawn a pixel smaller, then smaller
// again, down to kSmallestCaptionPixels.
//
// What fits: a button's caption inside the frame its style draws, a pixel clear of it on each
// side, and a framed label's likewise; buttons that touch one another (a row or a column of
// them) share one size, the largest at which all their captions fit, and so do labels stacked
// line under line. A label sized to its text draws its glyphs (with an underline) inside the
// window, clear of every other control and of every other label's glyphs; where a face leaves room
// above the glyphs (Noto Sans CJK JP does), the text may be raised into it before it is drawn
// smaller.

// Smaller Japanese text is no longer legible.
constexpr int kSmallestCaptionPixels = 9;

// Fits the caption of every button and label of the window.
void fitCaptions(QWidget& window);
// Fits a button again after its caption changed, with the buttons of its row or column.
void fitCaption(QPushButton& button);
// Shows a text in a label sized to its text, fitted. A text too long even at the smallest size
// is cut with "…" where the label's room ends.
void showFitted(QLabel& label, const QString& text);
// The height of a list row tall enough for every glyph of the font, its text at the top of the
// row (Qt::AlignTop).
int textRowHeight(const QFont& font);

}  // namespace kagirio::look
