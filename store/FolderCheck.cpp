#include "store/FolderCheck.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kagirio::store {

FolderProblem checkDataFolder(const std::string& folder) {
    if (!folder.starts_with('/')) {
        return FolderProblem::Relative;
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        switch (errno) {
            case ENOENT:
                return FolderProblem::Missing;
            case ENOTDIR:  // a file where the path goes on ("notes.txt/")
                return FolderProblem::NotAFolder;
            default:  // a folder on the way that may not be entered hides what lies below
                return FolderProblem::Unreadable;
        }
    }
    if (!S_ISDIR(status.st_mode)) {
        return FolderProblem::NotAFolder;
    }
    // The book lists the folder (for what killed saves left) and opens its files by name.
    if (::faccessat(AT_FDCWD, folder.c_str(), R_OK | X_OK, AT_EACCESS) != 0) {
        return FolderProblem::Unreadable;
    }
    return FolderProblem::None;
}

}  // namespace kagirio::store
