#pragma once

#include <cstddef>
#include <string>

#include "exchange/Fault.h"
#include "exchange/Import.h"
#include "store/Messages.h"

namespace kagirio::exchange {

// One language for every text, the stored data's and the files' alike.
using Language = store::Language;

// The language of messages as the locale variables choose it: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty decides, and Japanese is any value that
// starts with "ja" ("ja", "ja_JP.UTF-8"). English otherwise, "C" and "POSIX" included.
Language languageFromEnvironment();
Language languageOf(const char* lcAll, const char* lcMessages, const char* lang);

// One fault as a sentence, for example "3 行目: タイトルがありません。".
std::string describe(const Fault& fault, Language language);

// describe, with a row's title after its number: "3 行目「Café」: …".
std::string describeWithTitle(const Fault& fault, Language language);

// "12 件を読み込みました（同じタイトル 2 件）": how many entries came in, and how many of
// them have a title the book already had (or an earlier entry of the same file).
std::string importSummary(std::size_t imported, std::size_t sameTitles, Language language);
// Heads the list of entries that came in under another title, one renamedLine each:
// "「Google」→「個人/Google」".
std::string renamedSummary(std::size_t renamed, Language language);
std::string renamedLine(const Renamed& renamed, Language language);
// Heads the list of what an import leaves out, one lossLine each: "メモ: 3 件".
std::string lossSummary(Language language);
std::string lossLine(const Loss& loss, Language language);
// "12 件を書き出しました。": how many entries an export wrote.
std::string exportSummary(std::size_t exported, Language language);
// Heads the list of refused rows, when they were left out and the rest came in.
std::string skippedSummary(std::size_t skipped, Language language);
// Heads the list of refused rows, when nothing came in because of them.
std::string nothingImported(Language language);

// Shown before anything is exported: the file holds the passwords as they are.
inline constexpr const char* kExportWarning =
    "書き出したファイルは暗号化されません。パスワードもそのまま読める形で保存されますので、"
    "取り扱いにご注意のうえ、使い終わったら削除してください。";
std::string exportWarning(Language language);

}  // namespace kagirio::exchange
