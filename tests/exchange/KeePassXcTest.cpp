#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ExchangeTesting.h"
#include "TempFolder.h"
#include "exchange/Export.h"
#include "exchange/Import.h"

namespace kagirio::exchange {
namespace {

using testing::entry;

// keepassxc-cli on the PATH, or empty.
std::string keePassXcCli() {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / "keepassxc-cli";
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}

// Runs a command with nothing on its standard input; its standard output, or a failure of the
// test when it does not end with status 0.
std::string run(const std::string& command) {
    FILE* pipe = ::popen((command + " </dev/null 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::string output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << output;
    return output;
}

class KeePassXcTest : public store::testing::TempFolder {};

// Our KeePass XML into a new KeePassXC database, that database out as KeePassXC's CSV, and the
// CSV into an empty book: the entries come back byte for byte. The database has a key file and
// no password, so no command asks anything.
TEST_F(KeePassXcTest, EntriesGoThroughKeePassXcAndComeBackUnchanged) {
    const std::string cli = keePassXcCli();
    if (cli.empty()) {
        GTEST_SKIP() << "keepassxc-cli is not installed (Debian package keepassxc): the round "
                        "trip through a real KeePassXC database is not tested";
    }
    const std::vector<store::Entry> entries = {
        entry("銀行（メイン）", "https://bank.example/login?a=1&b=2", "taro", "p\"a,ss"),
        entry("メール ｶﾅ", "*", "*", "x<y>&z'"),
        entry("Shop, \"quoted\"", "https://shop.example/", "hanako@example.jp", " sp ace "),
    };
    writeExportFile("out.xml", exportEntries(entries, ExportFormat::KeePassXml), false);

    run(cli + " import -q --set-key-file book.key -t 100 out.xml book.kdbx");
    // KeePassXC's own XML export, with all it adds (metadata, times, an empty recycle bin
    // setting), reads back the same way.
    for (const std::string format : {"csv", "xml"}) {
        SCOPED_TRACE(format);
        const std::string file =
            run(cli + " export -q --no-password -k book.key -f " + format + " book.kdbx");
        const ImportResult result = testing::importBytes(file);
        EXPECT_TRUE(result.refused.empty());
        EXPECT_SAME_ENTRIES(result.entries, entries);
    }
}

}  // namespace
}  // namespace kagirio::exchange
