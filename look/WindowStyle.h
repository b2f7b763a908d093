#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kagirio::look {

// Maps the Windows font names the windows ask for to the Japanese fonts of this desktop.
void installFontSubstitutions();

// Caption, client size and screen position (moved inside a screen it would stick out of); a fixed
// single border with the system menu and a minimise box but no maximise box; the button face as
// background; the windows' font.
void styleWindow(QWidget& window, const QString& caption, QSize clientSize, QPoint position);

// A label at a fixed place, sized to its text.
QLabel* makeLabel(QWidget& window, const QString& text, QPoint at);
// A button that takes no focus, found by tests and readers under its role name.
QPushButton* makeButton(QWidget& window, const char* name, const QString& text, QRect geometry);
void giveHandCursor(QWidget& control);
// Shows a window, in front of the others and active.
void bringForward(QWidget& window);
// A label in the fixed font, sized to its text again.
void useFixedFont(QLabel& label);
// The font of the fields that show an entry's values: ASCII from a face that draws "\" and
// "~" as themselves, every other character from the windows' font.
void useValueFont(QLineEdit& field);
// A masked field that shows every character as "*".
void maskWithAsterisks(QLineEdit& field);

// The families the windows' two fonts are mapped to: the proportional one of every window and
// the fixed one of a few captions.
struct FontFamilies {
    QStringList proportional;
    QStringList fixed;
};
// Maps the windows' fonts to these families alone and gives back the mapping it replaced. The
// tests render the windows with each Japanese font family a desktop may have this way.
FontFamilies replaceFontSubstitutions(const FontFamilies& families);

}  // namespace kagirio::look
