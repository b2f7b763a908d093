// kagirio-cli run as a program: its commands, the data folder, the master password, the exit
// statuses and the language of what it says.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CliRun.h"
#include "ExchangeTesting.h"
#include "KeePassXcCli.h"
#include "SetClock.h"
#include "StoreFixtures.h"
#include "TempFolder.h"
#include "exchange/Export.h"
#include "store/Cp932.h"
#include "store/FolderLock.h"
#include "store/HiddenFields.h"
#include "store/ItemFields.h"
#include "store/SealedText.h"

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

// The hidden fields of an item a program stored through the desktop's secret store: its
// attributes, and the exact secret its password line cannot hold.
store::HiddenFields itemFields(const std::string& exactSecret) {
    using namespace store::itemfields;
    store::HiddenFields fields;
    const std::string attribute(kAttributePrefix);
    for (const auto& [name, value] :
         {std::pair{"protocol", "https"}, {"server", "example.jp"}, {"user", "taro"}}) {
        store::hidden::set(fields, attribute + name, value);
    }
    store::hidden::set(fields, kItem, kItemValue);
    store::hidden::set(fields, kSecret, exactSecret);
    return fields;
}

class CliTest : public store::testing::TempFolder {
  protected:
    // A data folder as the program leaves it: this master password (empty: none) and these
    // entries, sealed.
    static std::string makeFolder(const std::string& name, const std::string& password,
                                  const std::vector<store::Entry>& entries) {
        const fs::path folder = fs::current_path() / name;
        fs::create_directories(folder);
        store::testing::writePasswordFile(folder, password);
        store::EntryStore stored;
        for (const store::Entry& e : entries) {
            stored.appendEntry(e);
        }
        store::testing::unlockedEntryFile(folder, password).save(stored);
        return folder.string();
    }

    // The folder's entries as data.dat holds them, with their hidden fields.
    static store::EntryStore storeIn(const std::string& folder, const std::string& password) {
        store::EntryStore stored;
        store::testing::loadFromDisk(store::testing::unlockedEntryFile(folder, password), stored);
        return stored;
    }

