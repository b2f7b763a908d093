#pragma once

namespace kagirio::ui {

// Shows the wait cursor while it lives (a key derivation takes a moment).
class WaitCursor {
  public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace kagirio::ui
