#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kagirio::store {

// The one place that touches files. Names are bare, so they resolve in the current folder.
namespace files {

enum class ReadOutcome { Read, Missing, Unreadable };

// Reads a whole file into *bytes. Missing: it does not exist; Unreadable: any other failure.
ReadOutcome readWhole(const std::string& name, std::string* bytes);
// Reads at most maxBytes from the start of a file; same outcomes.
ReadOutcome readHead(const std::string& name, std::size_t maxBytes, std::string* bytes);

// Replaces a file's content without ever leaving a partial file: writes a temporary file
// (mode 0600) beside it, flushes it to disk, renames it over the target and flushes the folder.
// On any failure the target keeps its old content and the temporary file is removed.
// Throws StoreError: "ファイル %s を作成できません" when the temporary file cannot be made or
// moved into place, "ストリームへの書き込みエラー" when writing or flushing it fails.
void writeAtomically(const std::string& name, std::string_view bytes);

}  // namespace files
}  // namespace kagirio::store
