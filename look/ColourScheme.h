#pragma once

#include <QColor>

class QLabel;
class QWidget;

namespace kagirio::look {

// How the windows follow the desktop's colour scheme, light or dark, also when it changes
// while they are open: the background is the scheme's button face, and the few captions in
// colours of their own stay readable on it.

// The least contrast at which text reads, between the relative luminances of text and
// background as WCAG defines them.
constexpr double kReadableContrast = 4.5;

// WCAG 2 relative luminance, 0 for black to 1 for white.
double relativeLuminance(const QColor& colour);
// (lighter + 0.05) / (darker + 0.05): from 1 for equal colours to 21 for black on white.
double contrastRatio(const QColor& first, const QColor& second);

// The colour itself where it reads on the background, and on any light background (one that
// black contrasts with more than white): the windows' colours were chosen for light
// backgrounds and stay as chosen there. On a dark background it does not read on: the same
// hue and saturation, lighter by the least step that reads (or white, should none).
QColor readableOn(const QColor& colour, const QColor& background);

// The palette's button face as the window's background, under every palette it gets.
void useButtonFaceBackground(QWidget& window);
// Draws the label's text in the colour, made readable on its window's background.
void showInReadableColour(QLabel& label, const QColor& colour);

}  // namespace kagirio::look