    static std::vector<store::Entry> entriesIn(const std::string& folder,
                                               const std::string& password) {
        store::EntryStore stored;
        store::testing::loadFromDisk(store::testing::unlockedEntryFile(folder, password), stored);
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

// The length and the kinds drawn from: each kind asked for is there, each left out is not.
TEST_F(CliTest, GenerateTakesALengthAndLeavesOutDigitsOrSymbols) {
    const std::string digits = "0123456789";
    const std::string symbols = "!#$%&*+-=?@^_";
    struct Case {
        std::vector<std::string> options;
        std::size_t length;
        bool digits;
        bool symbols;
    };
    const Case cases[] = {
        {{"--length", "4"}, 4, true, true},
        {{"--length=64", "--no-symbols"}, 64, true, false},
        {{"--no-digits"}, 20, false, true},
        {{"--no-digits", "--no-symbols", "--length", "2"}, 2, false, false},
        {{"--length", "4096"}, 4096, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        std::vector<std::string> arguments = {"generate"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Outcome outcome = runCli(arguments, "");
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::string password = outcome.out.substr(0, outcome.out.size() - 1);
        EXPECT_EQ(password.size(), c.length);
        EXPECT_EQ(password.find_first_of(digits) != std::string::npos, c.digits);
        EXPECT_EQ(password.find_first_of(symbols) != std::string::npos, c.symbols);
        EXPECT_NE(password.find_first_of("ABCDEFGHJKLMNPQRSTUVWXYZ"), std::string::npos);
        EXPECT_NE(password.find_first_of("abcdefghijkmnopqrstuvwxyz"), std::string::npos);
    }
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

    // Said before the password is asked: no password comes here.
    writeFile("taken", "kept");
    const Outcome refused = runCli({"export", "taken", "--folder", folder}, "", {kEnglish});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "The file " + (fs::current_path() / "taken").string() + " already exists.\n");
    EXPECT_EQ(readFile("taken"), "kept");
    EXPECT_EQ(runCli({"export", "--force", "taken", "--folder", folder}, "pw\n").status, 0);
    EXPECT_EQ(readFile("taken"), exported(exchange::ExportFormat::Csv));
}

// --force replaces a file, never what is not one nor the book's own files: one line says why,
// and the pipe, data.dat (named through a link) and the backups stay as they were.
TEST_F(CliTest, ExportRefusesWhatIsNotAFileAndTheDataFolderEvenWithForce) {
    const std::string folder = makeFolder("book", "pw", sampleEntries());
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    fs::create_symlink(folder + "/data.dat", "book-link");
    const std::string book = readFile(folder + "/data.dat");
    const std::string here = fs::current_path().string();
    struct Case {
        std::string target;
        std::string english;
    };
    const Case cases[] = {
        {"pipe", "Cannot export to " + here +
                     "/pipe: it is not a regular file (not to a pipe, a device, a socket or a "
                     "folder).\n"},
        {"book-link", "Cannot export to " + here +
                          "/book-link: it is a file of the data folder; choose "
                          "another place.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const Outcome outcome =
            runCli({"export", "--force", c.target, "--folder", folder}, "pw\n", {kEnglish});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, kWarning + c.english);
    }
    EXPECT_EQ(fs::status("pipe").type(), fs::file_type::fifo);
    EXPECT_EQ(readFile(folder + "/data.dat"), book);
    EXPECT_FALSE(fs::exists(folder + "/backups"));
}

// An entry whose title the book has comes in under a title of its own, and says so.
TEST_F(CliTest, ImportAppendsTheFileInOneSaveAndRenamesWhatHadATitleAlready) {
    const std::string folder = makeFolder("book", "", {entry("Shop", "*", "*", "old")});
    writeFile("in.csv", exported(exchange::ExportFormat::Csv));
    const Outcome outcome = runCli({"import", "in.csv", "--folder", folder}, "", {kJapanese});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err,
              "3 件を読み込みました（同じタイトル 1 件）\n"
              "次の 1 件は、同じタイトルがすでにあるため、タイトルを変えて読み込みました。\n"
              "  「Shop」→「Shop (2)」\n");
    std::vector<store::Entry> expected = {entry("Shop", "*", "*", "old")};
    for (store::Entry& e : sampleEntries()) {
        expected.push_back(e);
    }
    expected.back().title = "Shop (2)";
    EXPECT_SAME_ENTRIES(entriesIn(folder, ""), expected);
}

// An item a program stored through the desktop's secret store is exported as any entry: its
// four lines, none of its hidden fields (not its exact secret, not its attributes). An import
// into its book adds entries made by hand, and the item keeps its fields.
TEST_F(CliTest, AnItemIsExportedAsItsLinesAndKeepsItsHiddenFieldsThroughAnImport) {
    // The line break and the euro sign are what the password line cannot hold.
    const std::string exact = "s3cr3t\n€";
    const store::Entry itemLines = entry("git", "https://example.jp", "taro", "s3cr3t 〓");
    const store::Entry byHand = entry("銀行", "*", "*", "pw");
    const std::string folder = makeFolder("book", "", {byHand});
    {
        store::EntryStore stored = storeIn(folder, "");
        stored.appendEntry(itemLines, itemFields(exact));
        store::testing::unlockedEntryFile(folder, "").save(stored);
    }
    const std::vector<store::Entry> lines = {byHand, itemLines};
    ASSERT_EQ(runCli({"export", "out.csv", "--folder", folder}, "").status, 0);
    EXPECT_EQ(readFile("out.csv"),
              std::string(exchange::exportEntries(lines, exchange::ExportFormat::Csv).view()));
    ASSERT_EQ(runCli({"export", "out.xml", "--format=xml", "--folder", folder}, "").status, 0);
    for (const std::string file : {"out.csv", "out.xml"}) {
        SCOPED_TRACE(file);
        const std::string bytes = readFile(file);
        EXPECT_NE(bytes.find("s3cr3t 〓"), std::string::npos);
        EXPECT_EQ(bytes.find("€"), std::string::npos);
        EXPECT_EQ(bytes.find("secret-service"), std::string::npos);
        EXPECT_EQ(bytes.find("example.jp"), bytes.rfind("example.jp"));  // the URL line alone
    }

    writeFile("in.csv", exported(exchange::ExportFormat::Csv));
    const Outcome imported = runCli({"import", "in.csv", "--folder", folder}, "");
    ASSERT_EQ(imported.status, 0) << imported.err;
    const store::EntryStore after = storeIn(folder, "");
    ASSERT_EQ(after.entryCount(), 5u);
    EXPECT_EQ(after.fields(),
              (std::vector<store::HiddenFields>{{}, itemFields(exact), {}, {}, {}}));
    EXPECT_EQ(store::sealed::readHeader(readFile(folder + "/data.dat"))->version,
              store::sealed::kFieldsVersion);
}

// Bytes that are not UTF-8 come in as Shift_JIS only with --encoding cp932; the line that
// refuses them says where they stop being UTF-8 and what to add. A file said to be UTF-8 that
// is not is refused at its first wrong byte.
TEST_F(CliTest, AFileThatIsNotUtf8ComesInOnlyWithTheEncodingNamed) {
    const std::string folder = makeFolder("book", "", {});
    writeFile("western.csv", "Title,Username,Password\r\n\xC9t\xC9,user,Pa\xDFwort1\r\n");
    const Outcome refused = runCli({"import", "western.csv", "--folder", folder}, "", {kEnglish});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "The file is not UTF-8 (line 2, byte offset 25). If it is Shift_JIS, import it "
              "with --encoding cp932.\n");
    EXPECT_TRUE(entriesIn(folder, "").empty());
    EXPECT_EQ(
        runCli({"import", "--encoding", "utf-8", "western.csv", "--folder", folder}, "", {kEnglish})
            .err,
        "The file should be UTF-8 but is not at line 2, byte offset 25; nothing was imported.\n");

    writeFile("japanese.csv", "Title,Password\r\n\x83\x4B\x83\x58,pw\r\n");  // ガス
    const Outcome said =
        runCli({"import", "--encoding=cp932", "japanese.csv", "--folder", folder}, "", {kEnglish});
    EXPECT_EQ(said.status, 0) << said.err;
    EXPECT_SAME_ENTRIES(entriesIn(folder, ""), {entry("ガス", "*", "*", "pw")});
}

// What the store does not keep is listed, and nothing comes in without --allow-loss.
TEST_F(CliTest, AnImportThatLeavesSomethingOutNeedsAllowLoss) {
    const std::string folder = makeFolder("book", "", {});
    writeFile("in.csv", "Title,Password,Notes,Colour\r\nShop,pw,PIN 1234,red\r\n");
    const std::string report =
        "カギリオ keeps only the title, URL, login and password; this is not imported:\n"
        "  notes: 1 entry\n"
        "  column \"Colour\": 1 row\n";
    const Outcome refused = runCli({"import", "in.csv", "--folder", folder}, "", {kEnglish});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              report + "Nothing was imported; to import without them, add --allow-loss.\n");
    EXPECT_TRUE(entriesIn(folder, "").empty());

