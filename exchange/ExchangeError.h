#pragma once

#include <stdexcept>

#include "exchange/Fault.h"

namespace kagirio::exchange {

// A file that cannot be read or written as a whole. what() is the Japanese text, as the
// windows show it; fault() lets another caller say it in its own language.
class ExchangeError : public std::runtime_error {
  public:
    explicit ExchangeError(Fault fault);
    const Fault& fault() const { return fault_; }

  private:
    Fault fault_;
};

}  // namespace kagirio::exchange
