#include "store/FileSystem.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "store/FileError.h"
#include "store/FolderLock.h"
#include "store/PosixCalls.h"
#include "store/Secret.h"

namespace kagirio::store::files {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// As the kernel gives up on a chain of links (ELOOP) and on a link's length (PATH_MAX).
constexpr int kMaxLinkHops = 40;
constexpr std::size_t kMaxLinkBytes = 4096;

// A descriptor closed when it goes out of scope (reading side and the folder; the temporary
// file closes through the call table so a test can make that close fail).
class ReadDescriptor {
  public:
    explicit ReadDescriptor(int fd) : fd_(fd) {}
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;
    ~ReadDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// Reads up to maxBytes into *bytes. The buffer is sized from the file's length first, since
// a growing string would leave copies of a plain file's passwords in freed memory.
bool readUpTo(int fd, std::size_t maxBytes, std::string* bytes) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return false;
    }
    const std::size_t expected = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
    std::string buffer(std::min(maxBytes, expected + 1), '\0');
    std::size_t filled = 0;
    while (filled < maxBytes) {
        if (filled == buffer.size()) {
            // Doubled, so a pipe (no length to size from) costs a linear time.
            std::string larger(std::min(maxBytes, std::max(buffer.size() * 2, kReadChunk)), '\0');
            larger.replace(0, filled, buffer, 0, filled);
            wipe(buffer);
            buffer.swap(larger);
        }
        const ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            wipe(buffer);
            return false;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    buffer.resize(filled);
    wipe(*bytes);
    bytes->swap(buffer);
    return true;
}

ReadOutcome readFile(const std::string& name, std::size_t maxBytes, std::string* bytes) {
    const ReadDescriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Unreadable;
    }
    // A folder opens but does not read (EISDIR), so it ends up Unreadable here.
    return readUpTo(fd.get(), maxBytes, bytes) ? ReadOutcome::Read : ReadOutcome::Unreadable;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Where a link points, or nullopt when it cannot be read.
std::optional<std::string> linkText(const std::string& link) {
    std::array<char, kMaxLinkBytes> buffer{};
    const ssize_t size = posixCalls().readlink(link.c_str(), buffer.data(), buffer.size());
    if (size <= 0 || static_cast<std::size_t>(size) >= buffer.size()) {
        if (size > 0) {
            errno = ENAMETOOLONG;
        }
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<std::size_t>(size));
}

// The file a name stands for in the end: each symbolic link is followed, relative targets from
// the link's own folder, so a save replaces the target and the link stays. A name that does not
// exist (no file yet, or a link to nothing) is the file to create. nullopt when a link cannot
// be read or the chain does not end, with errno saying why.
std::optional<std::string> finalTarget(const std::string& name) {
    std::string path = name;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat status {};
        if (posixCalls().lstat(path.c_str(), &status) != 0) {
            return errno == ENOENT ? std::optional<std::string>(path) : std::nullopt;
        }
        if (!S_ISLNK(status.st_mode)) {
            return path;
        }
        const auto target = linkText(path);
        if (!target) {
            return std::nullopt;
        }
        const std::string folder = folderOf(path);
        path = target->starts_with('/') || folder == "." ? *target : folder + "/" + *target;
    }
    errno = ELOOP;
    return std::nullopt;
}

// What the temporary file for a path is called before mkstemp fills in the random part: hidden,
// with the program's name in it, so no copy a person makes by hand is ever taken for one (a
// "data.dat.backup" or "data.dat.202412" is theirs, and stays).
constexpr std::string_view kTemporaryMark = ".kagirio-";
constexpr std::string_view kRandomPart = "XXXXXX";

std::string temporaryNamePattern(const std::string& path) {
    const std::size_t nameStart = path.rfind('/') + 1;  // npos + 1 == 0: a bare name
    return path.substr(0, nameStart) + "." + path.substr(nameStart) + std::string(kTemporaryMark) +
           std::string(kRandomPart);
}

