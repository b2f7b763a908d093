#pragma once

class QLineEdit;

namespace kagirio::ui {

// Keeps input methods out of a field that takes a secret: an input method would show the
// converted text in clear in its candidate window, and may learn it for its predictions. The
// field takes keys as typed and pasted text; it tells input methods and on-screen keyboards
// that its text is hidden, sensitive and not to be predicted, and that no input method is
// enabled for it, also after it was made read-only for a while.
void takeDirectInputOnly(QLineEdit& field);

}  // namespace kagirio::ui
