#pragma once

#include "store/Book.h"
#include "ui/Desktop.h"

namespace kagirio::windows {

// The data folder (the current folder) is this run's only when the book holds its lock or it
// cannot be locked at all (read-only, say). False, after the user was told, when another copy
// already runs there: two copies saving into one folder would lose each other's entries. The
// book has then read and changed nothing there.
bool claimDataFolder(const store::Book& book, ui::Desktop& desktop);

}  // namespace kagirio::windows
