#include "store/StoreError.h"

#include <utility>

#include "store/Messages.h"

namespace kagirio::store {

StoreError::StoreError(Report report)
    : std::runtime_error(describe(report, Language::Japanese)), report_(std::move(report)) {}

}  // namespace kagirio::store
