/*
 * Turns the desktop's secret service on and off through one small text file. Going on, two paths
 * are checked, quoted and joined into an Exec line; going back, the file's lines and that
 * command's words become a Status. The two directions must agree: commandWords has to give back
 * the words quotedForBus was given, or a file of ours would name no folder. turnOn, turnOff and
 * servesFolder all decide by a fresh status(), as the object holds nothing but the path.
 */
#include "store/ServiceActivation.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "store/FileError.h"
#include "store/FileSystem.h"
#include "store/PosixCalls.h"
#include "store/Utf8.h"

namespace kagirio::store {

namespace {

// The line that tells our file from another program's; a file without it is never ours.
constexpr std::string_view kActivationMarker =
    "# Written by カギリオ (kagirio-cli secret-service on); \"kagirio-cli secret-service off\" "
    "or its main window's menu removes it.";
constexpr std::string_view kActivationSection = "[D-BUS Service]";
constexpr std::string_view kActivationExecKey = "Exec=";
constexpr std::string_view kActivationFolderOption = "--folder";
// Far more than any activation file holds; the bus reads none larger either.
constexpr std::size_t kMostActivationBytes = 128 * 1024;

// Text both daemons carry unchanged inside quotes: UTF-8 without control characters and
// without a backslash.
bool quotableForBus(std::string_view text) {
    // Steps by whole characters, so the tests on the first byte are enough: the later bytes of a
    // valid sequence are 0x80 or more and cannot be a control character or a backslash.
    while (!text.empty()) {
        const auto first = static_cast<unsigned char>(text.front());
        if (first < 0x20 || first == 0x7F || first == '\\') {
            return false;
        }
        const std::size_t length = firstUtf8Sequence(text).length;
        if (length == 0) {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

// One word for the bus's shell-like reading: runs between single quotes (where nothing is
// special), each single quote itself between double quotes: it's → 'it'"'"'s'.
std::string quotedForBus(std::string_view word) {
    std::string out;
    std::size_t start = 0;
    // The bound includes word.size() so that an empty word gets one pass and comes out as ''
    // instead of vanishing. A word ending in a quote also gets a last pass, with an empty run that
    // adds nothing.
    while (start <= word.size()) {
        const std::size_t quote = word.find('\'', start);
        // Without a further quote the count is huge, and substr cuts it to the rest of the word.
        const std::string_view run = word.substr(start, quote - start);
        if (!run.empty() || word.empty()) {
            out += '\'';
            out += run;
            out += '\'';
        }
        if (quote == std::string_view::npos) {
            break;
        }
        out += "\"'\"";
        start = quote + 1;
    }
    return out;
}

// The words of a command as we write it: blanks between words, runs in single or double
// quotes, anything else as it stands. nullopt for what we never write (a backslash, a quote
// left open), which the bus might read otherwise.
std::optional<std::vector<std::string>> commandWords(std::string_view command) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word because '' is a word too: word is then empty, yet it must be pushed.
    bool inWord = false;
    for (std::size_t at = 0; at < command.size(); ++at) {
        const char c = command[at];
        if (c == '\\') {
            return std::nullopt;
        }
        if (c == ' ' || c == '\t') {
            if (inWord) {
                words.push_back(std::exchange(word, {}));
            }
            inWord = false;
            continue;
        }
        inWord = true;
        if (c != '\'' && c != '"') {
            word += c;
            continue;
        }
        // Only the same kind of quote closes a run, and runs that touch join into one word:
        // 'it'"'"'s' gives it, then ', then s, so it's.
        const std::size_t close = command.find(c, at + 1);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        word += command.substr(at + 1, close - at - 1);
        // Leaves at on the closing quote; the loop's own step moves past it.
        at = close;
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

// The lines are views into text, which must outlive them. A line break at the very end adds no
// empty line, and a last line without one still counts: "a\r\nb" gives a and b.
std::vector<std::string_view> activationLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The marker must match a whole line but may stand on any of them. Of several Exec lines the last
// one counts.
ServiceActivation::Status activationStatusOf(std::string_view text) {
    ServiceActivation::Status status;
    bool ours = false;
    std::string_view exec;
    for (const std::string_view line : activationLines(text)) {
        ours = ours || line == kActivationMarker;
        if (line.starts_with(kActivationExecKey)) {
            exec = line.substr(kActivationExecKey.size());
        }
    }
    if (!ours) {
        status.holder = ServiceActivation::Holder::AnotherProgram;
        status.exec = std::string(exec);
        return status;
    }
    status.holder = ServiceActivation::Holder::Us;
    const auto words = commandWords(exec);
    // Any other shape leaves launcher and folder empty while the holder stays Us, so turnOff can
    // still remove the file and servesFolder answers false.
    if (words && words->size() == 3 && (*words)[1] == kActivationFolderOption) {
        status.launcher = (*words)[0];
        status.folder = (*words)[2];
    }
    return status;
}

// What "on" writes: our marker, then what the bus reads.
std::string activationFileText(const std::string& command) {
    std::string text(kActivationMarker);
    text += '\n';
    text += kActivationSection;
    text += "\nName=";
    text += ServiceActivation::kBusName;
    text += '\n';
    text += kActivationExecKey;
    text += command;
    text += '\n';
    return text;
}

// One folder under two names (a slash at the end, a link on the way) is one data folder: the
// program may be started on it either way.
bool sameFolder(const std::string& named, const std::string& other) {
    if (named == other) {
        return true;
    }
    // stat follows links, and device and inode together identify a folder whatever its name. If
    // either name cannot be looked up, the answer is false. One S_ISDIR is enough, as equal inodes
    // are one object.
    struct stat first {};
    struct stat second {};
    return posixCalls().stat(named.c_str(), &first) == 0 &&
           posixCalls().stat(other.c_str(), &second) == 0 && S_ISDIR(first.st_mode) &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A slash at index 0 means the root itself, where substr would give an empty name.
std::string activationFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

}  // namespace

std::optional<std::string> activationCommand(const std::string& launcher,
                                             const std::string& folder) {
    // Quoting copes with blanks and single quotes only, so the rest is refused beforehand. /opt/k
    // and /home/a b give '/opt/k' --folder '/home/a b'.
    if (!quotableForBus(launcher) || !quotableForBus(folder)) {
        return std::nullopt;
    }
    return quotedForBus(launcher) + " " + std::string(kActivationFolderOption) + " " +
           quotedForBus(folder);
}

// Looser than commandWords, since the result is only shown: a quote left open takes the rest of
// the line instead of failing.
std::string programOfExec(std::string_view exec) {
    const std::size_t start = exec.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return {};
    }
    const char quote = exec[start];
    if (quote == '\'' || quote == '"') {
        const std::size_t close = exec.find(quote, start + 1);
        return std::string(
            exec.substr(start + 1, close == std::string_view::npos ? close : close - start - 1));
    }
    return std::string(exec.substr(start, exec.find_first_of(" \t", start) - start));
}

ServiceActivation::ServiceActivation(std::string file) : file_(std::move(file)) {}

ServiceActivation ServiceActivation::forUser() {
    const char* const dataHome = std::getenv("XDG_DATA_HOME");
    std::string data;
    // As the session bus itself (and the launcher) read it.
    if (dataHome != nullptr && *dataHome != '\0') {
        data = dataHome;
    } else {
        const char* const home = std::getenv("HOME");
        data = std::string(home != nullptr ? home : "") + "/.local/share";
    }
    return ServiceActivation(data + "/dbus-1/services/" + kFileName);
}

ServiceActivation::Status ServiceActivation::status() const {
    std::string text;
    // A missing file is the plain off state, a default Status. An unreadable one must throw:
    // reported as Nobody, it would let turnOn write over a file whose holder is unknown.
    switch (files::readHead(file_, kMostActivationBytes, &text)) {
        case files::ReadOutcome::Missing:
            return {};
        case files::ReadOutcome::Unreadable:
            throw FileError(fileFault(Problem::CannotOpen, file_, errno));
        case files::ReadOutcome::Read:
            break;
    }
    return activationStatusOf(text);
}

bool ServiceActivation::servesFolder(const std::string& folder) const {
    const Status now = status();
    // Empty names are ruled out first, because sameFolder calls two equal strings the same, even
    // two empty ones.
    return now.holder == Holder::Us && !folder.empty() && !now.folder.empty() &&
           sameFolder(now.folder, folder);
}

ServiceActivation::TurnedOn ServiceActivation::turnOn(const std::string& launcher,
                                                      const std::string& folder) const {
    const std::optional<std::string> command = activationCommand(launcher, folder);
    if (!command) {
        // The launcher is tested first, so it is the one reported when both paths are refused.
        return quotableForBus(launcher) ? TurnedOn::FolderUnquotable : TurnedOn::LauncherUnquotable;
    }
    // Asked before anything is made, so a refusal leaves the disk as it was, folders included.
    if (status().holder == Holder::AnotherProgram) {
        return TurnedOn::AnotherProgramsFile;
    }
    files::makeFolders(activationFolderOf(file_));
    files::writeAtomically(file_, activationFileText(*command));
    return TurnedOn::Written;
}

ServiceActivation::TurnedOff ServiceActivation::turnOff() const {
    const Status now = status();
    TurnedOff done;
    if (now.holder != Holder::Us) {
        done.outcome = now.holder == Holder::Nobody ? TurnedOff::Outcome::WasOff
                                                    : TurnedOff::Outcome::AnotherProgramsFile;
        return done;
    }
    // Taken before the removal, after which no file is left to name the folder.
    done.folder = now.folder;
    // The file may vanish after status() has read it; ENOENT then counts as WasOff, not as a
    // failure.
    if (!files::removeFile(file_)) {
        done.cause = systemError(errno);
        done.outcome =
            errno == ENOENT ? TurnedOff::Outcome::WasOff : TurnedOff::Outcome::NotRemoved;
        return done;
    }
    done.outcome = TurnedOff::Outcome::Removed;
    return done;
}

}  // namespace kagirio::store
