#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/Fault.h"

namespace kagirio::store {

// Whether カギリオ serves the desktop's secret store (org.freedesktop.secrets) is kept in one
// place: the user's D-Bus activation file for that name. Turned on, it names the launcher and
// the data folder, so the session bus starts the program on that folder when a client asks for
// the name; turned off, it is gone. A file of another program under that name is never
// replaced or removed. The program serves a data folder when the file is ours and names it.
class ServiceActivation {
  public:
    // The bus name, and the name of its activation file.
    static constexpr const char* kBusName = "org.freedesktop.secrets";
    static constexpr const char* kFileName = "org.freedesktop.secrets.service";

    // file: the activation file's full path.
    explicit ServiceActivation(std::string file);
    // The user's: ${XDG_DATA_HOME:-$HOME/.local/share}/dbus-1/services/, where the session bus
    // looks before the system's folders.
    static ServiceActivation forUser();

    const std::string& file() const { return file_; }

    enum class Holder {
        Nobody,          // no file: off
        Us,              // written by カギリオ
        AnotherProgram,  // a file of another program, or one changed by hand
    };
    struct Status {
        Holder holder = Holder::Nobody;
        // Us: the launcher and the data folder its command names; empty when its command is
        // not one カギリオ writes.
        std::string launcher;
        std::string folder;
        // AnotherProgram: its Exec line as it stands (empty when it has none), for the user.
        std::string exec;
    };
    // What the file says now. Throws FileError when it is there but cannot be read.
    Status status() const;
    // On for this data folder: the file is ours and names it (by this name or another of the
    // same folder).
    bool servesFolder(const std::string& folder) const;

    enum class TurnedOn {
        Written,
        LauncherUnquotable,   // the launcher's path cannot be named safely in the file
        FolderUnquotable,     // nor the data folder's
        AnotherProgramsFile,  // left as it is
    };
    // Writes the file naming the launcher and the data folder (both absolute), in place of one
    // of ours for any folder; the folders on the way are made (0700) where missing. The file
    // appears whole or not at all. Throws FileError when it cannot be written.
    TurnedOn turnOn(const std::string& launcher, const std::string& folder) const;

    struct TurnedOff {
        enum class Outcome {
            Removed,
            WasOff,
            AnotherProgramsFile,  // left as it is
            NotRemoved,           // ours, but the platform refused: cause
        };
        Outcome outcome = Outcome::WasOff;
        std::string folder;  // Removed: the data folder it named (empty when unknown)
        Cause cause;
    };
    // Removes the file when it is ours, whichever folder it named. Throws FileError when it
    // cannot be read.
    TurnedOff turnOff() const;

  private:
    std::string file_;
};

// The command of the Exec line: the launcher, "--folder" and the folder, each quoted so that
// both D-Bus daemons (dbus-daemon and dbus-broker) read back exactly those three words and
// nothing in a name can change the command. nullopt when a path holds what the file cannot
// carry the same way for both: a control character (a line break, a tab), a backslash (one
// daemon reads escapes in the file, the other does not), or bytes that are not UTF-8 (the file
// is then refused whole).
std::optional<std::string> activationCommand(const std::string& launcher,
                                             const std::string& folder);

// What another program's Exec line (Status::exec) runs, for the user: its first word, unquoted.
std::string programOfExec(std::string_view exec);

}  // namespace kagirio::store
