#pragma once

class QLabel;
class QPushButton;
class QString;
class QWidget;

namespace kagirio::windows {

// The Japanese font a desktop puts in place of the windows' font can be wider and taller than
// the one the windows were laid out for. These keep every caption in its place without moving
// or resizing any control: a caption that does not fit is drawn a pixel smaller, then smaller
// again, down to kSmallestCaptionPixels.
//
// What fits: a button's caption inside the frame its style draws, a pixel clear of it on each
// side, and a framed label's likewise. A label sized to its text ends before the next control
// on its right, or at the window's edge, and its glyphs (with an underline) stay inside the
// window; only the glyphs above the baseline count for what lies on its right, since
// descenders reach into the space between lines.

// Smaller Japanese text is no longer legible.
constexpr int kSmallestCaptionPixels = 9;

// Fits the caption of every button and label of the window.
void fitCaptions(QWidget& window);
// Fits a button again after its caption changed.
void fitCaption(QPushButton& button);
// Shows a text in a label sized to its text, fitted. A text too long even at the smallest size
// is cut with "…" where the label's room ends.
void showFitted(QLabel& label, const QString& text);

}  // namespace kagirio::windows
