#pragma once

#include <utility>

#include "store/StoreError.h"

namespace kagirio::store {

// A file call that failed: the fault names the file as the user knows it, and its cause the
// platform's error number, for a caller that must say why in its own words.
class FileError : public StoreError {
  public:
    explicit FileError(Fault fault) : StoreError(fault), fault_(std::move(fault)) {}

    const Fault& fault() const { return fault_; }
    int error() const { return fault_.cause.error; }

  private:
    Fault fault_;
};

// A write whose new content is in place under its name, but whose folder could not be flushed
// after the rename (Problem::FolderNotFlushed): the change is made, and it may not survive a
// power cut. Whoever keeps a copy in memory follows the file.
class NotDurableError : public FileError {
  public:
    using FileError::FileError;
};

}  // namespace kagirio::store
