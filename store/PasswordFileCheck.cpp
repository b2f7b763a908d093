#include "store/PasswordFileCheck.h"

#include <utility>

#include "store/PasswordCheck.h"
#include "store/PasswordFile.h"
#include "store/StoreError.h"

namespace kagirio::store {

PasswordFileCheck::PasswordFileCheck(Secret password, Line record, KdfParams cost)
    : password_(std::move(password)), record_(std::move(record)), cost_(cost) {}

PasswordFileCheck::Answer PasswordFileCheck::run() const {
    bool known = false;
    try {
        known = PasswordCheck(record_)(password_.view());
    } catch (const StoreError&) {
        known = false;  // a damaged record: data.dat has just shown which password holds
    }
    if (known) {
        return {record_, std::nullopt};
    }
    return {record_, PasswordFile::makeRecord(password_.view(), cost_)};
}

}  // namespace kagirio::store
