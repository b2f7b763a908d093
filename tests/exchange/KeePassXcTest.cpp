#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExchangeTesting.h"
#include "KeePassXcCli.h"
#include "TempFolder.h"
#include "exchange/Export.h"
#include "exchange/Import.h"

namespace kagirio::exchange {
namespace {

using kagirio::testing::keePassXcCli;
using kagirio::testing::runCommand;
using testing::entry;

class KeePassXcTest : public store::testing::TempFolder {};

// Our KeePass XML into a new KeePassXC database, that database out as KeePassXC's CSV, and the
// CSV into an empty book: the entries come back byte for byte. The database has a key file and
// no password, so no command asks anything.
TEST_F(KeePassXcTest, EntriesGoThroughKeePassXcAndComeBackUnchanged) {
    const std::string cli = keePassXcCli();
    if (cli.empty()) {
        GTEST_SKIP() << kagirio::testing::kNoKeePassXc;
    }
    const std::vector<store::Entry> entries = {
        entry("銀行（メイン）", "https://bank.example/login?a=1&b=2", "taro", "p\"a,ss"),
        entry("メール ｶﾅ", "*", "*", "x<y>&z'"),
        entry("Shop, \"quoted\"", "https://shop.example/", "hanako@example.jp", " sp ace "),
    };
    writeExportFile("out.xml", exportEntries(entries, ExportFormat::KeePassXml), false, folder());

    runCommand(cli + " import -q --set-key-file book.key -t 100 out.xml book.kdbx");
    // KeePassXC's own XML export, with all it adds (metadata, times, an empty recycle bin
    // setting), reads back the same way.
    for (const std::string format : {"csv", "xml"}) {
        SCOPED_TRACE(format);
        const std::string file =
            runCommand(cli + " export -q --no-password -k book.key -f " + format + " book.kdbx");
        const ImportResult result = testing::importBytes(file);
        EXPECT_TRUE(result.refused.empty());
        EXPECT_SAME_ENTRIES(result.entries, entries);
    }
}

}  // namespace
}  // namespace kagirio::exchange
