#include "store/PasswordFile.h"

#include <sodium.h>

#include <array>

#include "store/Argon2Calls.h"
#include "store/FileSystem.h"
#include "store/Secret.h"
#include "store/Sodium.h"
#include "store/StoreError.h"

namespace kagirio::store {

namespace {

const Line kFirstStartPending = "0";
const Line kFirstStartDone = "1";

}  // namespace

Line PasswordFile::makeRecord(std::string_view password, const KdfParams& params) {
    if (password.empty()) {
        return Line();
    }
    ensureSodium();
    std::array<char, crypto_pwhash_STRBYTES> verifier{};
    if (argon2Calls().makeVerifier(verifier.data(), nonNullBytes(password), password.size(),
                                   params.passes, params.memoryBytes(),
                                   crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw StoreError(Problem::KeyOutOfMemory);
    }
    return Line(verifier.data());
}

PasswordFile::PasswordFile(const std::filesystem::path& folder)
    : path_((folder / kFileName).string()) {}

void PasswordFile::load() {
    lines_.clear();
    loaded_ = false;
    std::string bytes;
    if (files::readWhole(path_, &bytes) != files::ReadOutcome::Read) {
        throw StoreError(fileFault(Problem::CannotOpen, kFileName));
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

bool PasswordFile::holdsVerifier() const {
    return line(kRecordLine).starts_with(kVerifierMark);
}

void PasswordFile::storeRecord(Line record) {
    lines_.clear();
    lines_.append(kFirstStartDone);
    lines_.append(std::move(record));
    if (refusal_) {
        throw StoreError(*refusal_);
    }
    files::writeAtomically(path_, lines_.text(), {}, kFileName);
}

}  // namespace kagirio::store
