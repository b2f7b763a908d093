#include "store/EntryFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ExpectError.h"
#include "OutsideReader.h"
#include "PosixFaults.h"
#include "StoreFixtures.h"
#include "TempFolder.h"
#include "store/SealedText.h"
#include "store/StoreError.h"

namespace kagirio::store {
namespace {

using namespace std::string_literals;
using testing::expectError;
using testing::loadFromDisk;
using testing::textOf;

using testing::kDataFile;
const std::string kCannotOpen = "ファイル data.dat は開けません";
using testing::kSavesStopped;
using testing::kUnreadable;
const std::string kSavesStoppedTaskUnread =
    "ファイル task.dat を読めなかったため、data.dat への保存を止めました。";

const Line kJapaneseTitle = "\x83\x4A\x83\x4D\x83\x8A\x83\x49";  // カギリオ
const Line kTableTitle = "\x95\x5C";  // 表: its second byte is a backslash

using testing::linesOf;

class EntryFileTest : public testing::TempFolder {
  protected:
    // A run of the program: the file is opened with the password accepted at login.
    EntryFile unlocked(std::string_view password = "master") {
        return testing::unlockedEntryFile(folder(), password);
    }

    // Saves a store of two entries, sealed under "master", as a previous run would.
    EntryStore savedStore() {
        std::filesystem::remove(kDataFile);
        EntryStore store;
        store.appendEntry(Entry{kJapaneseTitle, "https://example.test/", "me", "p@ss"});
        store.appendEntry(Entry{"mail", "*", "*", "secret"});
        EntryFile file = unlocked();
        file.save(store);
        return store;
    }

    // A file that must never be replaced: a save before loading is refused, loading reports it
    // (as unreadable, unless another report is given) and leaves the store empty, and every
    // later save is refused.
    void expectReportedAndKept(const std::string& bytes, const std::string& report = kUnreadable) {
        writeFile(kDataFile, bytes);

        EntryFile saveFirst = unlocked();  // a caller that saves before it loads
        expectError([&] { saveFirst.save(EntryStore()); }, kSavesStopped);
        EXPECT_EQ(readFile(kDataFile), bytes);

        EntryFile file = unlocked();
        EntryStore store;
        expectError([&] { loadFromDisk(file, store); }, report);
        EXPECT_EQ(store.entryCount(), 0u);
        expectSavesStopped(file, kSavesStopped);
    }

