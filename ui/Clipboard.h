#pragma once

#include <QStringList>

namespace kagirio::ui {

// Takes the clipboard and the primary selection off the desktop where either still holds one
// of the given texts; whatever else they hold stays. Shown passwords must not outlive their
// display there.
void removeFromClipboard(const QStringList& texts);

}  // namespace kagirio::ui
