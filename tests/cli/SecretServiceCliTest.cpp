// kagirio-cli secret-service: the user's activation file turned on and off, another program's
// file left alone, and what status says of the file and of the session bus.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliRun.h"
#include "OwnDbusDaemon.h"
#include "TempFolder.h"

namespace kagirio::cli::testing {
namespace {

namespace fs = std::filesystem;

// An activation file as another program would install it. Only the path at the head of the Exec
// line turns up in the messages the tests expect; the arguments after it do not.
const std::string kGnomeKeyringFile =
    "[D-BUS Service]\nName=org.freedesktop.secrets\n"
    "Exec=/usr/bin/gnome-keyring-daemon --start --foreground --components=secrets\n";

// An installation of its own: kagirio-cli copied beside a stand-in launcher, the user's data
// home (where the activation file goes) and a data folder in it.
class SecretServiceCliTest : public store::testing::TempFolder {
  protected:
    // The base class goes first because everything below builds on folder(). Nothing is made under
    // data/dbus-1, so a test that turns the service on also shows that the command creates those
    // folders itself.
    void SetUp() override {
        TempFolder::SetUp();
        fs::create_directories(folder() / "bin");
        // Copied rather than run where it was built, because the command looks for the launcher
        // beside its own program file. The refusal test runs the uncopied one to get the "no
        // launcher" answer.
        fs::copy_file(KAGIRIO_CLI, cli());
        writeFile(launcher(), "#!/bin/sh\nexit 1\n");
        // writeFile is given no mode, so the script is made executable here, as an installed
        // launcher would be.
        fs::permissions(launcher(), fs::perms::owner_all);
        fs::create_directories(dataFolder());
    }

