#pragma once

#include "store/Book.h"
#include "ui/Desktop.h"

namespace kagirio::startup {

// The data folder (the book's) is this run's when the book holds its lock. False,
// after the user was told, when another copy already runs there: two copies saving into one
// folder would lose each other's entries; the book has then read and changed nothing there.
// A folder that cannot be locked or written at all is used to read only: the user is told at
// once, and the book saves nothing this run.
bool claimDataFolder(const store::Book& book, ui::Desktop& desktop);

}  // namespace kagirio::startup
