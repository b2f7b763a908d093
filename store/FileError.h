#pragma once

#include <string>

#include "store/StoreError.h"

namespace kagirio::store {

// A file call that failed: the text the user reads, as every StoreError carries, and the
// platform's error number, for a caller that must say why in its own words.
class FileError : public StoreError {
  public:
    FileError(const std::string& text, int error) : StoreError(text), error_(error) {}

    int error() const { return error_; }

  private:
    int error_;
};

// A write whose new content is in place under its name, but whose folder could not be flushed
// after the rename: the change is made, and it may not survive a power cut. Whoever keeps a
// copy in memory follows the file.
class NotDurableError : public FileError {
  public:
    using FileError::FileError;
};

}  // namespace kagirio::store
