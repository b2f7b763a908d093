#pragma once

#include <string>

#include "store/Fault.h"

namespace kagirio::store {

enum class Language { Japanese, English };

// The user's texts of the stored data, all from one table (Messages.cpp): the windows show the
// Japanese, the companion either language.
// One fault as one line, for example "ファイル data.dat は開けません".
std::string describe(const Fault& fault, Language language);
// A report as its lines: each fault, then the outcome.
std::string describe(const Report& report, Language language);
// Why a call failed, alone: "ディスクに空きがありません".
std::string describe(const Cause& cause, Language language);

}  // namespace kagirio::store