    std::string cli() const { return (folder() / "bin/kagirio-cli").string(); }
    std::string launcher() const { return (folder() / "bin/kagirio").string(); }
    std::string dataFolder() const { return (folder() / "data/kagirio").string(); }
    // dbus-1/services under the user's data home is where a session bus looks for activation
    // files, and the file is named after the bus name it serves.
    std::string activationFile() const {
        return (folder() / "data/dbus-1/services/org.freedesktop.secrets.service").string();
    }
    // English, the data home here, and no session bus unless named.
    Environment environment(const Environment& more = {}) const {
        // The extra variables are appended and replace nothing, so a name already in the list
        // would stand there twice. That is why the Japanese run below builds its own list instead
        // of passing a second LANG.
        Environment all = {"LANG=C", "XDG_DATA_HOME=" + (folder() / "data").string()};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
    Outcome run(const std::vector<std::string>& words, const Environment& more = {}) const {
        std::vector<std::string> arguments = {"secret-service"};
        arguments.insert(arguments.end(), words.begin(), words.end());
        return runCliAt(cli(), arguments, "", environment(more));
    }
};

TEST_F(SecretServiceCliTest, OnNamesTheLauncherAndTheFolderStatusSaysSoAndOffRemovesIt) {
    // Kept until the end of the test, where status after off has to print exactly this again.
    const Outcome before = run({"status"});
    EXPECT_EQ(before.status, 0);
    EXPECT_EQ(before.out, "off: カギリオ does not provide the desktop's secret store.\n");

    // Named through a link, the folder is written by its real path.
    fs::create_directory_symlink(dataFolder(), folder() / "link");
    // What on and off have to say is expected on standard error; only the answer of status is
    // expected on standard output.
    const Outcome on = run({"on", "--folder", (folder() / "link").string()});
    ASSERT_EQ(on.status, 0) << on.err;
    // Resolved here too, since the temporary folder may itself lie behind a link; canonical also
    // needs the folder to exist, which SetUp sees to.
    const std::string real = fs::canonical(dataFolder()).string();
    EXPECT_EQ(on.err, "カギリオ now provides the desktop's secret store for the data folder " +
                          real +
                          ": a program that asks for it starts カギリオ when it is not running "
                          "(activation file " +
                          activationFile() + ").\n");
    const std::string written = readFileAt(activationFile());
    // The line breaks at both ends pin the whole Exec line: nothing may stand before the
    // launcher's path or after the folder, and both are in single quotes.
    EXPECT_NE(written.find("\nExec='" + fs::canonical(launcher()).string() + "' --folder '" + real +
                           "'\n"),
              std::string::npos)
        << written;

    const Outcome status = run({"status"});
    EXPECT_EQ(status.out, "on: カギリオ provides the desktop's secret store for the data folder " +
                              real + " (activation file " + activationFile() + ").\n");
    const Outcome japanese =
        runCliAt(cli(), {"secret-service", "status"}, "",
                 {"LANG=ja_JP.UTF-8", "XDG_DATA_HOME=" + (folder() / "data").string()});
    EXPECT_EQ(japanese.out,
              "on: カギリオがデスクトップのパスワード保管を提供します（データフォルダー " + real +
                  "、起動ファイル " + activationFile() + "）。\n");

    const Outcome off = run({"off"});
    EXPECT_EQ(off.status, 0);
    EXPECT_NE(off.err.find("no longer provides the desktop's secret store (it did for the data "
                           "folder " +
                           real + ")"),
              std::string::npos)
        << off.err;
    EXPECT_FALSE(fs::exists(activationFile()));
    // Turning off what is already off counts as success: exit status 0 and a different sentence.
    const Outcome again = run({"off"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err,
              "カギリオ did not provide the desktop's secret store; nothing was changed.\n");
    EXPECT_EQ(run({"status"}).out, before.out);
}

// The default data folder is the launcher's, in the data home.
TEST_F(SecretServiceCliTest, OnWithoutAFolderNamesTheLaunchersDataFolder) {
    // No --folder here: the expected default is "kagirio" inside XDG_DATA_HOME, which is the same
    // path as dataFolder().
    ASSERT_EQ(run({"on"}).status, 0);
    EXPECT_EQ(run({"status"}).out.find("on: "), 0u);
    EXPECT_NE(readFileAt(activationFile())
                  .find("--folder '" + fs::canonical(dataFolder()).string() + "'\n"),
              std::string::npos);
}

TEST_F(SecretServiceCliTest, AnotherProgramsFileIsNamedAndLeftAsItIs) {
    // The command has not run yet in this test, so the services folder has to be made by hand.
    fs::create_directories(fs::path(activationFile()).parent_path());
    writeFile(activationFile(), kGnomeKeyringFile);

    const Outcome on = run({"on", "--folder", dataFolder()});
    // The two differ on purpose: on fails with 1 because カギリオ cannot provide the store, while off
    // succeeds because カギリオ does not provide it anyway.
    EXPECT_EQ(on.status, 1);
    EXPECT_EQ(on.err, activationFile() +
                          " is the activation file of another program "
                          "(/usr/bin/gnome-keyring-daemon); it was left as it is. For カギリオ to "
                          "provide the secret store, remove that file first.\n");
    const Outcome off = run({"off"});
    EXPECT_EQ(off.status, 0);
    EXPECT_EQ(off.err, "カギリオ does not provide the desktop's secret store; " + activationFile() +
                           " is the activation file of another program "
                           "(/usr/bin/gnome-keyring-daemon), left as it is.\n");
    EXPECT_EQ(run({"status"}).out, "off: " + activationFile() +
                                       " is the activation file of another program "
                                       "(/usr/bin/gnome-keyring-daemon).\n");
    // Compared whole, after on, off and status have each met the file.
    EXPECT_EQ(readFileAt(activationFile()), kGnomeKeyringFile);
}

// Each refusal writes nothing.
TEST_F(SecretServiceCliTest, WhatCannotBeTurnedOnIsRefusedWithOneLine) {
    // One refused command line. The program is part of the case because the first one runs the CLI
    // outside the installation; said is a piece of the expected message, not all of it.
    struct Case {
        std::string name;
        std::string program;
        std::vector<std::string> words;
        // 2 where the words themselves are wrong, a missing or relative folder included; 1 where
        // they are well formed but the launcher is missing or the file cannot hold the path.
        int status;
        std::string said;
    };
    const std::string installed = cli();
    const Case cases[] = {
        {"no launcher beside the companion",
         KAGIRIO_CLI,
         {"on", "--folder", dataFolder()},
         1,
         "There is no " + fs::path(KAGIRIO_CLI).parent_path().string() + "/kagirio beside"},
        {"a missing folder",
         installed,
         {"on", "--folder", dataFolder() + "/gone"},
         2,
         "There is no data folder " + dataFolder() + "/gone."},
        {"a relative folder",
         installed,
         {"on", "--folder", "data"},
         2,
         "--folder needs the folder's absolute path: data"},
        {"a folder the file cannot carry",
         installed,
         {"on", "--folder", dataFolder() + "/a\\b"},
         1,
         "holds what the activation file cannot carry"},
        {"no action", installed, {}, 2, "kagirio-cli: secret-service needs on, off or status."},
        {"another action",
         installed,
         {"maybe"},
         2,
         "kagirio-cli: secret-service takes on, off or status, not maybe."},
        {"a word more", installed, {"on", "off"}, 2, "kagirio-cli: Unexpected argument: off"},
        {"an option of another command",
         installed,
         {"on", "--force"},
         2,
         "kagirio-cli: --force is not an option of secret-service."},
    };
    // The folder must exist, with a real backslash in its name. Otherwise that case would be
    // refused as a missing folder, with status 2 instead of 1.
    fs::create_directories(dataFolder() + "/a\\b");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"secret-service"};
        arguments.insert(arguments.end(), c.words.begin(), c.words.end());
        const Outcome outcome = runCliAt(c.program, arguments, "", environment());
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_NE(outcome.err.find(c.said), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
        // Checked inside the loop because the cases share one data home: a file left by one case
        // is then reported under that case's name.
        EXPECT_FALSE(fs::exists(activationFile()));
    }
}

TEST_F(SecretServiceCliTest, HelpShowsTheCommandsUsage) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.find("Usage:\n  kagirio-cli secret-service on|off|status\n"), 0u);
    const Outcome all = runCliAt(cli(), {"-h"}, "", environment());
    EXPECT_NE(all.out.find("  kagirio-cli secret-service on|off|status\n"), std::string::npos);
}

// A program of the test's own that owns the secret store's name on the bus until its standard
// input closes (python3-secretstorage's D-Bus library, jeepney, speaks for it).
class NameOwner {
  public:
    // Returns once the child has printed its line, ended or stayed silent too long. Nothing is
    // thrown on failure, so a test must check owned() before relying on the name.
    explicit NameOwner(const std::string& address) {
        int in[2];
        int out[2];
        // Close-on-exec keeps the pipe ends themselves out of the child; only the copies made by
        // adddup2 survive. If the child inherited in[1], its standard input would never reach its
        // end and it would never leave.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // The address arrives as sys.argv[1]. A RequestName reply of 1 means the caller is now the
        // primary owner. The flush matters because Python buffers output to a pipe, and the script
        // then blocks in read() without ending.
        child_ = kagirio::testing::spawnWords(
            {"/usr/bin/python3", "-c",
             "import sys\n"
             "from jeepney.io.blocking import open_dbus_connection\n"
             "from jeepney.bus_messages import message_bus\n"
             "bus = open_dbus_connection(bus=sys.argv[1])\n"
             "reply = bus.send_and_get_reply(message_bus.RequestName('org.freedesktop.secrets'))\n"
             "print('owned' if reply.body[0] == 1 else 'refused', flush=True)\n"
             "sys.stdin.read()\n",
             address},
            &actions);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        // This write end keeps the child alive. The child's own ends are closed here by now, so a
        // child that dies early shows up below as end of input instead of a full wait.
        hold_ = in[1];
        // Its line, which may come in more than one piece.
        std::string said;
        char piece[16];
        pollfd ready{out[0], POLLIN, 0};
        // The 60 seconds apply to each wait, not to the whole loop.
        while (said.find('\n') == std::string::npos && ::poll(&ready, 1, 60000) == 1) {
            const ssize_t got = ::read(out[0], piece, sizeof piece);
            if (got <= 0) {
                break;
            }
            said.append(piece, static_cast<std::size_t>(got));
        }
        // An exact match, so "refused", a Python error with no output and a timeout all leave it
        // false.
        owned_ = said == "owned\n";
        ::close(out[0]);
    }
    // The order matters: closing the pipe ends the child's read(), and only then can the child run
    // to its end.
    ~NameOwner() {
        if (hold_ >= 0) {
            ::close(hold_);
        }
        kagirio::testing::runChildToEnd(child_);
    }
    // A copy would close the same descriptor and wait for the same child a second time.
    NameOwner(const NameOwner&) = delete;
    NameOwner& operator=(const NameOwner&) = delete;