    const Outcome allowed =
        runCli({"import", "--allow-loss", "in.csv", "--folder", folder}, "", {kEnglish});
    EXPECT_EQ(allowed.status, 0);
    EXPECT_EQ(allowed.err, report + "Imported 1 entry (0 with a title already there)\n");
    EXPECT_SAME_ENTRIES(entriesIn(folder, ""), {entry("Shop", "*", "*", "pw")});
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
    writeFile("in.csv", "Title,Password\r\nGood,pw\r\nNo password,\r\nCafé 〜,pw\r\n");
    const std::string rows =
        "Row 3: no password.\n"
        "Row 4: the title's \"é\" (U+00E9) cannot be stored in Shift_JIS; replace it with another "
        "character. Also the title's \"〜\" (U+301C) cannot be stored in Shift_JIS; use \"～\" "
        "(U+FF5E) "
        "instead.\n";
    const Outcome refused = runCli({"import", "in.csv", "--folder", folder}, "", {kEnglish});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Nothing was imported, since some rows cannot be.\n" + rows);
    EXPECT_TRUE(entriesIn(folder, "").empty());

    const Outcome skipped =
        runCli({"import", "--skip-bad", "in.csv", "--folder", folder}, "", {kEnglish});
    EXPECT_EQ(skipped.status, 0);
    EXPECT_EQ(skipped.err,
              "Imported 1 entry (0 with a title already there)\nLeft out 2 rows:\n" + rows);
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
        {std::string(4096, 'x') + "\r\n", 1, "The master password is wrong.\n"},
        {std::string(4097, 'x') + "\n", 1,
         "The master password's line is too long (at most 4096 bytes).\n"},
        {std::string(10 * 1024 * 1024, 'x'), 1,
         "The master password's line is too long (at most 4096 bytes).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 20));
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
}

// A data folder that cannot serve, named or the default one, is refused in one line with the
// status of a command line to mend, before any password is asked, and nothing is made.
TEST_F(CliTest, AFolderThatCannotServeIsRefusedInOneLine) {
    makeFolder("book", "", sampleEntries());
    writeFile("a-file", "x");
    const std::string here = fs::current_path().string();
    struct Case {
        std::vector<std::string> folder;  // the arguments that name it
        Environment environment;
        std::string english;
        std::string japanese;
    };
    std::vector<Case> cases = {
        {{"--folder", "book"},
         {},
         "--folder needs the folder's absolute path: book",
         "--folder にはフォルダーを絶対パスで指定してください: book"},
        {{"--folder=./book"},
         {},
         "--folder needs the folder's absolute path: ./book",
         "--folder にはフォルダーを絶対パスで指定してください: ./book"},
        {{"--folder", here + "/nowhere"},
         {},
         "There is no data folder " + here + "/nowhere.",
         "データフォルダー " + here + "/nowhere がありません。"},
        {{},
         {"XDG_DATA_HOME=" + here + "/nothing"},
         "There is no data folder " + here + "/nothing/kagirio.",
         "データフォルダー " + here + "/nothing/kagirio がありません。"},
        {{"--folder", here + "/a-file"},
         {},
         "The data folder " + here + "/a-file is not a folder.",
         "データフォルダー " + here + "/a-file はフォルダーではありません。"},
    };
    if (::geteuid() != 0) {  // root reads any folder
        fs::create_directory("closed");
        fs::permissions("closed", fs::perms::owner_write);
        cases.push_back({{"--folder", here + "/closed"},
                         {},
                         "Cannot open the data folder " + here + "/closed.",
                         "データフォルダー " + here + "/closed を開けません。"});
    }
    const std::set<std::string> before = folderNames();
    for (const Case& c : cases) {
        for (const bool japanese : {false, true}) {
            SCOPED_TRACE(c.english + (japanese ? " (ja)" : ""));
            std::vector<std::string> arguments = {"export", "out.csv"};
            arguments.insert(arguments.end(), c.folder.begin(), c.folder.end());
            Environment environment = c.environment;
            environment.push_back(japanese ? kJapanese : kEnglish);
            const Outcome outcome = runCli(arguments, "pw\n", environment);
            EXPECT_EQ(outcome.status, 2);
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(outcome.err, (japanese ? c.japanese : c.english) + "\n");
            EXPECT_EQ(folderNames(), before);
        }
    }
    if (::geteuid() != 0) {
        fs::permissions("closed", fs::perms::owner_all);
    }
}

TEST_F(CliTest, WhileTheProgramHoldsTheFolderItIsRefusedInOneLine) {
    const std::string folder = makeFolder("book", "", sampleEntries());
    fs::current_path(folder);
    const store::FolderLock program(folder);  // as the running program holds it
    ASSERT_TRUE(program.held());
    writeFile("../in.csv", "Title,URL,Login,Password\r\n");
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
    // Polled until it holds: the deadline only guards against a hang, and a companion that
    // ended before marking anything fails the test at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool running = true;
    while (running && !marked() && std::chrono::steady_clock::now() < deadline) {
        running = ::waitpid(child, &status, WNOHANG) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (running && !marked()) {
        ::kill(child, SIGKILL);  // left waiting for a password that never comes
        ::waitpid(child, &status, 0);
        FAIL() << "the companion never marked the folder as its own";
    }
    ASSERT_TRUE(running) << "the companion ended before it held the folder";
    {
        const store::FolderLock window(folder);
        EXPECT_EQ(window.state(), store::FolderLock::State::TakenByAnotherCopy);
        EXPECT_TRUE(window.takenByCompanion());
    }
    ::close(input[1]);  // no password comes: it ends
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const store::FolderLock after(folder);
    EXPECT_TRUE(after.held());
    EXPECT_FALSE(after.takenByCompanion());
}

// The first of LC_ALL, LC_MESSAGES and LANG that is set decides; the store's own Japanese
// failures are said in English too.
TEST_F(CliTest, MessagesAreJapaneseOnlyWhenTheLocaleIsJapanese) {
    const std::string folder = makeFolder("book", "pw", sampleEntries());
    store::testing::unlockedEntryFile(folder, "other")
        .save(store::EntryStore());  // sealed otherwise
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
        EXPECT_NE(misused.err.find(c.japanese ? "\n使い方:\n" : "\nUsage:\n"), std::string::npos)
            << misused.err;
    }
}

// What comes from outside is read with a bound: a device without end is refused once the most
// an import takes is read. The password takes only its line from a pipe: the rest is the file.
TEST_F(CliTest, InputWithoutEndIsRefusedAndThePasswordTakesOnlyItsLineOfAPipe) {
    const std::string folder = makeFolder("book", "pw", {});
    const Outcome endless = runCli({"import", "/dev/zero", "--folder", folder}, "pw\n", {kEnglish});
    EXPECT_EQ(endless.status, 1);
    EXPECT_EQ(endless.err, "The file /dev/zero is too large (at most 64 MiB can be imported).\n");

    writeFile("in.csv", "pw\n" + exported(exchange::ExportFormat::Csv));
    const std::string command = "cat in.csv | LANG=C " + std::string(KAGIRIO_CLI) +
                                " import /dev/stdin --folder '" + folder + "' 2> err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile("err.txt");
    EXPECT_EQ(readFile("err.txt"), "Imported 3 entries (0 with a title already there)\n");
    EXPECT_EQ(entriesIn(folder, "pw").size(), 3u);
}

// The reasons the store gives inside its lines are English too: a "backups" that is a file or
// a link refuses the import in one language.
TEST_F(CliTest, WhyABackupCannotBeMadeIsSaidInEnglish) {
    const std::string folder = makeFolder("book", "", {entry("Shop", "*", "*", "old")});
    writeFile("in.csv", exported(exchange::ExportFormat::Csv));
    struct Case {
        bool asLink;
        std::string reason;
    };
    for (const Case& c : {Case{false, "it is not a folder"}, Case{true, "it is a symbolic link"}}) {
        SCOPED_TRACE(c.reason);
        fs::remove_all(folder + "/backups");
        if (c.asLink) {
            fs::create_directory("photos");
            fs::create_directory_symlink(fs::absolute("photos"), folder + "/backups");
        } else {
            writeFile(folder + "/backups", "not a folder");
        }
        const Outcome outcome = runCli({"import", "in.csv", "--folder", folder}, "", {kEnglish});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err,
                  "Cannot make a backup (backups: " + c.reason + ").\nThe import is not saved.\n");
    }
}

