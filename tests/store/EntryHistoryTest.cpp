/*
 * Checks how a store gives entries a lasting identity, creation and change times, a change mark
 * and deletion marks, and how these pass through files on disk. The first tests work on an
 * EntryStore in memory, with SetClock fixing the time so that exact stamps can be expected. The
 * tests on the EntryHistoryFileTest fixture write files byte by byte, load them as a login does,
 * save them and compare both the reloaded store and the raw bytes. Entries are addressed by line,
 * four lines to an entry, so index 0 is the first entry, 4 the second and 8 the third.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "ExpectError.h"
#include "OutsideReader.h"
#include "SetClock.h"
#include "StoreFixtures.h"
#include "TempFolder.h"
#include "store/Backups.h"
#include "store/Book.h"
#include "store/EntryFile.h"
#include "store/EntryStore.h"
#include "store/SealedText.h"

namespace kagirio::store {
namespace {

using namespace std::string_literals;
using testing::expectError;
using testing::loadFromDisk;
using testing::SetClock;

using testing::kDataFile;
using testing::kSavesStopped;
// A fixed salt makes key() give the same key on every call, so a test can seal a file itself and
// later open what a save wrote.
const Salt kSalt{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Gives the four lines of an entry with only the title chosen: bareEntry("a") is a, *, *, pw.
Entry bareEntry(const Line& title) {
    return Entry{title, "*", "*", "pw"};
}

std::vector<EntryIdentity> identitiesOf(const EntryStore& store) {
    std::vector<EntryIdentity> identities;
    for (const EntryHistory& history : store.histories()) {
        identities.push_back(history.identity);
    }
    return identities;
}

// Writes the lowest byte first whatever the machine's own byte order: 2 becomes 02 00 00 00. The
// cast to char keeps just the low eight bits of each shifted value.
std::string u32le(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>(value >> (8 * i));
    }
    return bytes;
}

// The identity of entry i of an older file, computed from the documented recipe alone.
EntryIdentity documentedIdentity(const std::string& file, std::uint32_t i) {
    // The file's bytes go in exactly as stored, sealed or plain, and the index goes last. Equal
    // entries within one file therefore still get different identities.
    const std::string input = "kagirio entry identity"s + file + u32le(i);
    EntryIdentity identity;
    // No key is passed, so the result depends on the input alone and two machines holding the same
    // bytes compute the same identity.
    crypto_generichash(identity.bytes.data(), identity.bytes.size(),
                       reinterpret_cast<const unsigned char*>(input.data()), input.size(), nullptr,
                       0);
    return identity;
}

// The clock stands still at 1000 while both entries are added. The second cannot share the first
// one's time, so it is stamped one millisecond past the latest time held: 1001.
TEST(EntryHistoryTest, AnAddedEntryGetsAFreshIdentityAndIsMadeNowAfterEveryOtherChange) {
    SetClock clock(1000);
    EntryStore store;
    store.appendEntry(bareEntry("a"));
    store.appendEntry(bareEntry("a"));  // the same entry twice is two entries
    // Both references are taken after the last append, so nothing changes the store while they are
    // in use.
    const EntryHistory& first = store.historyAt(0);
    const EntryHistory& second = store.historyAt(4);
    EXPECT_NE(first.identity, EntryIdentity{});
    EXPECT_NE(first.identity, second.identity);
    EXPECT_NE(first.changeMark, second.changeMark);
    // Two added in one millisecond are stamped apart, in their order, which a merge keeps.
    EXPECT_EQ(first.created, 1000);
    EXPECT_EQ(first.changed, 1000);
    EXPECT_EQ(second.created, 1001);
    EXPECT_EQ(second.changed, 1001);
    EXPECT_TRUE(store.deletions().empty());
}

// A replaced entry moves to the end of the book but keeps its identity and creation time. Only its
// change time and change mark are new.
TEST(EntryHistoryTest, AReplacedEntryStaysTheSameEntryChangedNow) {
    SetClock clock(1000);
    EntryStore store;
    store.appendEntry(bareEntry("a"));
    store.appendEntry(bareEntry("b"));
    const EntryHistory before = store.historyAt(0);
    const EntryHistory untouched = store.historyAt(4);

    clock.set(2000);
    store.replaceEntry(store.idAt(0), bareEntry("a2"));
    ASSERT_EQ(store.titles(), (Lines{"b", "a2"}));
    EXPECT_EQ(store.historyAt(0), untouched);
    const EntryHistory after = store.historyAt(4);
    EXPECT_EQ(after.identity, before.identity);
    EXPECT_EQ(after.created, 1000);
    EXPECT_EQ(after.changed, 2000);
    EXPECT_NE(after.changeMark, before.changeMark);
    EXPECT_TRUE(store.deletions().empty());  // a change is no deletion

    // An entry gone meanwhile: what is put back is a new entry.
    const EntryId gone = store.idAt(0);
    store.removeEntry(0);
    store.replaceEntry(gone, bareEntry("b again"));
    EXPECT_NE(store.historyAt(4).identity, untouched.identity);
    EXPECT_EQ(store.historyAt(4).created, 2002);  // after the deletion at 2001
}

// Two machines' clocks differ, and a clock may be set back: a change or a deletion must still
// come after every change the store holds, or a merge that takes the later one would undo it.
TEST(EntryHistoryTest, AChangeOrADeletionComesAfterEveryChangeWhateverTheClockSays) {
    // A stamp is the later of the clock and one past the latest time the store holds. With "a" at
    // 5000 and "b" at 5001, a clock at 6000 gives 6000, 6001 and 6002, while a clock at 2000 gives
    // 5002, 5003 and 5004. At the largest time there is no next value, so the stamp stays there
    // instead of overflowing.
    constexpr Millis kLatest = std::numeric_limits<Millis>::max();
    const struct {
        Millis added;  // when "a" was added ("b" just after it)
        Millis now;    // what the clock says at the change, deletion and addition that follow
        Millis changed;
        Millis deleted;
        Millis made;
    } cases[] = {
        {5000, 6000, 6000, 6001, 6002},          {5000, 5000, 5002, 5003, 5004},
        {5000, 2000, 5002, 5003, 5004},          {5000, -1, 5002, 5003, 5004},
        {kLatest, 0, kLatest, kLatest, kLatest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.added) + " then " + std::to_string(c.now));
        SetClock clock(c.added);
        EntryStore store;
        store.appendEntry(bareEntry("a"));
        store.appendEntry(bareEntry("b"));
        clock.set(c.now);
        store.replaceEntry(store.idAt(0), bareEntry("a2"));
        EXPECT_EQ(store.historyAt(4).changed, c.changed);
        store.removeEntry(0);
        EXPECT_EQ(store.deletions().back().deleted, c.deleted);
        store.appendEntry(bareEntry("c"));
        EXPECT_EQ(store.historyAt(4).created, c.made);
    }
}

// A deletion mark holds the identity and the time, and new marks go after the older ones. Removing
// all entries marks each in book order with its own time, here 3000 and 3001, while the earlier
// mark keeps its 2000.
TEST(EntryHistoryTest, RemovingLeavesMarksAndClearingLeavesNone) {
    SetClock clock(1000);
    EntryStore store;
    for (const char* title : {"a", "b", "c"}) {
        store.appendEntry(bareEntry(title));
    }
    const std::vector<EntryIdentity> ids = identitiesOf(store);

    clock.set(2000);
    store.removeEntry(4);
    EXPECT_EQ(store.deletions(), (std::vector<Deletion>{{ids[1], 2000}}));
    EXPECT_EQ(identitiesOf(store), (std::vector<EntryIdentity>{ids[0], ids[2]}));

    clock.set(3000);
    store.removeAllEntries();
    EXPECT_EQ(store.entryCount(), 0u);
    EXPECT_EQ(store.deletions(),
              (std::vector<Deletion>{{ids[1], 2000}, {ids[0], 3000}, {ids[2], 3001}}));

    // A copy keeps them; clearing (a lock, a reload) deletes nothing and forgets them.
    EntryStore copy = store.clone();
    EXPECT_EQ(copy.deletions(), store.deletions());
    store.clear();
    EXPECT_TRUE(store.deletions().empty());
}

TEST(EntryHistoryTest, TheStateComesOutAndGoesBackWhole) {
    SetClock clock(1000);
    EntryStore store;
    store.appendEntry(Entry{"a", "https://a.test/", "me", "secret"});
    store.appendEntry(bareEntry("b"));
    store.appendEntry(bareEntry("gone"));
    // Removes the third entry, so the state also carries a deletion mark and not just entries.
    store.removeEntry(8);
    const EntryStore copy = store.clone();
    EXPECT_EQ(copy.histories(), store.histories());

    const BookState state = store.state();
    ASSERT_EQ(state.entries.size(), 2u);
    EXPECT_EQ(state.entries[0].entry.password, "secret");
    EXPECT_EQ(state.entries[1].history, store.historyAt(4));
    EXPECT_EQ(state.deletions, store.deletions());

    EntryStore other;
    other.appendEntry(bareEntry("replaced"));
    // A handle belongs to the running store and is not part of the state. Setting a state must
    // drop the handles given out before, or an old one could point at an unrelated entry.
    const EntryId old = other.idAt(0);
    other.setState(state);
    EXPECT_EQ(testing::linesOf(other), testing::linesOf(store));
    EXPECT_EQ(other.histories(), store.histories());
    EXPECT_EQ(other.deletions(), store.deletions());
    EXPECT_EQ(other.findById(old), std::nullopt);  // new handles: the old entry is gone
}

// The text makes one entry, so a list of no histories or of two is refused by returning false.
// Deletions have no such count to match, since their entries are no longer in the book.
TEST(EntryHistoryTest, AHistoryMustFitTheEntries) {
    EntryStore store;
    store.setText("a\r\n*\r\n*\r\npw\r\n");
    EXPECT_FALSE(store.setHistory({}, {}));
    EXPECT_FALSE(store.setHistory(std::vector<EntryHistory>(2), {}));
    EXPECT_TRUE(store.setHistory({EntryHistory{{}, 5, 6, 7}}, {Deletion{{}, 8}}));
    EXPECT_EQ(store.historyAt(0).changed, 6);
    EXPECT_EQ(store.deletions().size(), 1u);
}

// Runs in a temporary folder that is also the working directory: files are written by relative
// name and then opened through folder().
class EntryHistoryFileTest : public testing::TempFolder {
  protected:
    // Each call returns a new EntryFile, so a load through it sees what is on disk and nothing
    // remembered from an earlier save.
    EntryFile unlocked() { return testing::unlockedEntryFile(folder(), "master"); }

    static EntryKey key() { return EntryKey::derive("master", kSalt, KdfParams::cheapest()); }

    // Loads data.dat as a login does, from a copy in a folder of its own.
    EntryStore loadedCopyIn(const std::string& name, const std::string& bytes) {
        // Each copy needs its own folder because loading a plain file rewrites it sealed. A second
        // load from the same place would read stored identities instead of deriving them.
        std::filesystem::create_directory(name);
        writeFile(name + "/" + kDataFile, bytes);
        EntryStore store;
        loadFromDisk(testing::unlockedEntryFile(folder() / name, "master"), store);
        return store;
    }
};

TEST_F(EntryHistoryFileTest, HistoriesAndDeletionsComeBackFromASave) {
    SetClock clock(1'700'000'000'123);
    EntryStore store;
    store.appendEntry(bareEntry("a"));
    store.appendEntry(bareEntry("b"));
    store.appendEntry(bareEntry("c"));
    // Removes the middle entry, which leaves two histories and one deletion mark to save.
    store.removeEntry(4);
    // Times at the ends of what a file holds: a clock before 1970 is stored as it is, and so
    // is the last time there is.
    std::vector<EntryHistory> histories = store.histories();
    histories[0].created = -5;
    histories[1].changed = std::numeric_limits<Millis>::max();
    std::vector<Deletion> deletions = store.deletions();
    deletions[0].deleted = std::numeric_limits<Millis>::min();
    // The edited list still has one history for each of the two entries, otherwise it would be
    // refused and the save below would test the unedited times.
    ASSERT_TRUE(store.setHistory(histories, deletions));
    unlocked().save(store);

    EntryStore loaded;
    loadFromDisk(unlocked(), loaded);
    EXPECT_EQ(testing::linesOf(loaded), testing::linesOf(store));
    EXPECT_EQ(loaded.histories(), store.histories());
    EXPECT_EQ(loaded.deletions(), store.deletions());
}

// Two machines that upgrade copies of one older file on their own must agree on its entries'
// identities, or their first merge would double every entry.
TEST_F(EntryHistoryFileTest, OlderFilesGetIdentitiesDerivedFromTheFile) {
    // The first and third entries share a title, so the test would notice identities that were
    // derived from titles.
    const std::string text = "a\r\n*\r\n*\r\n1\r\nb\r\n*\r\n*\r\n2\r\na\r\n*\r\n*\r\n3\r\n";
    // Each file is built once and then copied, so both loads start from identical bytes. The last
    // case differs from the plain one only in line ends and the trailing mark: it loads as the
    // same text, yet its identities differ because the raw bytes do.
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"sealed, version 1", sealed::seal(text, key(), sealed::kTextOnlyVersion)},
        {"plain", text},
        {"plain, LF only, DOS end-of-file mark", "a\n*\n*\n1\nb\n*\n*\n2\na\n*\n*\n3\n\x1A"},
    };
    std::set<EntryIdentity> all;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EntryStore first = loadedCopyIn(std::string(c.name) + " 1", c.file);
        const EntryStore second = loadedCopyIn(std::string(c.name) + " 2", c.file);
        EXPECT_EQ(testing::textOf(first), text);
        EXPECT_EQ(first.histories(), second.histories());
        ASSERT_EQ(first.entryCount(), 3u);
        for (std::uint32_t i = 0; i < 3; ++i) {
            const EntryHistory& history = first.historyAt(4 * i);
            EXPECT_EQ(history.identity, documentedIdentity(c.file, i));
            // Derived times are the entry's position, 0, 1 and 2, and not the time of loading. Two
            // machines thus agree on them, and they keep the order of the entries.
            EXPECT_EQ(history.created, i);
            EXPECT_EQ(history.changed, i);
            EXPECT_EQ(history.changeMark, 0u);
            all.insert(history.identity);
        }
        EXPECT_TRUE(first.deletions().empty());
    }
    // Three files with three entries each give nine identities, so none is shared within a file or
    // between files.
    EXPECT_EQ(all.size(), 9u);  // another file, other identities
}

TEST_F(EntryHistoryFileTest, AVersionOneFileIsKeptInTheBackupsWhenTheNextSaveWritesVersionTwo) {
    const std::string old = sealed::seal("a\r\n*\r\n*\r\n1\r\n", key(), sealed::kTextOnlyVersion);
    writeFile(kDataFile, old);
    EntryFile file = unlocked();
    EntryStore store;
    loadFromDisk(file, store);
    EXPECT_EQ(readFile(kDataFile), old);  // reading writes nothing
    // Copied before the append and the save, to compare with what the saved file gives back.
    const EntryHistory derived = store.historyAt(0);

    store.appendEntry(bareEntry("b"));
    file.save(store);
    // The version number is the four bytes at offset 8 of a sealed file.
    EXPECT_EQ(testing::u32At(readFile(kDataFile), 8), sealed::kVersion);
    std::vector<std::string> backups;
    for (const auto& item : std::filesystem::directory_iterator(testing::ownBackups())) {
        backups.push_back(readFileAt(item.path()));
    }
    // Exactly one backup is expected, holding the old file byte for byte.
    EXPECT_EQ(backups, std::vector<std::string>{old});

    EntryStore reloaded;
    loadFromDisk(unlocked(), reloaded);
    EXPECT_EQ(reloaded.historyAt(0), derived);  // derived once, then kept
    EXPECT_EQ(reloaded.histories(), store.histories());
}

// Unlike a sealed version 1 file, which loading leaves alone, a plain file is replaced during the
// load itself. The identity must come from the plain bytes and be stored with the entry: derived
// again from the sealed file, it would be a different one.
TEST_F(EntryHistoryFileTest, APlainFileIsSealedAtOnceWithItsDerivedIdentities) {
    const std::string plain = "a\r\n*\r\n*\r\n1\r\n";
    writeFile(kDataFile, plain);
    EntryStore store;
    loadFromDisk(unlocked(), store);
    EXPECT_EQ(testing::u32At(readFile(kDataFile), 8), sealed::kVersion);
    EntryStore reloaded;
    loadFromDisk(unlocked(), reloaded);
    EXPECT_EQ(reloaded.historyAt(0).identity, documentedIdentity(plain, 0));
}

// A file whose seal opens but whose history does not fit is damaged: refused, like a file that
// does not open, and never saved over.
TEST_F(EntryHistoryFileTest, ADamagedHistoryIsRefusedAndTheFileNeverOverwritten) {
    const std::string text = "a\r\n*\r\n*\r\n1\r\nb\r\n*\r\n*\r\n2\r\n";
    const std::string history(40, 'h');
    const std::string deletion(24, 'd');
    // The block after the text and its NUL is a count of entries, 40 bytes for each history, a
    // count of deletions and 24 bytes for each deletion. Here that is 4 + 80 + 4 + 24 = 112 bytes.
    const std::string good = u32le(2) + history + history + u32le(1) + deletion;
    // The counts must match both the text and the bytes that follow, with nothing left over. With
    // a count of 0xFFFFFFFF, the size at 40 bytes each no longer fits in 32 bits, so a wrapped
    // product could pass for a small block.
    const struct {
        const char* name;
        std::string plaintext;
    } cases[] = {
        {"no NUL after the text", text},
        {"nothing after the NUL", text + '\0'},
        {"one entry's history missing", text + '\0' + u32le(1) + history + u32le(0)},
        {"one history too many", text + '\0' + u32le(3) + history + history + history + u32le(0)},
        {"count of entries right, their histories short",
         text + '\0' + u32le(2) + history + u32le(0)},
        {"a byte short", text + '\0' + good.substr(0, good.size() - 1)},
        {"a byte over", text + '\0' + good + 'x'},
        {"deletions counted beyond the end",
         text + '\0' + u32le(2) + history + history + u32le(2) + deletion},
        {"huge counts", text + '\0' + u32le(0xFFFFFFFF) + history + history + u32le(0xFFFFFFFF)},
        {"no count of deletions", text + '\0' + u32le(2) + history + history},
    };
    // The fixture's own block is good, so each case fails for its own damage alone.
    {
        // The NUL is added as a char. Added as the literal "\0" it would be an empty C string and
        // append nothing.
        writeFile(kDataFile, sealed::seal(text + '\0' + good, key()));
        EntryStore store;
        loadFromDisk(unlocked(), store);
        EXPECT_EQ(store.entryCount(), 2u);
        EXPECT_EQ(store.deletions().size(), 1u);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sealed properly with the right key, so the seal opens and the refusal can come only from
        // the contents.
        const std::string bytes = sealed::seal(c.plaintext, key());
        writeFile(kDataFile, bytes);
        EntryFile file = unlocked();
        EntryStore store;
        // An entry already in the store shows that a failed load empties it, so that old contents
        // cannot be taken for the file's.
        store.appendEntry(bareEntry("left over"));
        expectError([&] { loadFromDisk(file, store); }, testing::kUnreadable);
        EXPECT_EQ(store.entryCount(), 0u);
        EXPECT_TRUE(store.deletions().empty());
        EXPECT_TRUE(file.savesRefused());
        // The refusal is remembered by the EntryFile that failed to load, so the save has to go
        // through that same object.
        expectError([&] { file.save(store); }, kSavesStopped);
        EXPECT_EQ(readFile(kDataFile), bytes);
    }
}

// Version 3 is the documented layout: each entry's hidden fields after the history, any bytes,
// read and written back byte for byte. A block that is not exactly that is a damaged file; a
// book whose entries have no field any more is written as version 2 again.
TEST_F(EntryHistoryFileTest, HiddenFieldsFollowTheHistoryInVersionThreeAndADamagedBlockIsRefused) {
    const std::string text = "a\r\n*\r\n*\r\n1\r\nb\r\n*\r\n*\r\n2\r\n";
    // This much is a complete version 2 plaintext: the text, two histories of 40 bytes and no
    // deletions. Version 3 only adds to its end.
    const std::string histories = text + '\0' + u32le(2) + std::string(80, 'h') + u32le(0);
    // A field is the name's length, the name, the value's length and the value. The field "a" with
    // value "1" takes 4 + 1 + 4 + 1 = 10 bytes.
    const auto field = [](const std::string& name, const std::string& value) {
        return u32le(static_cast<std::uint32_t>(name.size())) + name +
               u32le(static_cast<std::uint32_t>(value.size())) + value;
    };
    // The s suffix keeps the NUL inside the strings, so the second name is two bytes long and its
    // value four. Lengths, not terminators, must decide where they end.
    const std::string twoFields = u32le(2) + field("a", "1") + field("b\0"s, "\xFF\r\n\0"s);
    // The first entry has two fields, and the closing zero is the second entry's count. An entry
    // without fields still needs its count.
    const std::string plaintext = histories + twoFields + u32le(0);
    writeFile(kDataFile, sealed::seal(plaintext, key(), sealed::kFieldsVersion));
    EntryFile file = unlocked();
    EntryStore store;
    loadFromDisk(file, store);
    EXPECT_EQ(store.fields(),
              (std::vector<HiddenFields>{{{"a", "1"}, {"b\0"s, "\xFF\r\n\0"s}}, {}}));
    file.save(store);
    EXPECT_EQ(testing::u32At(readFile(kDataFile), 8), sealed::kFieldsVersion);
    // An unchanged store is saved without new stamps or marks, so the whole plaintext must match,
    // not just the fields.
    EXPECT_EQ(sealed::open(readFile(kDataFile), key())->view(), plaintext);
    // A tool that knows only the text gets it without the histories or fields behind it.
    EXPECT_EQ(testing::openLikeAnOutsideTool(readFile(kDataFile), "master"), text);

    // Field names must rise strictly within an entry, which rules out both a wrong order and a
    // repeated name. In the case of a length past the end, a name of 99 bytes is announced with
    // only 9 bytes left.
    const struct {
        const char* name;
        std::string plaintext;
    } cases[] = {
        {"no fields", histories},
        {"one entry's count missing", histories + twoFields},
        {"a byte over", plaintext + 'x'},
        {"a byte short", plaintext.substr(0, plaintext.size() - 1)},
        {"a count past the end", histories + u32le(3) + field("a", "1") + u32le(0)},
        {"a length past the end", histories + u32le(1) + u32le(99) + "a" + u32le(0) + u32le(0)},
        {"names out of order", histories + u32le(2) + field("b", "") + field("a", "") + u32le(0)},
        {"a name twice", histories + u32le(2) + field("a", "") + field("a", "") + u32le(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = sealed::seal(c.plaintext, key(), sealed::kFieldsVersion);
        writeFile(kDataFile, bytes);
        EntryFile damaged = unlocked();
        EntryStore none;
        expectError([&] { loadFromDisk(damaged, none); }, testing::kUnreadable);
        EXPECT_EQ(none.entryCount(), 0u);
        expectError([&] { damaged.save(none); }, kSavesStopped);
        EXPECT_EQ(readFile(kDataFile), bytes);
    }

    // Both counts are present and zero, which is valid, unlike the "no fields" case above where
    // the counts themselves are missing.
    writeFile(kDataFile,
              sealed::seal(histories + u32le(0) + u32le(0), key(), sealed::kFieldsVersion));
    EntryFile emptied = unlocked();
    EntryStore noFields;
    loadFromDisk(emptied, noFields);
    EXPECT_FALSE(noFields.hasHiddenFields());
    emptied.save(noFields);
    EXPECT_EQ(testing::u32At(readFile(kDataFile), 8), sealed::kVersion);
    EXPECT_EQ(sealed::open(readFile(kDataFile), key())->view(), histories);
}

// Deleting every entry marks each one, so another machine's copy does not bring them back; a
// lock wipes the book and deletes nothing.
TEST_F(EntryHistoryFileTest, DeletingEveryEntryLeavesMarksAndALockLeavesNone) {
    SetClock clock(1000);
    testing::writePasswordFile(folder(), "pw");
    {
        EntryStore store;
        store.appendEntry(bareEntry("a"));
        store.appendEntry(bareEntry("b"));
        testing::unlockedEntryFile(folder(), "pw").save(store);
    }
    // Reads the file through a new EntryFile each time, so the checks see what the book wrote and
    // not what it holds in memory.
    const auto onDisk = [this] {
        EntryStore store;
        loadFromDisk(testing::unlockedEntryFile(folder(), "pw"), store);
        return store;
    };
    // The store that made the entries is gone, so the identities are read back from the file. They
    // are needed now, before the book deletes the entries.
    const std::vector<EntryIdentity> ids = identitiesOf(onDisk());

    Book book(folder(), KdfParams::cheapest());
    book.readPasswordFile();
    ASSERT_TRUE(book.logInHere(Secret(std::string("pw"))));
    clock.set(2000);
    // Nothing saves explicitly afterwards, so finding the marks on disk shows that removeAll
    // writes the file itself. The stamps follow the clock in book order: 2000, then 2001.
    book.removeAll();
    const std::vector<Deletion> marks{{ids[0], 2000}, {ids[1], 2001}};
    EXPECT_EQ(onDisk().deletions(), marks);

    book.lock();
    ASSERT_TRUE(book.logInHere(Secret(std::string("pw"))));
    clock.set(3000);
    // Adding an entry makes the book write its file again. Marks wrongly made by the lock, or old
    // marks lost at the login, would show up in this save.
    book.add(bareEntry("c"));
    const EntryStore after = onDisk();
    EXPECT_EQ(after.deletions(), marks);
    EXPECT_EQ(after.titles(), Lines{"c"});
}

}  // namespace
}  // namespace kagirio::store
