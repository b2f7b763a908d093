#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "store/Fault.h"
#include "store/KdfParams.h"
#include "store/LineList.h"
#include "store/PasswordCheck.h"

namespace kagirio::store {

// "task.dat": line 1 the first-start flag ("0": not done yet), line 2 the password record:
// empty (no master password), an Argon2id verifier beginning "$argon2id$", or, in files of
// earlier versions, the password itself.
class PasswordFile {
  public:
    static inline const std::string kFileName = "task.dat";
    // A master password is at most this many bytes of CP932, as the first start always took.
    static constexpr std::size_t kMaxPasswordBytes = 255;
    static inline const std::string kVerifierMark = PasswordCheck::kVerifierMark;

    // folder: the data folder the file lies in.
    explicit PasswordFile(const std::filesystem::path& folder);

    // Empties the held lines, then reads the file. Throws StoreError "ファイル task.dat
    // は開けません" when it cannot be read; the lines then stay empty.
    void load();
    bool loaded() const { return loaded_; }

    bool needsFirstStart() const;  // line 2 not empty and line 1 exactly "0"
    bool hasPassword() const;      // line 2 not empty
    bool holdsVerifier() const;    // line 2 is a verifier
    // The check of a typed password against line 2, as a value of its own for another thread.
    PasswordCheck passwordCheck() const { return PasswordCheck(line(kRecordLine)); }
    // Line 2 as it is held.
    const Line& record() const { return line(kRecordLine); }

    // The record for a password: empty for no master password, otherwise a new verifier with a
    // fresh salt. The slow part of a set-up; it touches nothing but its arguments, so it may
    // run on another thread.
    static Line makeRecord(std::string_view password, const KdfParams& params);
    // Holds "1" and the record and writes the file. Throws StoreError when it cannot be
    // written, or writing is refused; the held lines keep the new values for this run.
    void storeRecord(Line record);
    // The folder is not ours to write this run: every storeRecord is refused with the report.
    void refuseWrites(Problem report) { refusal_ = report; }
    bool writesRefused() const { return refusal_.has_value(); }

  private:
    static constexpr std::size_t kFlagLine = 0;
    static constexpr std::size_t kRecordLine = 1;

    const Line& line(std::size_t index) const { return lines_.at(index); }

    std::string path_;
    LineList lines_;
    std::optional<Problem> refusal_;
    bool loaded_ = false;
};

}  // namespace kagirio::store