// The first line says what was wrong; the usage follows, of the command named when there is
// one.
TEST_F(CliTest, AnythingButACommandIsAMisuseSaidInALineWithExitStatusTwo) {
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    const Case misuses[] = {
        {{}, "No command given."},
        {{"list"}, "Unknown command: list"},
        {{"export"}, "export needs one file name."},
        {{"export", "a", "b"}, "Unexpected argument: b"},
        {{"generate", "extra"}, "Unexpected argument: extra"},
        {{"import", "--force", "in.csv"}, "--force is not an option of import."},
        {{"export", "--skip-bad", "out.csv"}, "--skip-bad is not an option of export."},
        {{"export", "--allow-loss", "out.csv"}, "--allow-loss is not an option of export."},
        {{"generate", "--encoding", "cp932"}, "--encoding is not an option of generate."},
        {{"import", "--encoding", "latin1", "in.csv"}, "--encoding does not take latin1."},
        {{"generate", "--format", "xml"}, "--format is not an option of generate."},
        {{"export", "--length", "8", "out.csv"}, "--length is not an option of export."},
        {{"export", "--format", "json", "out.csv"}, "--format does not take json."},
        {{"export", "--format", "xml", "--encoding", "cp932", "out.xml"},
         "KeePass XML is always UTF-8 (--encoding cp932 is for CSV only)."},
        {{"export", "out.csv", "--folder"}, "--folder needs a value."},
        {{"export", "out.csv", "--color"}, "Unknown option: --color"},
        {{"export", "--force=yes", "out.csv"}, "--force takes no value."},
        {{"generate", "--length", "0"}, "--length does not take 0."},
        {{"generate", "--length", "12x"}, "--length does not take 12x."},
        {{"generate", "--length", "4097"}, "--length does not take 4097."},
        {{"generate", "--length", "3"}, "--length does not take 3."},  // one of each of four
        {{"merge"}, "merge needs three file names: BASE OURS THEIRS."},
        {{"merge", "ours", "theirs"}, "merge needs three file names: BASE OURS THEIRS."},
        {{"merge", "base", "ours", "theirs", "more"}, "Unexpected argument: more"},
        {{"merge", "--folder", "/tmp", "b", "o", "t"}, "--folder is not an option of merge."},
    };
    for (const Case& c : misuses) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const Outcome outcome = runCli(c.arguments, "", {kEnglish});
        EXPECT_EQ(outcome.status, 2);
        EXPECT_TRUE(outcome.err.starts_with("kagirio-cli: " + c.line + "\nUsage:\n"))
            << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
    const Outcome japanese = runCli({"list"}, "", {kJapanese});
    EXPECT_TRUE(japanese.err.starts_with("kagirio-cli: コマンド list はありません。\n使い方:\n"))
        << japanese.err;
}

