// kagirio-cli run as a program: its commands, the data folder, the master password, the exit
// statuses and the language of what it says.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CliRun.h"
#include "ExchangeTesting.h"
#include "KeePassXcCli.h"
#include "StoreFixtures.h"
#include "TempFolder.h"
#include "exchange/Export.h"
#include "store/FolderLock.h"

namespace kagirio::cli::testing {
namespace {

using exchange::testing::entry;
namespace fs = std::filesystem;

const std::string kEnglish = "LANG=C";
const std::string kJapanese = "LANG=ja_JP.UTF-8";
const std::string kWarning =
    "The exported file is not encrypted: the passwords in it can be read as they are. Handle it "
    "with care and delete it when you are done.\n";

std::vector<store::Entry> sampleEntries() {
    return {entry("銀行（メイン）", "https://bank.example/login?a=1&b=2", "taro", "p\"a,ss"),
            entry("メール", "*", "*", "x<y>&z'"),
            entry("Shop", "https://shop.example/", "hanako@example.jp", " sp ace ")};
}

class CliTest : public store::testing::TempFolder {
  protected:
    // A data folder as the program leaves it: this master password (empty: none) and these
    // entries, sealed.
    static std::string makeFolder(const std::string& name, const std::string& password,
                                  const std::vector<store::Entry>& entries) {
        const fs::path here = fs::current_path();
        fs::create_directory(name);
        fs::current_path(name);
        store::testing::writePasswordFile(password);
        store::EntryStore stored;
        for (const store::Entry& e : entries) {
            stored.appendEntry(e);
        }
        store::testing::unlockedEntryFile(password).save(stored);
        fs::current_path(here);
        return (here / name).string();
    }

    static std::vector<store::Entry> entriesIn(const std::string& folder,
                                               const std::string& password) {
        const fs::path here = fs::current_path();
        fs::current_path(folder);
        store::EntryStore stored;
        store::testing::loadFromDisk(store::testing::unlockedEntryFile(password), stored);
        fs::current_path(here);
        std::vector<store::Entry> entries;
        for (std::size_t i = 0; i < stored.entryCount(); ++i) {
            entries.push_back(stored.entryAt(i * 4));
        }
        return entries;
    }

    static std::string exported(exchange::ExportFormat format,
                                exchange::CsvEncoding encoding = exchange::CsvEncoding::Utf8) {
        const std::vector<store::Entry> entries = sampleEntries();
        return std::string(exchange::exportEntries(entries, format, encoding).view());
    }
};

TEST_F(CliTest, GeneratePrintsANewPasswordEachTime) {
    const Outcome first = runCli({"generate"}, "");
    const Outcome second = runCli({"generate"}, "");
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out.size(), 21u);
    EXPECT_EQ(first.out.back(), '\n');
    EXPECT_EQ(first.err, "");
    EXPECT_NE(first.out, second.out);
}

// The warning comes first, then the file, made for its owner alone; an existing file is
// replaced only with --force.
TEST_F(CliTest, ExportWritesEachFormPrivatelyAndReplacesAFileOnlyWithForce) {
    const std::string folder = makeFolder("book", "pw", sampleEntries());
    struct Case {
        std::vector<std::string> options;
        std::string bytes;
    };
    const Case cases[] = {
        {{}, exported(exchange::ExportFormat::Csv)},
        {{"--encoding", "cp932"},
         exported(exchange::ExportFormat::Csv, exchange::CsvEncoding::Cp932)},
        {{"--format=xml"}, exported(exchange::ExportFormat::KeePassXml)},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = "out-" + std::to_string(n++);
        std::vector<std::string> arguments = {"--folder", folder, "export", file};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Outcome outcome = runCli(arguments, "pw\n", {kEnglish});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, kWarning + "Exported 3 entries.\n");
        if (c.options.empty() || c.options[0] != "--format=xml") {
            EXPECT_EQ(readFile(file), c.bytes);
        } else {  // each export gives the group and entries new identifiers
            EXPECT_EQ(readFile(file).size(), c.bytes.size());
        }
        struct stat status {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }

    writeFile("taken", "kept");
    const Outcome refused = runCli({"export", "taken", "--folder", folder}, "pw\n", {kEnglish});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, kWarning + "The file " + (fs::current_path() / "taken").string() +
                               " already exists.\n");
    EXPECT_EQ(readFile("taken"), "kept");
    EXPECT_EQ(runCli({"export", "--force", "taken", "--folder", folder}, "pw\n").status, 0);
    EXPECT_EQ(readFile("taken"), exported(exchange::ExportFormat::Csv));
}

