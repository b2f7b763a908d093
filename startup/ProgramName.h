#pragma once

namespace kagirio::startup {

// Tells the desktop who the program is, so that docks and task switchers tie its windows to
// the menu entry: the ASCII name "kagirio", which X11 gives every window as its WM_CLASS and
// the menu entry as StartupWMClass; the menu entry's id (the Wayland app id); the version and
// the icon. The windows' own titles are untouched.
void introduceToDesktop();

}  // namespace kagirio::startup
