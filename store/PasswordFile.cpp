#include "store/PasswordFile.h"

#include <sodium.h>

#include <array>

#include "store/FileSystem.h"
#include "store/Secret.h"
#include "store/Sodium.h"
#include "store/StoreError.h"
#include "store/VerifierCost.h"

namespace kagirio::store {

namespace {

constexpr std::size_t kFlagLine = 0;
constexpr std::size_t kRecordLine = 1;
const Line kFirstStartPending = "0";
const Line kFirstStartDone = "1";

Line makeVerifier(std::string_view password, const KdfParams& params) {
    ensureSodium();
    std::array<char, crypto_pwhash_STRBYTES> verifier{};
    if (crypto_pwhash_str_alg(verifier.data(), nonNullBytes(password), password.size(),
                              params.passes, params.memoryBytes(),
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw StoreError(messages::keyOutOfMemory());
    }
    return Line(verifier.data());
}

}  // namespace

PasswordFile::PasswordFile(KdfParams params) : params_(params) {}

void PasswordFile::load() {
    lines_.clear();
    loaded_ = false;
    std::string bytes;
    if (files::readWhole(kFileName, &bytes) != files::ReadOutcome::Read) {
        throw StoreError(messages::cannotOpen(kFileName));
    }
    // An older file may hold the password itself.
    const Secret text(std::move(bytes));
    lines_ = LineList::fromText(text.view());
    loaded_ = true;
}

bool PasswordFile::needsFirstStart() const {
    return hasPassword() && line(kFlagLine) == kFirstStartPending;
}

bool PasswordFile::hasPassword() const {
    return !line(kRecordLine).empty();
}

bool PasswordFile::holdsPlainPassword() const {
    return hasPassword() && !line(kRecordLine).starts_with(kVerifierMark);
}

bool PasswordFile::checkPassword(std::string_view entry) const {
    const Line& record = line(kRecordLine);
    if (record.empty()) {
        return entry.empty();
    }
    if (!holdsPlainPassword()) {
        // The cost is read and bounded before anything is derived: a damaged or hostile record
        // is reported as such, never taken for a wrong password nor run at any cost it asks.
        const auto cost = verifierCost(record);
        if (!cost || !cost->withinBounds()) {
            throw StoreError(messages::passwordRecordUnreadable());
        }
        ensureSodium();
        return crypto_pwhash_str_verify(record.c_str(), nonNullBytes(entry), entry.size()) == 0;
    }
    return record.size() == entry.size() &&
           sodium_memcmp(record.data(), nonNullBytes(entry), entry.size()) == 0;
}

void PasswordFile::storeSetUp(std::string_view password) {
    Line record = password.empty() ? Line() : makeVerifier(password, params_);
    lines_.clear();
    lines_.append(kFirstStartDone);
    lines_.append(std::move(record));
    files::writeAtomically(kFileName, lines_.text());
}

}  // namespace kagirio::store