TEST_F(CliTest, ImportAppendsTheFileInOneSaveAndSaysHowManyHadATitleAlready) {
    const std::string folder = makeFolder("book", "", {entry("Shop", "*", "*", "old")});
    writeFile("in.csv", exported(exchange::ExportFormat::Csv));
    const Outcome outcome = runCli({"import", "in.csv", "--folder", folder}, "", {kJapanese});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "3 件を読み込みました（同じタイトル 1 件）\n");
    std::vector<store::Entry> expected = {entry("Shop", "*", "*", "old")};
    for (store::Entry& e : sampleEntries()) {
        expected.push_back(e);
    }
    EXPECT_SAME_ENTRIES(entriesIn(folder, ""), expected);
}

// A master password chosen at the first start and nothing added yet: there is no data.dat,
// and the book is empty, not unreadable. The first import makes the file.
TEST_F(CliTest, BeforeTheFirstEntryThereIsAnEmptyBookToExportAndToImportInto) {
    const std::string folder = makeFolder("new", "pw", {});
    fs::remove(fs::path(folder) / "data.dat");
    const Outcome empty = runCli({"export", "out.csv", "--folder", folder}, "pw\n", {kJapanese});
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(readFile("out.csv"), "\xEF\xBB\xBF\"Title\",\"Username\",\"Password\",\"URL\"\r\n");
    writeFile("in.csv", exported(exchange::ExportFormat::Csv));
    const Outcome imported = runCli({"import", "in.csv", "--folder", folder}, "pw\n", {kJapanese});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_SAME_ENTRIES(entriesIn(folder, "pw"), sampleEntries());
}

// A folder whose lock cannot be taken is read, never written, and the companion says why
// first: an import otherwise ends with saving stopped and no reason.
TEST_F(CliTest, AFolderThatCannotBeLockedIsReadOnlyAndSaysWhy) {
    const std::string folder = makeFolder("unlockable", "", {entry("Shop", "*", "*", "old")});
    fs::create_directory(fs::path(folder) / "kagirio.lock");
    const std::string why =
        "Cannot lock the folder (kagirio.lock: it is a folder).\n"
        "The data in this folder can be read, but no change is saved this time.\n";
    const Outcome exported = runCli({"export", "out.csv", "--folder", folder}, "", {});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_TRUE(exported.err.starts_with(why)) << exported.err;
    writeFile("in.csv", readFile("out.csv"));
    const Outcome imported = runCli({"import", "in.csv", "--folder", folder}, "", {});
    EXPECT_NE(imported.status, 0);
    EXPECT_TRUE(imported.err.starts_with(why)) << imported.err;
    EXPECT_NE(imported.err.find("Saving stopped, since the folder could not be locked."),
              std::string::npos)
        << imported.err;
    EXPECT_SAME_ENTRIES(entriesIn(folder, ""), {entry("Shop", "*", "*", "old")});
}

TEST_F(CliTest, ARefusedRowKeepsEveryRowOutUnlessSkipBadIsGiven) {
    const std::string folder = makeFolder("book", "", {});
    writeFile("in.csv", "Title,Password\r\nGood,pw\r\nNo password,\r\n");
    const Outcome refused = runCli({"import", "in.csv", "--folder", folder}, "", {kEnglish});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "Nothing was imported, since some rows cannot be.\nRow 3: no password.\n");
    EXPECT_TRUE(entriesIn(folder, "").empty());

    const Outcome skipped =
        runCli({"import", "--skip-bad", "in.csv", "--folder", folder}, "", {kEnglish});
    EXPECT_EQ(skipped.status, 0);
    EXPECT_EQ(skipped.err,
              "Imported 1 entry (0 with a title already there)\nLeft out 1 row:\n"
              "Row 3: no password.\n");
    EXPECT_SAME_ENTRIES(entriesIn(folder, ""), {entry("Good", "*", "*", "pw")});
}

