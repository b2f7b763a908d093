#pragma once

#include <stdexcept>

#include "store/Fault.h"

namespace kagirio::store {

// A failure that ends the current event handler. It carries what failed (report()); what() is
// its Japanese text, as the windows' error box shows it, for example
// "ファイル data.dat は開けません". Another caller says report() in its own language
// (Messages.h).
class StoreError : public std::runtime_error {
  public:
    explicit StoreError(Report report);
    explicit StoreError(Fault fault) : StoreError(reportOf(std::move(fault))) {}
    explicit StoreError(Problem problem) : StoreError(store::fault(problem)) {}

    const Report& report() const { return report_; }

  private:
    Report report_;
};

}  // namespace kagirio::store
