/*
 * Checks the D-Bus service file that lets the bus start the launcher on a data folder: writing it,
 * reading it back, telling our file from another program's, and removing it. The tests make a new
 * ServiceActivation for nearly each call, so what turnOn did reaches status, servesFolder and
 * turnOff through the file on disk alone. One test lets a bus daemon read the file and compares
 * the words a recording launcher received; the others check outcomes, file contents and errors
 * directly.
 */
#include "store/ServiceActivation.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "OwnDbusDaemon.h"
#include "PosixFaults.h"
#include "TempFolder.h"
#include "store/FileError.h"

namespace kagirio::store {
namespace {

using testing::TempFolder;
using Holder = ServiceActivation::Holder;

class ServiceActivationTest : public TempFolder {
  protected:
    // The fixture does not create this folder, so turnOn has to make the missing ones on the way.
    std::string servicesFolder() const { return (folder() / "data/dbus-1/services").string(); }
    ServiceActivation activation() const {
        return ServiceActivation(servicesFolder() + "/" + ServiceActivation::kFileName);
    }
    // Only a path: the fixture puts no program there, and turnOn writes the file without one.
    std::string launcher() const { return (folder() / "bin/kagirio").string(); }
};

void writeTestFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement. That matters for the launcher
    // script, since Linux refuses to run a file that is still open for writing.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that cannot be opened gives an empty string, so a launcher that never ran shows up as an
// empty list of words.
std::string readTestFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A launcher that only writes down the words it was started with, NUL after each, beside itself.
// It fails, so the bus answers at once: one that ends well may have left a daemon to take the
// name, which the bus would wait for.
void makeRecordingLauncher(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // NUL is the one byte an argument cannot contain, so words with spaces, quotes or line breaks
    // stay whole. printf repeats its format for each argument, so one call writes them all.
    writeTestFile(
        path, "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > \"$(dirname \"$0\")/words\"\nexit 1\n");
    ::chmod(path.c_str(), 0755);
}

std::vector<std::string> recordedWords(const std::string& launcher) {
    const std::string text = readTestFile(std::filesystem::path(launcher).parent_path() / "words");
    std::vector<std::string> words;
    // Each step goes from a word's start to the NUL that ends it: for "a\0b\0" the ends are 1 and
    // 3, and start reaches 4, the size. The loop needs the last word to end in NUL too, as the
    // launcher writes it.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\0', start);
        words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// The real bus runs exactly the launcher with --folder and the folder, whatever the names hold.
TEST_F(ServiceActivationTest, TheBusStartsTheLauncherOnExactlyTheFolderWhateverItsName) {
    // The names hold what a shell or a service file parser could treat as its own: quotes,
    // substitutions, comments, separators, wildcards, % codes and the option's own spelling. Each
    // is joined to the test folder, so the launcher gets a path ending in the name.
    const std::string folderNames[] = {
        "plain",
        "with two  spaces",
        "it's",
        "''",
        "say \"hi\"",
        "カギリオ の データ",
        "$HOME `id` $(id)",
        "#not a comment",
        "a;b&c|d>e<f",
        " leading and trailing ",
        "* ? [x]",
        "%h %s %u",
        "--folder",
    };
    // The launcher's own path is quoted the same way.
    const std::string launcher = (folder() / "bin's \"place\" $x/kagirio").string();
    makeRecordingLauncher(launcher);
    for (const std::string& name : folderNames) {
        SCOPED_TRACE(name);
        const std::string dataFolder = (folder() / name).string();
        ASSERT_EQ(activation().turnOn(launcher, dataFolder), ServiceActivation::TurnedOn::Written);
        // Drops the record of the round before, so the words read below can only come from this
        // start.
        std::filesystem::remove(std::filesystem::path(launcher).parent_path() / "words");
        {
            // The stand-in launcher fails without taking the name, which the bus reports at once.
            const kagirio::testing::OwnDbusDaemon bus(folder(), servicesFolder());
            ASSERT_FALSE(bus.address().empty());
            bus.askToStart(ServiceActivation::kBusName);
        }
        // For a script with a #! line the shell receives the script's path, so the first recorded
        // word is the launcher itself.
        EXPECT_EQ(recordedWords(launcher),
                  (std::vector<std::string>{launcher, "--folder", dataFolder}));
        EXPECT_TRUE(activation().servesFolder(dataFolder));
    }
}

TEST_F(ServiceActivationTest, ANameTheFileCannotCarryTheSameWayForEveryBusIsRefused) {
    // Control characters, the backslash and bytes that are not UTF-8. E3 82 lacks the third byte
    // that E3 announces, and C0 AF is a two-byte spelling of "/", which UTF-8 forbids.
    const std::string refused[] = {
        "line\nbreak", "carriage\rreturn", "tab\there",    "back\\slash",
        "delete\x7f",  "not utf-8 \xff",   "cut \xe3\x82", "overlong \xc0\xaf",
    };
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        const std::string dataFolder = (folder() / name).string();
        EXPECT_FALSE(activationCommand(launcher(), dataFolder));
        EXPECT_EQ(activation().turnOn(launcher(), dataFolder),
                  ServiceActivation::TurnedOn::FolderUnquotable);
        // The same name now sits in the launcher's path while the folder is a good one, so the
        // outcome must tell which of the two was refused.
        EXPECT_EQ(activation().turnOn(dataFolder + "/kagirio", (folder() / "data").string()),
                  ServiceActivation::TurnedOn::LauncherUnquotable);
        EXPECT_EQ(activation().status().holder, Holder::Nobody);
    }
    // The refusal comes before the first write: not even the folders were made.
    EXPECT_FALSE(std::filesystem::exists(servicesFolder()));
}

TEST_F(ServiceActivationTest, OnMakesTheFoldersAndNamesTheFolderAndOffRemovesOnlyOurs) {
    const std::string first = (folder() / "first").string();
    const std::string second = (folder() / "second").string();
    EXPECT_EQ(activation().status().holder, Holder::Nobody);
    EXPECT_FALSE(activation().servesFolder(first));

    ASSERT_EQ(activation().turnOn(launcher(), first), ServiceActivation::TurnedOn::Written);
    struct stat made {};
    ASSERT_EQ(::stat(servicesFolder().c_str(), &made), 0);
    // The mask drops the file type and keeps the permission bits, which must give access to the
    // user alone.
    EXPECT_EQ(made.st_mode & 07777, 0700u);
    const ServiceActivation::Status on = activation().status();
    EXPECT_EQ(on.holder, Holder::Us);
    EXPECT_EQ(on.launcher, launcher());
    EXPECT_EQ(on.folder, first);
    // Neither folder exists yet, so a match here rests on the path as written.
    EXPECT_TRUE(activation().servesFolder(first));
    EXPECT_FALSE(activation().servesFolder(second));
    EXPECT_FALSE(activation().servesFolder(first + "/"));  // no such folder to be the same
    // The folder there by another name is the same folder.
    std::filesystem::create_directory(first);
    std::filesystem::create_directory_symlink(first, folder() / "link");
    EXPECT_TRUE(activation().servesFolder(first + "/"));
    EXPECT_TRUE(activation().servesFolder((folder() / "link").string()));
    std::filesystem::create_directory(second);
    EXPECT_FALSE(activation().servesFolder(second));

    // Our file for another folder is replaced: one user, one provider.
    ASSERT_EQ(activation().turnOn(launcher(), second), ServiceActivation::TurnedOn::Written);
    EXPECT_FALSE(activation().servesFolder(first));
    EXPECT_TRUE(activation().servesFolder(second));

    const ServiceActivation::TurnedOff off = activation().turnOff();
    EXPECT_EQ(off.outcome, ServiceActivation::TurnedOff::Outcome::Removed);
    // turnOff names the folder the removed file served. Calling it again is no error and reports
    // WasOff.
    EXPECT_EQ(off.folder, second);
    EXPECT_FALSE(std::filesystem::exists(activation().file()));
    EXPECT_EQ(activation().turnOff().outcome, ServiceActivation::TurnedOff::Outcome::WasOff);
    // Nothing else was left in the folder: the write was whole.
    EXPECT_TRUE(std::filesystem::is_empty(servicesFolder()));
}

TEST_F(ServiceActivationTest, AnotherProgramsFileIsNeitherReplacedNorRemoved) {
    const std::string theirs =
        "[D-BUS Service]\nName=org.freedesktop.secrets\n"
        "Exec=/usr/bin/gnome-keyring-daemon --start --foreground --components=secrets\n";
    std::filesystem::create_directories(servicesFolder());
    writeFile(activation().file(), theirs);

    // This file sits at exactly our path, so its holder can only be told from its contents.
    const ServiceActivation::Status status = activation().status();
    EXPECT_EQ(status.holder, Holder::AnotherProgram);
    EXPECT_EQ(status.exec,
              "/usr/bin/gnome-keyring-daemon --start --foreground --components=secrets");
    EXPECT_EQ(activation().turnOn(launcher(), folder().string()),
              ServiceActivation::TurnedOn::AnotherProgramsFile);
    EXPECT_EQ(activation().turnOff().outcome,
              ServiceActivation::TurnedOff::Outcome::AnotherProgramsFile);
    EXPECT_FALSE(activation().servesFolder(folder().string()));
    EXPECT_EQ(readFileAt(activation().file()), theirs);
}

TEST_F(ServiceActivationTest, OursChangedByHandServesNoFolderAndOffStillRemovesIt) {
    ASSERT_EQ(activation().turnOn(launcher(), folder().string()),
              ServiceActivation::TurnedOn::Written);
    std::string text = readFileAt(activation().file());
    // The 5 is the length of "Exec=", so the new command goes in front and the old one stays
    // behind the "#". The other lines remain as turnOn wrote them: the file still counts as ours,
    // but no folder can be read from its command.
    text.replace(text.find("Exec="), 5, "Exec=/bin/sh -c \\\"anything\\\" #");
    writeFile(activation().file(), text);

    const ServiceActivation::Status status = activation().status();
    EXPECT_EQ(status.holder, Holder::Us);
    EXPECT_TRUE(status.folder.empty());
    EXPECT_FALSE(activation().servesFolder(folder().string()));
    EXPECT_EQ(activation().turnOff().outcome, ServiceActivation::TurnedOff::Outcome::Removed);
}

// The bus may read the file at any moment: it sees the old one or the new one, whole.
TEST_F(ServiceActivationTest, AWriteThatFailsLeavesTheFileAsItWas) {
    const std::string first = (folder() / "first").string();
    ASSERT_EQ(activation().turnOn(launcher(), first), ServiceActivation::TurnedOn::Written);
    const std::string before = readFileAt(activation().file());
    const testing::PosixFaults faults;
    using Install = void (*)();
    // The three steps that can fail: writing the bytes, flushing them to disk and renaming.
    // Lambdas without captures convert to plain function pointers, so they fit in one array.
    const Install failures[] = {
        [] {
            // Fails as POSIX write does on a full disk, with -1 and errno set.
            posixCalls().write = [](int, const void*, size_t) -> ssize_t {
                errno = ENOSPC;
                return -1;
            };
        },
        [] { posixCalls().fsync = testing::failWithNoSpace<int>; },
        [] { posixCalls().rename = testing::failWithNoSpace<const char*, const char*>; },
    };
    for (const Install install : failures) {
        install();
        EXPECT_THROW(activation().turnOn(launcher(), (folder() / "second").string()), FileError);
        // The real calls come back before the checks and the next round, so one fault at a time is
        // in force.
        posixCalls() = faults.real();
        EXPECT_EQ(readFileAt(activation().file()), before);
        EXPECT_TRUE(activation().servesFolder(first));
        // Counts the folder's entries. Exactly one means that the failed write left no temporary
        // file beside the old one.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(servicesFolder()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

TEST_F(ServiceActivationTest, AFileThatCannotBeReadOrWrittenIsAFileError) {
    // This also makes data/dbus-1, where the plain file below is written.
    std::filesystem::create_directories(activation().file());  // a folder where the file goes
    EXPECT_THROW(activation().status(), FileError);
    std::filesystem::remove(activation().file());
    writeFile((folder() / "data/dbus-1/not a folder").string(), "");
    // The parent of this path is a plain file, so the folder for the service file cannot be made.
    const ServiceActivation blocked((folder() / "data/dbus-1/not a folder/x.service").string());
    EXPECT_THROW(blocked.turnOn(launcher(), folder().string()), FileError);
}

}  // namespace
}  // namespace kagirio::store