// The temporary file beside the file it will replace: removed on every way out unless it was
// moved into place. Failures name the file as the user knows it.
class TemporaryFile {
  public:
    TemporaryFile(const std::string& path, const std::string& shownName)
        : path_(path), shownName_(shownName) {
        const std::string name = temporaryNamePattern(path);
        std::vector<char> pattern(name.begin(), name.end());
        pattern.push_back('\0');
        fd_ = posixCalls().mkstemp(pattern.data());
        if (fd_ < 0) {
            throw FileError(fileFault(Problem::CannotCreate, shownName_, errno));
        }
        temporary_.assign(pattern.data());
        // mkstemp already makes it 0600; the file will hold secrets, so do not rely on it.
        if (posixCalls().fchmod(fd_, S_IRUSR | S_IWUSR) != 0) {
            fail(Problem::CannotCreate);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() { discard(); }

    void writeAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = posixCalls().write(fd_, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                fail(Problem::WriteFailed);
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    void flushAndClose() {
        if (posixCalls().fsync(fd_) != 0) {
            fail(Problem::WriteFailed);
        }
        // Whatever close returns, the descriptor is gone; it must not be closed again.
        const int fd = std::exchange(fd_, -1);
        if (posixCalls().close(fd) != 0) {
            fail(Problem::WriteFailed);
        }
    }

    void moveIntoPlace() {
        if (posixCalls().rename(temporary_.c_str(), path_.c_str()) != 0) {
            fail(Problem::CannotCreate);
        }
        temporary_.clear();
    }

    // Moves the file to its name only while nothing has that name; false, with the file
    // removed, when something has.
    bool moveToFreeName() {
        int result = posixCalls().renameNoReplace(temporary_.c_str(), path_.c_str());
        if (result != 0 && errno == EINVAL) {
            // A file system without that rename (NFS, for one): a second link to the file is
            // refused just as atomically when the name is taken, and the first then goes.
            result = posixCalls().link(temporary_.c_str(), path_.c_str());
            if (result == 0) {
                posixCalls().unlink(temporary_.c_str());
            }
        }
        if (result == 0) {
            temporary_.clear();
            return true;
        }
        if (errno == EEXIST) {
            discard();
            return false;
        }
        fail(Problem::CannotCreate);
    }

  private:
    [[noreturn]] void fail(Problem problem) {
        const int error = errno;
        discard();
        throw FileError(fileFault(problem, shownName_, error));
    }

    void discard() noexcept {
        if (fd_ >= 0) {
            posixCalls().close(std::exchange(fd_, -1));
        }
        if (!temporary_.empty()) {
            posixCalls().unlink(temporary_.c_str());
            temporary_.clear();
        }
    }

    const std::string path_;
    const std::string shownName_;
    std::string temporary_;
    int fd_ = -1;
};

// Exactly the name writeAtomically gives a temporary file for a target in the same folder:
// "." + target + ".kagirio-" + six of mkstemp's [A-Za-z0-9], for a target isTarget accepts.
bool isLeftover(std::string_view name, const std::function<bool(std::string_view)>& isTarget) {
    const std::size_t mark = name.rfind(kTemporaryMark);
    if (!name.starts_with('.') || mark == std::string_view::npos || mark < 1) {
        return false;
    }
    const std::string_view random = name.substr(mark + kTemporaryMark.size());
    return isTarget(name.substr(1, mark - 1)) && random.size() == kRandomPart.size() &&
           std::all_of(random.begin(), random.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

void flushFolderOfNewName(const std::string& path, const std::string& shownName) {
    try {
        flushFolder(folderOf(path));
    } catch (const FileError& failure) {
        throw NotDurableError(fileFault(Problem::FolderNotFlushed, shownName, failure.error()));
    }
}

bool isOwnFile(const std::string& name, struct stat* status) {
    return posixCalls().lstat(name.c_str(), status) == 0 && S_ISREG(status->st_mode) &&
           status->st_uid == ::geteuid();
}

std::size_t removeLeftoversIn(const std::string& folder,
                              const std::function<bool(std::string_view)>& isTarget) {
    std::error_code error;
    std::filesystem::directory_iterator names(folder, error);
    std::size_t removed = 0;
    for (; !error && names != std::filesystem::directory_iterator(); names.increment(error)) {
        const std::string name = names->path().filename().string();
        const std::string path = folder == "." ? name : folder + "/" + name;
        if (isLeftover(name, isTarget) && isOwnRegularFile(path) &&
            posixCalls().unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace

bool isOwnRegularFile(const std::string& name) {
    struct stat status {};
    return isOwnFile(name, &status);
}

bool isOwnPrivateFile(const std::string& name) {
    struct stat status {};
    return isOwnFile(name, &status) && (status.st_mode & 07777) == (S_IRUSR | S_IWUSR);
}

ReadOutcome readWhole(const std::string& name, std::string* bytes) {
    return readFile(name, std::numeric_limits<std::size_t>::max(), bytes);
}

ReadOutcome readHead(const std::string& name, std::size_t maxBytes, std::string* bytes) {
    return readFile(name, maxBytes, bytes);
}

void writeAtomically(const std::string& name, std::string_view bytes,
                     const OldVersionStep& oldVersion, const std::string& shownName) {
    const std::string& shown = shownName.empty() ? name : shownName;
    const auto path = finalTarget(name);
    if (!path) {
        throw FileError(fileFault(Problem::CannotCreate, shown, errno));
    }
    if (oldVersion.keep) {
        oldVersion.keep(*path);
    }
    try {
        TemporaryFile temporary(*path, shown);
        temporary.writeAll(bytes);
        temporary.flushAndClose();
        temporary.moveIntoPlace();
    } catch (...) {
        if (oldVersion.undo) {
            oldVersion.undo();
        }
        throw;
    }
    // After the rename the new name is only durable once the folder itself is on disk.
    flushFolderOfNewName(*path, shown);
}

// A file system that cannot flush a folder at all (EINVAL) has nothing more to give.
void flushFolder(const std::string& folder) {
    const ReadDescriptor descriptor(posixCalls().open(folder.c_str(), O_RDONLY | O_DIRECTORY, 0));
    if (descriptor.get() < 0 || (posixCalls().fsync(descriptor.get()) != 0 && errno != EINVAL)) {
        throw FileError(fileFault(Problem::WriteFailed, folder, errno));
    }
}

std::optional<std::string> readStart(const std::string& name, std::size_t maxBytes) {
    const ReadDescriptor fd(posixCalls().open(name.c_str(), O_RDONLY, 0));
    if (fd.get() < 0 && errno == ENOENT) {
        return std::nullopt;
    }
    std::string bytes;
    if (fd.get() < 0 || !readUpTo(fd.get(), maxBytes, &bytes)) {
        throw FileError(fileFault(Problem::CannotOpen, name, errno));
    }
    return bytes;
}

std::optional<std::vector<std::string>> namesIn(const std::string& folder) {
    DIR* const listing = posixCalls().opendir(folder.c_str());
    if (listing == nullptr && errno == ENOENT) {
        return std::nullopt;
    }
    if (listing == nullptr) {
        throw FileError(fileFault(Problem::CannotOpen, folder, errno));
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const struct dirent* entry = posixCalls().readdir(listing);
        if (entry == nullptr) {
            break;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    const int error = errno;
    posixCalls().closedir(listing);
    if (error != 0) {
        throw FileError(fileFault(Problem::CannotOpen, folder, error));
    }
    return names;
}

NameKind kindOf(const std::string& name) {
    struct stat status {};
    if (posixCalls().lstat(name.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return NameKind::Missing;
        }
        throw FileError(fileFault(Problem::CannotOpen, name, errno));
    }
    if (S_ISDIR(status.st_mode)) {
        return NameKind::Folder;
    }
    return S_ISLNK(status.st_mode) ? NameKind::SymbolicLink : NameKind::Other;
}

std::optional<std::string> readOwnPrivateFileStart(const std::string& name, std::size_t maxBytes) {
    const ReadDescriptor fd(
        posixCalls().open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0));
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() || (status.st_mode & 07777) != (S_IRUSR | S_IWUSR)) {
        return std::nullopt;
    }
    std::string bytes;
    if (!readUpTo(fd.get(), maxBytes, &bytes)) {
        return std::nullopt;
    }
    return bytes;
}

void makePrivateFolder(const std::string& name) {
    if (posixCalls().mkdir(name.c_str(), S_IRWXU) != 0) {
        throw FileError(fileFault(Problem::CannotCreate, name, errno));
    }
}

void makeFolders(const std::string& path) {
    std::size_t end = 0;
    do {
        end = path.find('/', end + 1);
        const std::string folder = path.substr(0, end);
        struct stat status {};
        if (posixCalls().stat(folder.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) {
                throw FileError(fileFault(Problem::CannotCreate, folder, ENOTDIR));
            }
        } else if (errno != ENOENT ||
                   (posixCalls().mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST)) {
            throw FileError(fileFault(Problem::CannotCreate, folder, errno));
        }
    } while (end != std::string::npos);
}

bool linkFile(const std::string& from, const std::string& to) {
    return posixCalls().link(from.c_str(), to.c_str()) == 0;
}

bool moveToFreeName(const std::string& from, const std::string& to, const std::string& shownName) {
    int result = posixCalls().renameNoReplace(from.c_str(), to.c_str());
    if (result != 0 && errno == EINVAL) {
        // As for a new file: a second link is refused just as surely when the name is taken.
        result = posixCalls().link(from.c_str(), to.c_str());
        if (result == 0 && posixCalls().unlink(from.c_str()) != 0) {
            const int error = errno;
            posixCalls().unlink(to.c_str());
            throw FileError(fileFault(Problem::CannotCreate, shownName, error));
        }
    }
    if (result == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    throw FileError(fileFault(Problem::CannotCreate, shownName, errno));
}

bool removeFile(const std::string& name) {
    return posixCalls().unlink(name.c_str()) == 0;
}

WriteTarget writeTargetOf(const std::string& name, const std::vector<std::string>& guarded) {
    const auto sameFile = [](const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    };
    // What each guarded name stands for in the end, by device and inode: a name given through
    // any link or a second name is the same file.
    std::vector<struct stat> kept;
    for (const std::string& keptName : guarded) {
        struct stat status {};
        if (::stat(keptName.c_str(), &status) == 0) {
            kept.push_back(status);
        }
    }
    const auto isKept = [&](const struct stat& status, bool asFolder) {
        return std::any_of(kept.begin(), kept.end(), [&](const struct stat& k) {
            return sameFile(k, status) && (!asFolder || S_ISDIR(k.st_mode));
        });
    };
    // A name that cannot be followed to its end is left to the writer, which says so.
    const auto path = finalTarget(name);
    if (!path) {
        return WriteTarget::NewName;
    }
    struct stat folder {};
    if (::stat(folderOf(*path).c_str(), &folder) == 0 && isKept(folder, true)) {
        return WriteTarget::Guarded;
    }
    struct stat status {};
    if (posixCalls().lstat(path->c_str(), &status) != 0) {
        return WriteTarget::NewName;
    }
    if (isKept(status, false)) {
        return WriteTarget::Guarded;
    }
    return S_ISREG(status.st_mode) ? WriteTarget::RegularFile : WriteTarget::NotAFile;
}

bool createAtomically(const std::string& name, std::string_view bytes) {
    // Said at once when the name is plainly taken, before anything is written.
    struct stat status {};
    if (posixCalls().lstat(name.c_str(), &status) == 0) {
        return false;
    }
    TemporaryFile temporary(name, name);
    temporary.writeAll(bytes);
    temporary.flushAndClose();
    if (!temporary.moveToFreeName()) {
        return false;
    }
    flushFolderOfNewName(name, name);
    return true;
}

std::size_t removeLeftovers(const FolderLock& lock, const std::string& folder,
                            const std::vector<std::string>& targets) {
    return removeLeftovers(lock, folder, [&targets](std::string_view name) {
        return std::find(targets.begin(), targets.end(), name) != targets.end();
    });
}

std::size_t removeLeftovers(const FolderLock& lock, const std::string& folder,
                            const std::function<bool(std::string_view)>& isTarget) {
    return lock.held() ? removeLeftoversIn(folder, isTarget) : 0;
}

}  // namespace kagirio::store::files