// Help and the version answer on standard output, whatever else stands on the line; help for a
// command shows that command alone.
TEST_F(CliTest, HelpForAllOrOneCommandAndTheVersion) {
    const Outcome all = runCli({"--help"}, "", {kEnglish});
    EXPECT_EQ(all.status, 0);
    EXPECT_TRUE(all.out.starts_with("Usage:\n"));
    for (const char* command : {"export", "import", "generate", "merge"}) {
        EXPECT_NE(all.out.find(std::string("kagirio-cli ") + command), std::string::npos);
    }
    EXPECT_EQ(runCli({"-h"}, "", {kEnglish}).out, all.out);

    const Outcome one = runCli({"generate", "-h", "--length", "x"}, "", {kEnglish});
    EXPECT_EQ(one.status, 0);
    EXPECT_NE(one.out.find("kagirio-cli generate [--length N]"), std::string::npos);
    EXPECT_EQ(one.out.find("kagirio-cli export"), std::string::npos);
    EXPECT_NE(runCli({"--help", "import"}, "", {kJapanese}).out.find("--skip-bad"),
              std::string::npos);
    // A merge names its files and takes no data folder.
    for (const std::string& language : {kEnglish, kJapanese}) {
        const Outcome merge = runCli({"merge", "--help"}, "", {language});
        EXPECT_TRUE(merge.out.starts_with(language == kEnglish ? "Usage:\n" : "使い方:\n"));
        EXPECT_NE(merge.out.find("  kagirio-cli merge BASE OURS THEIRS\n"), std::string::npos);
        EXPECT_NE(merge.out.find("%O %A %B"), std::string::npos);
        EXPECT_EQ(merge.out.find("--folder"), std::string::npos) << merge.out;
    }

    const Outcome version = runCli({"--version"}, "", {kEnglish});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kagirio-cli " KAGIRIO_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

// Two copies of one book, as two machines changed them apart, each in a folder of its own:
// "ours/data.dat" and "theirs/data.dat", made through the store with the clock set, so the
// merged order is known. The book: the three sample entries, a second apart. Ours then adds
// "from ours" and deletes "メール"; theirs adds a second "銀行（メイン）" and changes the
// password of "Shop".
class CliMergeTest : public CliTest {
  protected:
    static constexpr store::Millis kStart = 1'700'000'000'000;

    // theirsPassword: the master password theirs is sealed under at the end (changed there).
    void makeCopies(const std::string& theirsPassword = "pw") {
        fs::remove_all("ours");
        fs::remove_all("theirs");
        store::testing::SetClock clock(kStart);
        store::EntryStore book;
        store::Millis now = kStart;
        for (const store::Entry& e : sampleEntries()) {
            book.appendEntry(e);
            clock.set(now += 1000);
        }
        fs::create_directory("ours");
        store::testing::unlockedEntryFile("ours", "pw").save(book);
        fs::create_directory("theirs");
        fs::copy_file("ours/data.dat", "theirs/data.dat");
        clock.set(kStart + 10'000);
        changeCopy("ours", "pw", [](store::EntryStore& ours) {
            ours.appendEntry(entry("from ours", "*", "*", "o"));
            ours.removeEntry(*ours.findByTitle(entry("メール", "*", "*", "").title));
        });
        clock.set(kStart + 20'000);
        changeCopy("theirs", "pw", [&clock](store::EntryStore& theirs) {
            theirs.appendEntry(entry("銀行（メイン）", "*", "hanako", "2"));
            clock.set(kStart + 21'000);
            theirs.replaceEntry(theirs.idAt(*theirs.findByTitle("Shop")),
                                entry("Shop", "https://shop.example/", "hanako@example.jp", "new"));
        });
        if (theirsPassword != "pw") {
            store::EntryFile file = store::testing::unlockedEntryFile("theirs", "pw");
            store::EntryStore theirs;
            store::testing::loadFromDisk(file, theirs);
            // The program keeps a password's CP932 bytes, as it keeps every text.
            const store::Line stored = store::cp932::encode(theirsPassword).value();
            file.saveUnder(theirs, store::EntryKey::derive(stored, store::EntryKey::freshSalt(),
                                                           store::KdfParams::cheapest()));
        }
    }

    // What ours holds after the merge, on either side.
    static std::vector<store::Entry> mergedEntries() {
        const std::vector<store::Entry> sample = sampleEntries();
        return {sample[0], entry("from ours", "*", "*", "o"),
                entry("銀行（メイン）", "*", "hanako", "2"),
                entry("Shop", "https://shop.example/", "hanako@example.jp", "new")};
    }

    static std::vector<std::string> mergeOf(const std::string& ours, const std::string& theirs) {
        return {"merge", "no-base", ours + "/data.dat", theirs + "/data.dat"};
    }

    static std::set<std::string> namesIn(const std::string& folder) {
        std::set<std::string> names;
        for (const auto& item : fs::directory_iterator(folder)) {
            names.insert(item.path().filename().string());
        }
        return names;
    }

    static void changeCopy(const std::string& folder, const std::string& password,
                           const std::function<void(store::EntryStore&)>& change) {
        store::EntryFile file = store::testing::unlockedEntryFile(folder, password);
        store::EntryStore book;
        store::testing::loadFromDisk(file, book);
        change(book);
        file.save(book);
    }
};

// ours/data.dat takes both sides' changes and stays under its own master password; theirs is
// not touched and BASE is not read (there is none here). What came in is said in the user's
// language, with the title two entries now share. Ours is a data folder's data.dat: the version
// the merge replaced is in its backups, as after every save.
TEST_F(CliMergeTest, MergeWritesBothSidesChangesOverOursAndSaysWhatCameIn) {
    struct Case {
        std::string locale;
        std::string says;
    };
    const Case cases[] = {
        {kEnglish,
         "Merged: 1 added, 1 changed, 0 deleted.\n"
         "Each of these titles is now held by more than one entry (all are kept):\n"
         "  \"銀行（メイン）\"\n"},
        {kJapanese,
         "マージしました（追加 1 件、変更 1 件、削除 0 件）。\n"
         "次のタイトルの項目が複数あります（どれも残しています）:\n"
         "  「銀行（メイン）」\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        makeCopies();
        const std::string ours = readFile("ours/data.dat");
        const std::string theirs = readFile("theirs/data.dat");
        const std::string kept = store::testing::ownBackups("ours").string();
        const std::set<std::string> backups = namesIn(kept);
        const Outcome outcome = runCli(mergeOf("ours", "theirs"), "pw\n", {c.locale});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, c.says);
        EXPECT_EQ(outcome.out, "");
        EXPECT_SAME_ENTRIES(entriesIn("ours", "pw"), mergedEntries());
        EXPECT_EQ(readFile("theirs/data.dat"), theirs);
        std::set<std::string> added = namesIn(kept);
        for (const std::string& name : backups) {
            added.erase(name);
        }
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(readFile(kept + "/" + *added.begin()), ours);
    }
    // The other way round, the same entries in the same order.
    makeCopies();
    const Outcome there = runCli(mergeOf("theirs", "ours"), "pw\n", {kEnglish});
    EXPECT_EQ(there.status, 0) << there.err;
    EXPECT_EQ(there.err, "Merged: 1 added, 0 changed, 1 deleted.\n");
    EXPECT_SAME_ENTRIES(entriesIn("theirs", "pw"), mergedEntries());
}

// git's merge driver keeps what each side's items hold beside their lines: an item added on
// one side comes in with its hidden fields, and a change of nothing but an item's exact secret
// on the other wins as any later change does.
TEST_F(CliMergeTest, ItemsComeInWithTheirHiddenFields) {
    makeCopies();
    const store::Entry item = entry("git", "https://example.jp", "taro", "〓");
    changeCopy("ours", "pw", [&item](store::EntryStore& ours) {
        ours.appendEntry(item, itemFields("\xFF ours"));
    });
    fs::copy_file("ours/data.dat", "theirs/data.dat", fs::copy_options::overwrite_existing);
    changeCopy("theirs", "pw", [&item](store::EntryStore& theirs) {
        const std::size_t at = *theirs.findByTitle("git");
        ASSERT_TRUE(theirs.replaceEntry(theirs.idAt(at), item, itemFields("\xFF theirs")));
    });
    changeCopy("ours", "pw", [](store::EntryStore& ours) {
        ours.appendEntry(entry("ours only", "*", "*", "o"));
    });
    const Outcome outcome = runCli(mergeOf("ours", "theirs"), "pw\n", {kEnglish});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "Merged: 0 added, 1 changed, 0 deleted.\n");
    const store::EntryStore merged = storeIn("ours", "pw");
    const std::optional<std::size_t> at = merged.findByTitle("git");
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(merged.fieldsAt(*at), itemFields("\xFF theirs"));
    EXPECT_EQ(merged.entryCount(), 5u);
    EXPECT_EQ(store::sealed::readHeader(readFile("ours/data.dat"))->version,
              store::sealed::kFieldsVersion);
}

// A wrong master password, or none, ends the merge with ours as it was and nothing left
// beside it; so does a wrong one for theirs, asked for by name when theirs was sealed under
// another master password.
TEST_F(CliMergeTest, AWrongPasswordLeavesOursAsItWas) {
    const std::string wrong = "The master password is wrong.\n";
    const std::string apart =
        "theirs/data.dat does not open with this master password; it was sealed under another "
        "one.\n";
    struct Case {
        std::string theirsPassword;
        std::string input;
        std::string says;
    };
    const Case cases[] = {
        {"pw", "pW\n", wrong},
        {"pw", "\n", wrong},
        {"pw", "p\xC3\xA4\n", wrong},  // "pä": no stored password holds what CP932 cannot
        {"pw", "", "Could not read the master password.\n"},
        {"new", "pw\nold\n", apart + "The master password of theirs/data.dat is wrong.\n"},
        {"new", "pw\n", apart + "Could not read the master password.\n"},
        {"new", "new\nnew\n", wrong},  // ours' password comes first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        makeCopies(c.theirsPassword);
        const std::string ours = readFile("ours/data.dat");
        const std::set<std::string> names = folderNames();
        const Outcome outcome = runCli(mergeOf("ours", "theirs"), c.input, {kEnglish});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, c.says);
        EXPECT_EQ(readFile("ours/data.dat"), ours);
        EXPECT_EQ(folderNames(), names);
        EXPECT_EQ(namesIn("ours"), (std::set<std::string>{"data.dat", "backups", "kagirio.lock"}));
        // The save of ours' own change.
        EXPECT_EQ(namesIn(store::testing::ownBackups("ours").string()).size(), 1u);
    }
}

// A copy merged by hand into a data folder's data.dat holds that folder as the companion does:
// while the program has it open, nothing is asked and nothing written. Copies of git's names
// hold no folder and leave no backup.
TEST_F(CliMergeTest, OursInADataFolderIsHeldAndGitsFilesAreNot) {
    makeCopies();
    const std::string ours = readFile("ours/data.dat");
    {
        const store::FolderLock program(fs::absolute("ours"));
        ASSERT_TRUE(program.held());
        const Outcome refused = runCli(mergeOf("ours", "theirs"), "pw\n", {kEnglish});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "カギリオ has the data folder " + fs::absolute("ours").string() +
                                   " open; quit it and try again.\n");
        EXPECT_EQ(readFile("ours/data.dat"), ours);
    }
    fs::copy_file("ours/data.dat", ".merge_file_a1B2c3");
    fs::copy_file("theirs/data.dat", ".merge_file_d4E5f6");
    const std::set<std::string> names = folderNames();
    const Outcome merged = runCli(
        {"merge", ".merge_file_0", ".merge_file_a1B2c3", ".merge_file_d4E5f6"}, "pw\n", {kEnglish});
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(folderNames(), names);
    EXPECT_NE(readFile(".merge_file_a1B2c3"), ours);
}

// The other side changed the master password: its own is asked for, naming the file, on the
// terminal without echo as from a pipe, and the merge keeps ours' password.
TEST_F(CliMergeTest, TheirsUnderAnotherPasswordIsAskedForByName) {
    makeCopies("shin");
    const Outcome onTerminal = runCliOnTerminal(
        mergeOf("ours", "theirs"),
        {{"Master password: ", "pw\n"}, {"Master password of theirs/data.dat: ", "shin\n"}},
        {kEnglish});
    EXPECT_EQ(onTerminal.status, 0) << onTerminal.out;
    EXPECT_EQ(onTerminal.out.find("shin"), std::string::npos) << onTerminal.out;
    EXPECT_NE(onTerminal.out.find("Merged: 1 added, 1 changed, 0 deleted."), std::string::npos)
        << onTerminal.out;
    EXPECT_SAME_ENTRIES(entriesIn("ours", "pw"), mergedEntries());

    makeCopies("新しい");
    const Outcome piped = runCli(mergeOf("ours", "theirs"), "pw\n新しい\n", {kJapanese});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(
        piped.err.starts_with("theirs/data.dat はこのマスターパスワードでは開けません（別の"
                              "マスターパスワードで暗号化されています）。\n"))
        << piped.err;
    EXPECT_SAME_ENTRIES(entriesIn("ours", "pw"), mergedEntries());
}

// What the files alone decide is said before a password is asked (none could be read here):
// a file that cannot be read, one that no password opens, two older plain files.
TEST_F(CliMergeTest, WhatTheFilesAloneDecideIsSaidBeforeAnyPassword) {
    makeCopies();
    const std::string good = readFile("ours/data.dat");
    writeFile("damaged.dat", good.substr(0, store::sealed::kHeaderSize));
    writeFile("plain.dat", "Shop\r\n*\r\n*\r\npw\r\n");
    writeFile("plain2.dat", "");
    struct Case {
        std::string ours;
        std::string theirs;
        std::string english;
        std::string japanese;
    };
    const Case cases[] = {
        {"ours/data.dat", "missing.dat", "Cannot open the file missing.dat.",
         "ファイル missing.dat は開けません"},
        {"damaged.dat", "theirs/data.dat",
         "damaged.dat is not a data.dat of カギリオ, or it is damaged.",
         "damaged.dat はカギリオの data.dat ではないか、壊れています。"},
        {"plain.dat", "plain2.dat",
         "Neither file is sealed (both are plain files of an earlier version), so there is no "
         "master password to seal the merge under; open the book in カギリオ once, which seals "
         "it, and merge again.",
         "どちらのファイルも以前の版の暗号化されていない形式なので、マージした結果を暗号化"
         "できません。一度カギリオで開いて暗号化してから、もう一度マージしてください。"},
    };
    for (const Case& c : cases) {
        for (const bool japanese : {false, true}) {
            SCOPED_TRACE(c.english);
            const std::string before = readFile(c.ours);
            const Outcome outcome = runCli({"merge", "no-base", c.ours, c.theirs}, "",
                                           {japanese ? kJapanese : kEnglish});
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(outcome.err, (japanese ? c.japanese : c.english) + "\n");
            EXPECT_EQ(readFile(c.ours), before);
        }
    }
}

// What the file alone decides comes before the master password: none is read here.
TEST_F(CliTest, AnImportFileThatCannotBeReadIsSaidBeforeThePassword) {
    const std::string folder = makeFolder("book", "pw", sampleEntries());
    fs::create_directory("a-folder");
    for (const std::string name : {"missing.csv", "a-folder"}) {
        const Outcome outcome = runCli({"import", name, "--folder", folder}, "", {kEnglish});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err,
                  "Cannot read the file " + (fs::current_path() / name).string() + ".\n");
    }
    EXPECT_EQ(entriesIn(folder, "pw").size(), 3u);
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

// Moving in from KeePassXC: a database with two groups that each hold a "Google", one with
// notes and a one-time password, exported by keepassxc-cli as XML and as CSV. Each file says
// first what it would leave out and brings nothing without --allow-loss; with it, both entries
// come in, the second under its group's path.
TEST_F(CliTest, MovingInFromKeePassXcKeepsEveryEntryReachableAndSaysWhatIsLeftOut) {
    const std::string keePassXc = kagirio::testing::keePassXcCli();
    if (keePassXc.empty()) {
        GTEST_SKIP() << kagirio::testing::kNoKeePassXc;
    }
    const auto xmlEntry = [](const std::string& login, const std::string& password,
                             const std::string& more) {
        return "<Entry><String><Key>Title</Key><Value>Google</Value></String>"
               "<String><Key>UserName</Key><Value>" +
               login + "</Value></String><String><Key>Password</Key><Value>" + password +
               "</Value></String>" + more + "</Entry>";
    };
    writeFile("in.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KeePassFile><Root><Group><Name>Root"
              "</Name><Group><Name>仕事</Name>" +
                  xmlEntry("taro@work.example", "work-pass",
                           "<String><Key>Notes</Key><Value>内線 1234</Value></String>"
                           "<String><Key>otp</Key><Value>otpauth://totp/Google:taro?secret="
                           "JBSWY3DPEHPK3PXP&amp;period=30</Value></String>") +
                  "</Group><Group><Name>個人</Name>" +
                  xmlEntry("taro@home.example", "home-pass", "") +
                  "</Group></Group></Root></KeePassFile>\n");
    kagirio::testing::runCommand(keePassXc +
                                 " import -q --set-key-file book.key -t 100 in.xml book.kdbx");
    for (const std::string format : {"xml", "csv"}) {
        SCOPED_TRACE(format);
        const std::string file = "keepassxc." + format;
        writeFile(file, kagirio::testing::runCommand(keePassXc +
                                                     " export -q --no-password -k "
                                                     "book.key -f " +
                                                     format + " book.kdbx"));
        const std::string folder = makeFolder("book-" + format, "", {});
        const std::string report =
            "カギリオ keeps only the title, URL, login and password; this is not imported:\n"
            "  notes: 1 entry\n"
            "  one-time passwords (TOTP): 1 entry\n"
            "  groups (all entries go into one list): 2 entries\n";
        const Outcome refused = runCli({"import", file, "--folder", folder}, "", {kEnglish});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err,
                  report + "Nothing was imported; to import without them, add --allow-loss.\n");
        EXPECT_TRUE(entriesIn(folder, "").empty());

        const Outcome moved =
            runCli({"import", "--allow-loss", file, "--folder", folder}, "", {kEnglish});
        EXPECT_EQ(moved.status, 0);
        EXPECT_EQ(moved.err, report +
                                 "Imported 2 entries (1 with a title already there)\n"
                                 "Renamed 1 entry whose title was there already:\n"
                                 "  \"Google\" -> \"個人/Google\"\n");
        EXPECT_SAME_ENTRIES(entriesIn(folder, ""),
                            (std::vector<store::Entry>{
                                entry("Google", "*", "taro@work.example", "work-pass"),
                                entry("個人/Google", "*", "taro@home.example", "home-pass"),
                            }));
    }
}

}  // namespace
}  // namespace kagirio::cli::testing