    bool owned() const { return owned_; }
    pid_t pid() const { return child_; }

  private:
    pid_t child_ = -1;
    int hold_ = -1;
    bool owned_ = false;
};

TEST_F(SecretServiceCliTest, StatusSaysWhoOwnsTheNameOnTheSessionBusNow) {
    // Found at the user's runtime folder, as a desktop session leaves its bus.
    fs::create_directories(folder() / "run");
    // A socket named "bus" in XDG_RUNTIME_DIR is the usual place for a session bus when no address
    // is set, so the runs given only the runtime folder must find it there.
    const kagirio::testing::OwnDbusDaemon bus(folder(), {},
                                              "unix:path=" + (folder() / "run/bus").string());
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    const std::string runtime = "XDG_RUNTIME_DIR=" + (folder() / "run").string();
    const std::string named = "DBUS_SESSION_BUS_ADDRESS=" + bus.address();
    const std::string free = "Session bus: no program owns org.freedesktop.secrets now.\n";
    const std::string off = "off: カギリオ does not provide the desktop's secret store.\n";

    EXPECT_EQ(run({"status"}).out, off);  // no bus: nothing said of it
    EXPECT_EQ(run({"status"}, {runtime}).out, off + free);
    EXPECT_EQ(run({"status"}, {named}).out, off + free);
    // An address that would start a bus of its own is not asked.
    EXPECT_EQ(run({"status"}, {"DBUS_SESSION_BUS_ADDRESS=autolaunch:"}).out, off);

    // Declared after the bus, so it is destroyed first and the child leaves while the daemon is
    // still there.
    const NameOwner owner(bus.address());
    ASSERT_TRUE(owner.owned());
    const std::string owned = "Session bus: python3 (pid " + std::to_string(owner.pid()) +
                              ") owns org.freedesktop.secrets now.\n";
    EXPECT_EQ(run({"status"}, {runtime}).out, off + owned);
    // On all the same: the file serves once that program no longer provides the store.
    const Outcome on = run({"on"}, {named});
    EXPECT_EQ(on.status, 0);
    // The leading line break shows that this note stands on a line of its own, after the usual
    // message of on.
    EXPECT_NE(on.err.find("\npython3 provides the secret store on the session bus now; カギリオ "
                          "provides it only while no other program does.\n"),
              std::string::npos)
        << on.err;
    EXPECT_EQ(run({"status"}, {named}).out.find("on: "), 0u);
}

}  // namespace
}  // namespace kagirio::cli::testing