// The password comes from standard input when that is no terminal: the first line, without
// its line end. Nothing is asked where there is no master password.
TEST_F(CliTest, TheMasterPasswordIsTheFirstLineOfStandardInput) {
    const std::string folder = makeFolder("book", "pw", sampleEntries());
    struct Case {
        std::string input;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"pw\n", 0, "Exported 3 entries.\n"},
        {"pw\r\nmore\n", 0, "Exported 3 entries.\n"},
        {"pw", 0, "Exported 3 entries.\n"},
        {"pW\n", 1, "The master password is wrong.\n"},
        {"\n", 1, "The master password is wrong.\n"},
        {"", 1, "Could not read the master password.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        fs::remove("out.csv");
        const Outcome outcome = runCli({"export", "out.csv", "--folder", folder}, c.input);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_TRUE(outcome.err.ends_with(c.says)) << outcome.err;
        EXPECT_EQ(fs::exists("out.csv"), c.status == 0);
    }
}

TEST_F(CliTest, OnATerminalThePasswordIsAskedWithoutEcho) {
    const std::string folder = makeFolder("book", "himitsu", sampleEntries());
    const Outcome outcome = runCliOnTerminal({"export", "out.csv", "--folder", folder},
                                             "Master password: ", "himitsu\n", {kEnglish});
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_EQ(outcome.out.find("himitsu"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("Exported 3 entries."), std::string::npos) << outcome.out;
}

TEST_F(CliTest, WithoutFolderTheLaunchersDataFolderIsUsed) {
    fs::create_directories("xdg");
    const std::string xdg = makeFolder("xdg/kagirio", "", {entry("XDG", "*", "*", "1")});
    fs::create_directories("home/.local/share");
    makeFolder("home/.local/share/kagirio", "", {entry("Home", "*", "*", "2")});
    const std::string home = (fs::current_path() / "home").string();
    struct Case {
        Environment environment;
        std::string title;
    };
    const Case cases[] = {
        {{"XDG_DATA_HOME=" + (fs::current_path() / "xdg").string()}, "XDG"},
        {{"XDG_DATA_HOME="}, "Home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        fs::remove("out.csv");
        Environment environment = c.environment;
        environment.push_back("HOME=" + home);
        const Outcome outcome = runCli({"export", "out.csv"}, "", environment);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(readFile("out.csv").find("\"" + c.title + "\""), std::string::npos);
    }
    const Outcome missing = runCli({"export", "out.csv", "--folder", "nowhere"}, "", {kEnglish});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Cannot open the data folder nowhere.\n");
}

TEST_F(CliTest, WhileTheProgramHoldsTheFolderItIsRefusedInOneLine) {
    const std::string folder = makeFolder("book", "", sampleEntries());
    fs::current_path(folder);
    const store::FolderLock program;  // as the running program holds it
    ASSERT_TRUE(program.held());
    const Outcome outcome = runCli({"import", "../in.csv", "--folder", folder}, "", {kEnglish});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "カギリオ has the data folder " + folder + " open; quit it and try again.\n");
    const Outcome japanese = runCli({"export", "out.csv", "--folder", folder}, "", {kJapanese});
    EXPECT_EQ(japanese.err,
              "カギリオがデータフォルダー " + folder +
                  " を開いています。カギリオを終了してから、もう一度実行してください。\n");
    EXPECT_FALSE(fs::exists("out.csv"));
}

// While it waits for the master password it holds the folder marked as the companion's, so a
// window started meanwhile can say so.
TEST_F(CliTest, AtItsPasswordPromptItHoldsTheFolderAsTheCompanion) {
    const std::string folder = makeFolder("book", "pw", sampleEntries());
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(input[0], STDIN_FILENO);
        const int nowhere = ::open("/dev/null", O_WRONLY);
        ::dup2(nowhere, STDOUT_FILENO);
        ::dup2(nowhere, STDERR_FILENO);
        ::execl(KAGIRIO_CLI, KAGIRIO_CLI, "export", "out.csv", "--folder", folder.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(input[0]);
    // Looked at without taking the lock, which the companion may not have yet.
    const std::string lockFile = folder + "/" + store::FolderLock::kFileName;
    const auto marked = [&lockFile] {
        const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_len = 1;
        const bool found =
            fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        if (fd >= 0) {
            ::close(fd);
        }
        return found;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!marked() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // a bounded wait
    }
    fs::current_path(folder);
    {
        const store::FolderLock window;
        EXPECT_EQ(window.state(), store::FolderLock::State::TakenByAnotherCopy);
        EXPECT_TRUE(window.takenByCompanion());
    }
    ::close(input[1]);  // no password comes: it ends
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const store::FolderLock after;
    EXPECT_TRUE(after.held());
    EXPECT_FALSE(after.takenByCompanion());
}

// The first of LC_ALL, LC_MESSAGES and LANG that is set decides; the store's own Japanese
// failures are said in English too.
TEST_F(CliTest, MessagesAreJapaneseOnlyWhenTheLocaleIsJapanese) {
    const std::string folder = makeFolder("book", "pw", sampleEntries());
    fs::current_path(folder);
    store::testing::unlockedEntryFile("other").save(store::EntryStore());  // sealed otherwise
    fs::current_path("..");
    const std::string wrongJa = "マスターパスワードが違います。\n";
    const std::string wrongEn = "The master password is wrong.\n";
    struct Case {
        Environment locale;
        bool japanese;
    };
    const Case cases[] = {
        {{}, false},
        {{"LANG=ja_JP.UTF-8"}, true},
        {{"LANG=ja_JP.UTF-8", "LC_ALL=C"}, false},
        {{"LANG=C", "LC_MESSAGES=ja_JP.UTF-8"}, true},
        {{"LANG=ja_JP.UTF-8", "LC_MESSAGES=en_US.UTF-8"}, false},
        {{"LC_ALL=ja_JP.eucJP", "LANG=C"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.locale));
        const Outcome wrong = runCli({"export", "out.csv", "--folder", folder}, "no\n", c.locale);
        EXPECT_EQ(wrong.err, c.japanese ? wrongJa : wrongEn);
        const Outcome unreadable =
            runCli({"export", "out.csv", "--folder", folder}, "pw\n", c.locale);
        EXPECT_EQ(unreadable.status, 1);
        EXPECT_EQ(unreadable.err,
                  c.japanese ? "ファイル data.dat を読み取れません（パスワードが違うか、ファイルが"
                               "壊れています）。\n"
                             : "Cannot read the file data.dat (the password is wrong, or the file "
                               "is damaged).\n");
        const Outcome misused = runCli({"export"}, "", c.locale);
        EXPECT_EQ(misused.status, 2);
        EXPECT_TRUE(misused.err.starts_with(c.japanese ? "使い方:" : "Usage:")) << misused.err;
    }
}

TEST_F(CliTest, AnythingButACommandIsAMisuseWithExitStatusTwo) {
    const std::vector<std::string> misuses[] = {
        {},
        {"list"},
        {"export"},
        {"export", "a", "b"},
        {"generate", "extra"},
        {"import", "--force", "in.csv"},
        {"export", "--skip-bad", "out.csv"},
        {"generate", "--format", "xml"},
        {"export", "--format", "json", "out.csv"},
        {"export", "--format", "xml", "--encoding", "cp932", "out.xml"},
        {"export", "out.csv", "--folder"},
        {"export", "out.csv", "--color"},
    };
    for (const std::vector<std::string>& arguments : misuses) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const Outcome outcome = runCli(arguments, "", {kEnglish});
        EXPECT_EQ(outcome.status, 2);
        EXPECT_TRUE(outcome.err.starts_with("Usage:\n")) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
    const Outcome help = runCli({"--help"}, "", {kEnglish});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage:\n"));
}

// Our KeePass XML into a new KeePassXC database, that database out as KeePassXC's CSV, and the
// CSV into an empty folder, each step by the two programs' own command lines: the entries come
// back byte for byte.
TEST_F(CliTest, EntriesGoThroughKeePassXcAndComeBackUnchanged) {
    const std::string keePassXc = kagirio::testing::keePassXcCli();
    if (keePassXc.empty()) {
        GTEST_SKIP() << kagirio::testing::kNoKeePassXc;
    }
    const std::string from = makeFolder("from", "pw", sampleEntries());
    const std::string to = makeFolder("to", "", {});
    ASSERT_EQ(runCli({"export", "--format", "xml", "out.xml", "--folder", from}, "pw\n").status, 0);
    kagirio::testing::runCommand(keePassXc +
                                 " import -q --set-key-file book.key -t 100 out.xml book.kdbx");
    writeFile("back.csv", kagirio::testing::runCommand(
                              keePassXc + " export -q --no-password -k book.key -f csv book.kdbx"));
    const Outcome imported = runCli({"import", "back.csv", "--folder", to}, "", {kEnglish});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_SAME_ENTRIES(entriesIn(to, ""), sampleEntries());
}

}  // namespace
}  // namespace kagirio::cli::testing
