#include "store/FileSystem.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "store/PosixCalls.h"
#include "store/Secret.h"
#include "store/StoreError.h"

namespace kagirio::store::files {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// A descriptor closed when it goes out of scope (reading side only; the writing side closes
// through the call table so a test can make the close fail).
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
            std::string larger(std::min(maxBytes, buffer.size() + kReadChunk), '\0');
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

std::string folderOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : name.substr(0, slash);
}

// After a rename the new name is only durable once the folder itself is on disk. Best
// effort: the data is already safe in the file, and some file systems refuse this.
void flushFolder(const std::string& name) {
    const ReadDescriptor folder(::open(folderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) {
        posixCalls().fsync(folder.get());
    }
}

// The temporary file beside the target: removed on every way out unless it was moved into
// place.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& target) : target_(target) {
        std::vector<char> pattern(target.begin(), target.end());
        for (const char c : std::string_view(".XXXXXX")) {
            pattern.push_back(c);
        }
        pattern.push_back('\0');
        fd_ = posixCalls().mkstemp(pattern.data());
        if (fd_ < 0) {
            throw StoreError(messages::cannotCreate(target_));
        }
        path_.assign(pattern.data());
        // mkstemp already makes it 0600; the file will hold secrets, so do not rely on it.
        if (::fchmod(fd_, S_IRUSR | S_IWUSR) != 0) {
            discard();
            throw StoreError(messages::cannotCreate(target_));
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
                fail(messages::writeFailed());
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    void flushAndClose() {
        if (posixCalls().fsync(fd_) != 0) {
            fail(messages::writeFailed());
        }
        // Whatever close returns, the descriptor is gone; it must not be closed again.
        const int fd = std::exchange(fd_, -1);
        if (posixCalls().close(fd) != 0) {
            fail(messages::writeFailed());
        }
    }

    void moveOverTarget() {
        if (posixCalls().rename(path_.c_str(), target_.c_str()) != 0) {
            fail(messages::cannotCreate(target_));
        }
        path_.clear();
    }

  private:
    [[noreturn]] void fail(const std::string& message) {
        discard();
        throw StoreError(message);
    }

    void discard() noexcept {
        if (fd_ >= 0) {
            posixCalls().close(std::exchange(fd_, -1));
        }
        if (!path_.empty()) {
            posixCalls().unlink(path_.c_str());
            path_.clear();
        }
    }

    const std::string target_;
    std::string path_;
    int fd_ = -1;
};

}  // namespace

ReadOutcome readWhole(const std::string& name, std::string* bytes) {
    return readFile(name, std::numeric_limits<std::size_t>::max(), bytes);
}

ReadOutcome readHead(const std::string& name, std::size_t maxBytes, std::string* bytes) {
    return readFile(name, maxBytes, bytes);
}

void writeAtomically(const std::string& name, std::string_view bytes) {
    TemporaryFile temporary(name);
    temporary.writeAll(bytes);
    temporary.flushAndClose();
    temporary.moveOverTarget();
    flushFolder(name);
}

}  // namespace kagirio::store::files
