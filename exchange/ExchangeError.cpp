#include "exchange/ExchangeError.h"

#include <utility>

#include "exchange/Messages.h"

namespace kagirio::exchange {

ExchangeError::ExchangeError(Fault fault)
    : std::runtime_error(describe(fault, Language::Japanese)), fault_(std::move(fault)) {}

}  // namespace kagirio::exchange
