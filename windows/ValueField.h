#pragma once

class QLineEdit;
class QString;

namespace kagirio::windows {

// A field that shows an entry's value (the main window's login and password, the editor's
// fields). Someone reading a login or password off the screen must see what it is: the field
// shows a value from its first character, marks with "…" at its right edge that the value
// goes on past it, and draws "\" and "~" as those characters, where the Japanese faces draw
// them as "¥" and "‾" (the stored bytes are the same either way).
//
// Gives the field the values' font and its end mark. While the field has the focus the mark
// is away: a field the user types into or selects in scrolls as any other.
void makeValueField(QLineEdit& field);
// Puts the value into the field, shown from its first character.
void showValue(QLineEdit& field, const QString& text);

}  // namespace kagirio::windows
