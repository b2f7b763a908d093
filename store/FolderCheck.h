#pragma once

#include <string>

namespace kagirio::store {

// What is wrong with a folder named to hold the data (kagirio --folder, kagirio-cli --folder),
// said before anything reads or writes there.
enum class FolderProblem {
    None,
    Relative,    // not an absolute path: it would change with the folder the command ran from
    Missing,     // nothing by that name (or a link to nothing)
    NotAFolder,  // a file (or anything else that is no folder) in its place
    Unreadable,  // a folder whose names cannot be read or whose files cannot be reached
};

// A link to a folder is that folder.
FolderProblem checkDataFolder(const std::string& folder);

}  // namespace kagirio::store
