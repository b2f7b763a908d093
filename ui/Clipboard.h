#pragma once

#include <QStringList>

namespace kagirio::ui {

// Whether the clipboard or the primary selection holds these very characters (not only an
// equal text): a copy the user made from a field shares the field's characters.
bool clipboardShares(const QString& text);

}  // namespace kagirio::ui