    // Every save of the run is refused with the report, and the file on disk stays as it is.
    void expectSavesStopped(EntryFile& file, const std::string& report) {
        EXPECT_TRUE(file.savesRefused());
        const std::string before = readFile(kDataFile);
        EntryStore replacement;
        replacement.appendEntry(Entry{"t", "*", "*", "p"});
        for (int attempt = 0; attempt < 2; ++attempt) {
            expectError([&] { file.save(replacement); }, report);
        }
        EXPECT_EQ(readFile(kDataFile), before);
    }
};

TEST_F(EntryFileTest, SavedEntriesLoadBackLineForLine) {
    const EntryStore saved = savedStore();
    const std::string bytes = readFile(kDataFile);
    EXPECT_TRUE(sealed::hasMark(bytes));
    EXPECT_EQ(bytes.find("secret"), std::string::npos);
    EXPECT_EQ(permissions(kDataFile), 0600u);

    EntryFile file = unlocked();
    EntryStore loaded;
    loaded.appendEntry(Entry{"left over", "*", "*", "x"});
    loadFromDisk(file, loaded);
    EXPECT_EQ(textOf(loaded), textOf(saved));
    EXPECT_FALSE(file.savesRefused());
    EXPECT_EQ(readFile(kDataFile), bytes);  // a sealed file is not rewritten by loading
    EXPECT_EQ(folderNames(), (std::set<std::string>{kDataFile}));
}

// A save builds the text inside the buffer it seals: what lands on disk must still be the
// documented layout around exactly the store's text, CR LF after every line.
TEST_F(EntryFileTest, ASavedStoreOpensFromTheDocumentedLayoutAlone) {
    EntryStore empty;
    EntryStore japanese;
    japanese.appendEntry(Entry{kJapaneseTitle, "https://example.test/", "me", "p@ss"});
    EntryStore longLines;
    longLines.appendEntry(Entry{std::string(70000, 't'), "*", "*", std::string(5000, 'p')});
    longLines.appendEntry(Entry{kTableTitle, "*", "", "x"});
    for (const EntryStore* store : {&empty, &japanese, &longLines}) {
        std::filesystem::remove(kDataFile);
        unlocked().save(*store);
        const std::string file = readFile(kDataFile);
        // The text, a NUL, and 40 bytes per entry between two counts.
        EXPECT_EQ(file.size(),
                  60 + textOf(*store).size() + 1 + 4 + 40 * store->entryCount() + 4 + 16);
        EXPECT_EQ(testing::u32At(file, 8), 2u);
        EXPECT_EQ(testing::openLikeAnOutsideTool(file, "master"), textOf(*store));
    }
}

TEST_F(EntryFileTest, LaterSavesKeepTheSaltAndTakeAFreshNonce) {
    savedStore();
    const std::string first = readFile(kDataFile);
    EntryFile file = unlocked();
    EntryStore store;
    loadFromDisk(file, store);
    store.removeEntry(0);
    file.save(store);
    const std::string second = readFile(kDataFile);
    EXPECT_EQ(second.substr(0, 36), first.substr(0, 36));
    EXPECT_NE(second.substr(36, 24), first.substr(36, 24));

    EntryStore reloaded;
    loadFromDisk(unlocked(), reloaded);
    EXPECT_EQ(reloaded.titles(), (Lines{"mail"}));
}

TEST_F(EntryFileTest, AnEmptyStoreSavesAsASealedEmptyText) {
    EntryFile file = unlocked("");
    file.save(EntryStore());
    EXPECT_EQ(readFile(kDataFile).size(), 60u + 1u + 8u + 16u);  // a NUL and two zero counts
    EXPECT_EQ(testing::openLikeAnOutsideTool(readFile(kDataFile), ""), "");

    EntryStore loaded;
    loadFromDisk(unlocked(""), loaded);
    EXPECT_EQ(loaded.entryCount(), 0u);
    EXPECT_FALSE(loaded.hasEntries());
}

TEST_F(EntryFileTest, AMissingFileIsReportedAndTheFirstSaveCreatesIt) {
    EntryFile file = unlocked();
    EntryStore store;
    expectError([&] { loadFromDisk(file, store); }, kCannotOpen);
    EXPECT_FALSE(file.savesRefused());
    EXPECT_FALSE(std::filesystem::exists(kDataFile));

    store.appendEntry(Entry{"new", "*", "*", "pw"});
    file.save(store);
    EXPECT_EQ(permissions(kDataFile), 0600u);
    EntryStore loaded;
    loadFromDisk(unlocked(), loaded);
    EXPECT_EQ(loaded.titles(), (Lines{"new"}));
}

TEST_F(EntryFileTest, AWrongPasswordLeavesTheStoreEmptyAndTheFileUntouched) {
    savedStore();
    EntryFile file = unlocked("Master");
    EntryStore store;
    store.appendEntry(Entry{"left over", "*", "*", "x"});
    expectError([&] { loadFromDisk(file, store); }, kUnreadable);
    EXPECT_EQ(store.entryCount(), 0u);
    expectSavesStopped(file, kSavesStopped);
}

TEST_F(EntryFileTest, ADamagedFileIsReportedAsUnreadable) {
    const auto flipLastByte = [](std::string bytes) {
        bytes.back() = static_cast<char>(bytes.back() ^ 0x80);
        return bytes;
    };
    const auto cutShort = [](std::string bytes) { return bytes.substr(0, 70); };
    for (const auto& damage : {+flipLastByte, +cutShort}) {
        savedStore();
        writeFile(kDataFile, damage(readFile(kDataFile)));
        EntryFile file = unlocked();
        EntryStore store;
        expectError([&] { loadFromDisk(file, store); }, kUnreadable);
        EXPECT_EQ(store.entryCount(), 0u);
        expectSavesStopped(file, kSavesStopped);
    }
}

// A hostile or damaged header must neither make us derive at any cost it asks for nor let
// a save replace the file.
TEST_F(EntryFileTest, AnUnusableHeaderGivesNoKeyAndStopsSaves) {
    savedStore();
    const std::string good = readFile(kDataFile);
    const auto patched = [&](std::size_t at, std::uint32_t value) {
        std::string bytes = good;
        for (std::size_t i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<char>(value >> (8 * i));
        }
        return bytes;
    };
    const std::pair<std::string, std::string> files[] = {
        {"version 0", patched(8, 0)},
        {"version 4", patched(8, 4)},
        {"no passes", patched(12, 0)},
        {"a million passes", patched(12, 1000000)},
        {"4 GiB of memory", patched(16, 0xFFFFFFFF)},
        {"2 GiB of memory", patched(16, 2 * 1024 * 1024)},
        {"5 passes", patched(12, 5)},
        {"just over 256 MiB", patched(16, 256 * 1024 + 1)},
        {"the mark, then the file ends", "\0KGRSEAL\1\0\0\0"s},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        expectReportedAndKept(bytes);
    }
}

// A file without the mark is read as an older plain file only when it looks like one. A sealed
// file damaged at its start, or any other binary file, must never be read as text and sealed
// over: that would lose every entry.
TEST_F(EntryFileTest, AFileThatIsNeitherSealedNorPlainIsNeverOverwritten) {
    savedStore();
    const std::string good = readFile(kDataFile);
    std::vector<std::pair<std::string, std::string>> files;
    for (std::size_t at = 0; at < 8; ++at) {
        for (int value = 0; value < 256; ++value) {
            if (static_cast<char>(value) != good[at]) {
                std::string changed = good;
                changed[at] = static_cast<char>(value);
                files.emplace_back("byte " + std::to_string(at) + " = " + std::to_string(value),
                                   changed);
            }
        }
    }
    for (std::size_t size = 1; size < 60 + 16; ++size) {
        files.emplace_back("cut to " + std::to_string(size) + " bytes", good.substr(0, size));
    }
    std::mt19937 random(20240501);
    for (const std::size_t size : {76, 1000, 65536, 1 << 20}) {
        std::string bytes(size, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(random());
        }
        files.emplace_back(std::to_string(size) + " random bytes", bytes);
    }
    files.emplace_back("text, then a control byte",
                       "bank\r\n*\r\n*\r\n12\x01"
                       "34\r\n"s);
    files.emplace_back("text, a NUL, then binary", "bank\r\n*\r\n*\r\n1234\r\n\0\x8F\x02\x11"s);
    files.emplace_back("nothing but NULs", std::string(100, '\0'));
    files.emplace_back("two DOS end-of-file marks", "bank\r\n*\r\n*\r\n1234\r\n\x1A\x1A");
    files.emplace_back("a DOS end-of-file mark, then NULs", "bank\r\n*\r\n*\r\n1234\r\n\x1A\0"s);
    files.emplace_back("the mark's letters near the start", "xKGRSEAL title\r\n*\r\n*\r\npw\r\n");
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        expectReportedAndKept(bytes);
        if (HasFailure()) {
            break;  // one broken rule would repeat for every row
        }
    }
}

// The entry text as a text editor saves it in "Unicode": every character one unit of the given
// size and byte order.
std::string unicodeText(std::u32string_view text, int unitBytes, bool bigEndian) {
    std::string bytes;
    for (const char32_t c : text) {
        for (int i = 0; i < unitBytes; ++i) {
            bytes.push_back(static_cast<char>(c >> (8 * (bigEndian ? unitBytes - 1 - i : i))));
        }
    }
    return bytes;
}

// A text in a form this program does not read looks almost plain: taken for plain text it
// would be sealed as one garbage entry. It is refused, and the user learns it is the file's
// form, not the password, that is wrong.
TEST_F(EntryFileTest, TextInAFormNotReadIsReportedAsSuchAndNeverOverwritten) {
    const std::string kForeignForm =
        "ファイル data.dat は、このソフトが読める形式ではありません"
        "（シフトJIS のテキストとして保存し直してください）。";
    const std::u32string entries = U"カギリオ\r\nhttps://example.test/\r\nme\r\n1234\r\n";
    const std::u32string marked = U"\uFEFF" + entries;
    const std::pair<std::string, std::string> files[] = {
        {"UTF-16, little-endian", unicodeText(marked, 2, false)},
        {"UTF-16, big-endian", unicodeText(marked, 2, true)},
        {"UTF-32, little-endian", unicodeText(marked, 4, false)},
        {"UTF-32, big-endian", unicodeText(marked, 4, true)},
        {"UTF-16 without a byte-order mark, little-endian", unicodeText(entries, 2, false)},
        {"UTF-16 without a byte-order mark, big-endian", unicodeText(entries, 2, true)},
        {"a byte-order mark alone", "\xFF\xFE"},
        {"text, a NUL, then more text", "bank\r\n*\r\n*\r\n1234\r\n\0mail\r\nx\r\ny\r\nz\r\n"s},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        expectReportedAndKept(bytes, kForeignForm);
    }
}

TEST_F(EntryFileTest, AFileThatExistsButDoesNotReadStopsSaves) {
    std::filesystem::create_directory(kDataFile);
    writeFile(kDataFile + "/keep", "x");
    EntryFile file = unlocked();
    EntryStore store;
    expectError([&] { loadFromDisk(file, store); }, kCannotOpen);
    EXPECT_TRUE(file.savesRefused());
    expectError([&] { file.save(store); }, kSavesStopped);
    EXPECT_TRUE(std::filesystem::is_directory(kDataFile));
    EXPECT_EQ(readFile(kDataFile + "/keep"), "x");
}

TEST_F(EntryFileTest, AnUnreadPasswordFileStopsEverySave) {
    const EntryStore saved = savedStore();
    EntryFile file = unlocked();
    file.refuseSavesPasswordFileUnread();
    EntryStore store;
    loadFromDisk(file, store);
    EXPECT_EQ(textOf(store), textOf(saved));
    expectSavesStopped(file, kSavesStoppedTaskUnread);
}

TEST_F(EntryFileTest, AnUnreadPasswordFileLeavesAPlainFilePlain) {
    const std::string plain = "bank\r\n*\r\n*\r\n1234\r\n";
    writeFile(kDataFile, plain);
    EntryFile file = unlocked();
    file.refuseSavesPasswordFileUnread();
    EntryStore store;
    loadFromDisk(file, store);
    EXPECT_EQ(store.titles(), (Lines{"bank"}));
    EXPECT_EQ(readFile(kDataFile), plain);
    expectError([&] { file.save(store); }, kSavesStoppedTaskUnread);
}

TEST_F(EntryFileTest, TheFirstCauseOfStoppedSavesIsTheOneReported) {
    savedStore();
    EntryFile file = unlocked("wrong");
    file.refuseSavesPasswordFileUnread();
    EntryStore store;
    expectError([&] { loadFromDisk(file, store); }, kUnreadable);
    expectError([&] { file.save(store); }, kSavesStoppedTaskUnread);
}

struct LegacyCase {
    std::string name;
    std::string file;
    Lines lines;
};

TEST_F(EntryFileTest, PlainFilesOfEarlierVersionsLoadAndAreSealedAtOnce) {
    const Lines twoEntries{"bank", "*", "*", "1234", "mail", "https://mail.test/", "me", "pw"};
    const LegacyCase cases[] = {
        {"CR LF", "bank\r\n*\r\n*\r\n1234\r\nmail\r\nhttps://mail.test/\r\nme\r\npw\r\n",
         twoEntries},
        {"LF only", "bank\n*\n*\n1234\nmail\nhttps://mail.test/\nme\npw\n", twoEntries},
        {"CR only", "bank\r*\r*\r1234\rmail\rhttps://mail.test/\rme\rpw\r", twoEntries},
        {"no final break", "bank\r\n*\r\n*\r\n1234\r\nmail\r\nhttps://mail.test/\r\nme\r\npw",
         twoEntries},
        {"NUL ends the text", "bank\r\n*\r\n*\r\n1234\0"s, {"bank", "*", "*", "1234"}},
        {"0 bytes", "", {}},
        {"CP932 titles",
         kJapaneseTitle + "\r\n*\r\n*\r\npw\r\n" + kTableTitle + "\r\n*\r\n*\r\npw\r\n",
         {kJapaneseTitle, "*", "*", "pw", kTableTitle, "*", "*", "pw"}},
        {"long line kept whole",
         std::string(5000, 'u') + "\r\n",
         {std::string(5000, 'u'), "*", "*", "*"}},
        {"NULs after the text",
         "bank\r\n*\r\n*\r\n1234\r\n" + std::string(300, '\0'),
         {"bank", "*", "*", "1234"}},
        {"TAB in a field", "my\tbank\r\n*\r\n*\r\n12\t34\r\n", {"my\tbank", "*", "*", "12\t34"}},
        {"bytes that are not CP932",
         "\xFF\xA0\x80\x81\r\n*\r\n*\r\n\xFD\r\n",
         {"\xFF\xA0\x80\x81", "*", "*", "\xFD"}},
        {"DOS end-of-file mark", "bank\r\n*\r\n*\r\n1234\r\n\x1A", {"bank", "*", "*", "1234"}},
        {"DOS end-of-file mark right after the text",
         "bank\r\n*\r\n*\r\n1234\x1A",
         {"bank", "*", "*", "1234"}},
        {"DOS end-of-file mark alone", "\x1A", {}},
        {"mark letters later in the file",
         "title\r\n*\r\nKGRSEAL\r\npw\r\n",
         {"title", "*", "KGRSEAL", "pw"}},
    };
    for (const LegacyCase& c : cases) {
        writeFile(kDataFile, c.file);
        EntryStore store;
        loadFromDisk(unlocked(), store);
        EXPECT_EQ(linesOf(store), c.lines) << c.name;

        const std::string rewritten = readFile(kDataFile);
        EXPECT_TRUE(sealed::hasMark(rewritten)) << c.name;
        EXPECT_EQ(permissions(kDataFile), 0600u) << c.name;
        EntryStore reloaded;
        loadFromDisk(unlocked(), reloaded);
        EXPECT_EQ(linesOf(reloaded), c.lines) << c.name;
    }
}

TEST_F(EntryFileTest, AFailedSaveKeepsTheOldFileAndTheNextSaveCanSucceed) {
    const EntryStore saved = savedStore();
    const std::string before = readFile(kDataFile);
    EntryFile file = unlocked();
    EntryStore store;
    loadFromDisk(file, store);
    store.appendEntry(Entry{"third", "*", "*", "pw"});
    {
        testing::PosixFaults faults;
        posixCalls().rename = testing::failWithNoSpace<const char*, const char*>;
        expectError([&] { file.save(store); }, "ファイル data.dat を作成できません");
    }
    EXPECT_EQ(readFile(kDataFile), before);
    EXPECT_EQ(store.entryCount(), 3u);
    EXPECT_FALSE(file.savesRefused());

    file.save(store);
    EntryStore loaded;
    loadFromDisk(unlocked(), loaded);
    EXPECT_EQ(textOf(loaded), textOf(store));
}

// The one test at the cost the program really uses.
TEST_F(EntryFileTest, RoundTripAtProductionCost) {
    EntryStore store;
    store.appendEntry(Entry{kJapaneseTitle, "*", "*", "pw"});
    EntryFile writer = testing::unlockedEntryFile(folder(), "master", KdfParams::production());
    writer.save(store);
    const auto header = sealed::readHeader(readFile(kDataFile));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->params, (KdfParams{3, 131072}));

    // The cost comes from the file, not from whoever reads it.
    EntryFile reader = unlocked();
    EntryStore loaded;
    loadFromDisk(reader, loaded);
    EXPECT_EQ(textOf(loaded), textOf(store));
}

}  // namespace
}  // namespace kagirio::store
