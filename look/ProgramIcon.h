#pragma once

#include <QIcon>

namespace kagirio::look {

// The program's window icon at the sizes a title bar and a task bar use. A size is decoded
// only when a window first asks for it, none is the large 256-pixel picture, and no image
// plugin is loaded for them: the PNG reader built into Qt reads them all.
QIcon programIcon();

}  // namespace kagirio::look
