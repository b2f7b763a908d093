#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kagirio::store {

class FolderLock;

// The one place that touches files. The book names every file by its full path in the data
// folder it was given; a name without a folder would resolve in the current folder.
namespace files {

enum class ReadOutcome { Read, Missing, Unreadable };

// Reads a whole file into *bytes. Missing: it does not exist; Unreadable: any other failure.
ReadOutcome readWhole(const std::string& name, std::string* bytes);
// Reads at most maxBytes from the start of a file; same outcomes.
ReadOutcome readHead(const std::string& name, std::size_t maxBytes, std::string* bytes);

// What a save does with the version of the file it replaces.
struct OldVersionStep {
    // Runs with the file about to be replaced (a link's final target), before anything is
    // written; throws to stop the save.
    std::function<void(const std::string& target)> keep;
    // Runs when the save then fails with the old version still in place.
    std::function<void()> undo;
};

// Replaces a file's content without ever leaving a partial file: writes a temporary file
// beside it (mode 0600, hidden and named for the program: "." + the target's name +
// ".kagirio-" + six random characters, as ".data.dat.kagirio-k3Fz9Q"), flushes it to disk,
// renames it over the target and flushes the folder. When the name is a symbolic link
// (or a chain of them), the final target is replaced the same way and the link stays a link; a
// link to nothing creates its target.
// Throws FileError: "ファイル %s を作成できません" when the temporary file cannot be made or
// moved into place, "ストリームへの書き込みエラー" when writing or flushing it fails. Up to the
// rename, a failure leaves the target's old content and removes the temporary file; when only
// the last flush of the folder fails, the new content is in place but may not survive a power
// cut, which the error says (NotDurableError). oldVersion: what happens to the old content first
// (nothing when left empty); what it throws stops the save. shownName: what the errors call the
// file, when not the name itself (a file of the data folder by the bare name the user knows).
void writeAtomically(const std::string& name, std::string_view bytes,
                     const OldVersionStep& oldVersion = {}, const std::string& shownName = {});

// Calls for files beside the two the program writes; each throws FileError with the
// platform's error number.
// At most the first maxBytes of a file; nullopt when there is no such file.
std::optional<std::string> readStart(const std::string& name, std::size_t maxBytes);
// The names in a folder, "." and ".." left out; nullopt when there is no such folder.
std::optional<std::vector<std::string>> namesIn(const std::string& folder);
// What a name is by itself, a symbolic link not followed.
enum class NameKind { Missing, Folder, SymbolicLink, Other };
NameKind kindOf(const std::string& name);
// The first maxBytes of a regular file of the current user that nobody else may read or write
// (mode 0600), opened without following a link; nullopt for anything else, or when it cannot
// be read. Never waits on a pipe.
std::optional<std::string> readOwnPrivateFileStart(const std::string& name, std::size_t maxBytes);
// Makes a folder that only its owner may enter (0700).
void makePrivateFolder(const std::string& name);
// Makes an absolute folder path and each missing folder on the way, each as above; folders
// already there (also through a link) are left as they are. Throws FileError (CannotCreate,
// file: the folder that could not be made, or the name that is no folder).
void makeFolders(const std::string& path);
// Gives a file a second name (a hard link), costing no copy. False when the file system cannot
// (another file system, one without links, ...): nothing is made then.
bool linkFile(const std::string& from, const std::string& to);
// Forces a folder's new and removed names to disk.
void flushFolder(const std::string& folder);
// A regular file of the current user that nobody else may read or write (mode 0600).
bool isOwnPrivateFile(const std::string& name);
// A regular file of the current user (not a link, not a folder).
bool isOwnRegularFile(const std::string& name);
// Best effort: false when it could not be removed.
bool removeFile(const std::string& name);
// Moves a file to a name in the same file system only while nothing has that name: false,
// moving nothing, when something has. Throws FileError (CannotCreate, file: shownName) when it
// cannot be moved for another reason.
bool moveToFreeName(const std::string& from, const std::string& to, const std::string& shownName);

// What a file written from outside (an export) at a name would replace, a link followed to its
// final target as writeAtomically follows it. Guarded: one of the names given (their links
// followed too), the same file by another name or link, or a name inside
// one of them that is a folder.
enum class WriteTarget { NewName, RegularFile, NotAFile, Guarded };
WriteTarget writeTargetOf(const std::string& name, const std::vector<std::string>& guarded);

// Creates a file that does not exist yet, the same way: the whole content appears at once with
// mode 0600, or nothing does. Returns false, writing nothing, when the name is taken, also by a
// symbolic link (which is not followed) or by a file that appears while this one is written.
// Throws as writeAtomically, NotDurableError included.
bool createAtomically(const std::string& name, std::string_view bytes);

// Removes what killed saves left in a folder: regular files of the current user
// named exactly as writeAtomically names its temporary files for one of the targets. Copies a
// person made ("data.dat.backup", and also "data.dat.k3Fz9Q", the form earlier versions gave
// their temporary files) are never touched. Only under the folder's lock, since another copy's
// save in progress has such a file too; without it nothing is removed. Best effort: a file
// that cannot be removed stays. Returns how many were removed.
std::size_t removeLeftovers(const FolderLock& lock, const std::string& folder,
                            const std::vector<std::string>& targets);
// The same for every target name isTarget accepts.
std::size_t removeLeftovers(const FolderLock& lock, const std::string& folder,
                            const std::function<bool(std::string_view)>& isTarget);

}  // namespace files
}  // namespace kagirio::store
