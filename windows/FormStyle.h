#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace kagirio::windows {

// Maps the Windows font names the windows ask for to the Japanese fonts of this desktop.
void installFontSubstitutions();

// Caption, client size and screen position; a fixed single border with the system menu and a
// minimise box but no maximise box; the button face as background; the windows' font.
void styleForm(QWidget& form, const QString& caption, QSize clientSize, QPoint position);

// Designer controls: named like the form designer names them, so tests and readers find them.
QLabel* makeLabel(QWidget& form, const char* name, const QString& text, QPoint at);
QPushButton* makeButton(QWidget& form, const char* name, const QString& text, QRect geometry);
void giveHandCursor(QWidget& control);
// A label in the fixed font, sized to its text again.
void useFixedFont(QLabel& label);
void setTextColor(QLabel& label, const QColor& color);

}  // namespace kagirio::windows
