#pragma once

#include <QStringList>

namespace kagirio::ui {

// Takes the clipboard and the primary selection off the desktop where either still holds one
// of the given texts; whatever else they hold stays. Shown passwords must not outlive their
// display there.
void removeFromClipboard(const QStringList& texts);
// Whether the clipboard or the primary selection holds these very characters (not only an
// equal text): a copy the user made from a field shares the field's characters.
bool clipboardShares(const QString& text);

}  // namespace kagirio::ui
