#include "store/FileMerge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "DerivationCount.h"
#include "ExpectError.h"
#include "PosixFaults.h"
#include "SetClock.h"
#include "StoreFixtures.h"
#include "TempFolder.h"
#include "store/EntryFile.h"
#include "store/FileError.h"
#include "store/HistoryBlock.h"
#include "store/SealedText.h"

namespace kagirio::store {
namespace {

using testing::linesOf;

Salt saltOfByte(std::uint8_t byte) {
    Salt salt{};
    salt.fill(byte);
    return salt;
}

// A copy of data.dat as a save writes it: the store's text, history and hidden fields, sealed
// under a key of the cheapest cost.
std::string sealedCopyOf(const EntryStore& book, std::string_view password, const Salt& salt) {
    return EntryFile::sealedFileOf(book, EntryKey::derive(password, salt, KdfParams::cheapest()));
}

// What a copy holds, opened as a login opens it; the salt it is sealed with beside it.
struct OpenedCopy {
    EntryStore book;
    Salt salt{};
    bool opened = false;
};

OpenedCopy openCopy(const std::string& bytes, std::string_view password) {
    OpenedCopy copy;
    const std::optional<sealed::Header> header = sealed::readHeader(bytes);
    if (!header) {
        return copy;
    }
    copy.salt = header->salt;
    const EntryKey key = EntryKey::derive(password, header->salt, header->params);
    const std::optional<Secret> text = sealed::open(bytes, key);
    copy.opened = text && EntryFile::fillStore(copy.book, text->view(), header->version, bytes);
    return copy;
}

class FileMergeTest : public testing::TempFolder {
  protected:
    // The book both machines started from, copied to each: entries added a second apart, so
    // its order is the merged order.
    EntryStore commonBook() {
        EntryStore book;
        for (const char* title : {"bank", "mail", "shop"}) {
            book.appendEntry({title, "*", "*", std::string("pw-") + title});
            clock_.set(clockNow_ += 1000);
        }
        return book;
    }

    Millis clockNow_ = 1'700'000'000'000;
    testing::SetClock clock_{clockNow_};
};

// One typed password: ours' key is derived once, and serves theirs when its salt and cost are
// ours'; theirs gets a key of its own only for another salt. A copy that does not open with it
// asks for its own password only when ours opened (the other side changed the master password);
// otherwise the password is wrong, and nothing further is derived.
TEST_F(FileMergeTest, OnePasswordIsTriedOnBothCopiesAndDerivedOncePerSaltAndCost) {
    const EntryStore book = commonBook();
    const std::string plain = "bank\r\n*\r\n*\r\npw\r\n";
    struct Side {
        std::string password;  // empty: an older plain file
        std::uint8_t salt = 1;
    };
    struct Case {
        const char* name;
        Side ours;
        Side theirs;
        const char* typed;
        FileMerge::Trial trial;
        int derivations;
    };
    using Trial = FileMerge::Trial;
    const Case cases[] = {
        {"one key", {"pw"}, {"pw"}, "pw", Trial::Opened, 1},
        {"another salt", {"pw"}, {"pw", 2}, "pw", Trial::Opened, 2},
        {"wrong for ours", {"pw"}, {"pw", 2}, "pW", Trial::Wrong, 1},
        {"changed on their side", {"pw"}, {"new", 2}, "pw", Trial::TheirsApart, 2},
        {"changed keeping the salt", {"pw"}, {"new"}, "pw", Trial::TheirsApart, 1},
        {"theirs plain", {"pw"}, {""}, "pw", Trial::Opened, 1},
        {"ours plain", {""}, {"pw", 2}, "pw", Trial::Opened, 1},
        {"ours plain, wrong", {""}, {"pw", 2}, "pW", Trial::Wrong, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto write = [&](const std::string& name, const Side& side) {
            writeFile(name, side.password.empty()
                                ? plain
                                : sealedCopyOf(book, side.password, saltOfByte(side.salt)));
        };
        write("ours.dat", c.ours);
        write("theirs.dat", c.theirs);
        FileMerge merge("ours.dat", "theirs.dat");
        EXPECT_EQ(merge.notABook(), std::nullopt);
        EXPECT_FALSE(merge.neitherSealed());
        const testing::DerivationCount count;
        EXPECT_EQ(merge.tryPassword(c.typed), c.trial);
        EXPECT_EQ(count.runs(), c.derivations);
    }
}

// The other side changed the master password: theirs' own opens it (always with a key derived
// for it, even where the salt is ours'), and the merge is sealed under ours' salt and password.
// A wrong one is the end: no further password is taken.
TEST_F(FileMergeTest, TheirsUnderAnotherPasswordOpensWithItsOwnAndTheMergeKeepsOurs) {
    EntryStore ours = commonBook();
    EntryStore theirs = ours.clone();
    theirs.appendEntry({"new there", "*", "*", "x"});
    for (const std::uint8_t theirsSalt : {std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE(static_cast<int>(theirsSalt));
        writeFile("ours.dat", sealedCopyOf(ours, "old", saltOfByte(1)));
        const std::string oursBefore = readFile("ours.dat");
        writeFile("theirs.dat", sealedCopyOf(theirs, "new", saltOfByte(theirsSalt)));

        FileMerge refused("ours.dat", "theirs.dat");
        ASSERT_EQ(refused.tryPassword("old"), FileMerge::Trial::TheirsApart);
        EXPECT_EQ(refused.tryTheirs("old"), FileMerge::Trial::Wrong);

        FileMerge merge("ours.dat", "theirs.dat");
        ASSERT_EQ(merge.tryPassword("old"), FileMerge::Trial::TheirsApart);
        {
            const testing::DerivationCount count;
            ASSERT_EQ(merge.tryTheirs("new"), FileMerge::Trial::Opened);
            EXPECT_EQ(count.runs(), 1);
        }
        EXPECT_EQ(merge.merge().added, 1u);
        EXPECT_EQ(readFile("ours.dat"), oursBefore);  // nothing is written before writeOurs
        EXPECT_TRUE(merge.writeOurs());
        const OpenedCopy merged = openCopy(readFile("ours.dat"), "old");
        ASSERT_TRUE(merged.opened);
        EXPECT_EQ(merged.salt, saltOfByte(1));
        EXPECT_EQ(linesOf(merged.book), linesOf(theirs));
        EXPECT_FALSE(openCopy(readFile("ours.dat"), "new").opened);
    }
}

// Both machines changed the book apart: ours added an entry and deleted one, theirs added one
// and changed one. Each side's merge gives the same book, in the same order, and the report
// says what came in from the other side. The two entries titled "bank" are both kept, and told
// on the side the second one came into.
TEST_F(FileMergeTest, BothSidesMergeToOneBookAndTheReportSaysWhatCameIn) {
    const EntryStore common = commonBook();
    EntryStore ours = common.clone();
    EntryStore theirs = common.clone();
    clock_.set(1'700'000'100'000);
    ours.appendEntry({"from ours", "*", "*", "o"});
    ours.removeEntry(*ours.findByTitle("mail"));
    clock_.set(1'700'000'200'000);
    theirs.appendEntry({"bank", "https://bank.example/", "*", "t"});
    clock_.set(1'700'000'300'000);
    theirs.replaceEntry(theirs.idAt(*theirs.findByTitle("shop")), {"shop", "*", "me", "changed"});
    const std::string oursFile = sealedCopyOf(ours, "pw", saltOfByte(1));
    const std::string theirsFile = sealedCopyOf(theirs, "pw", saltOfByte(2));

    struct Case {
        const char* name;
        const std::string& first;
        const std::string& second;
        std::size_t added, changed, deleted;
        // A title shared by entries of which none came in was the user's own doing there.
        std::vector<WipingString> sharedTitles;
    };
    const Case cases[] = {
        {"on our side", oursFile, theirsFile, 1, 1, 0, {"bank"}},
        {"on their side", theirsFile, oursFile, 1, 0, 1, {}},
    };
    std::vector<Lines> results;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("a.dat", c.first);
        writeFile("b.dat", c.second);
        FileMerge merge("a.dat", "b.dat");
        ASSERT_EQ(merge.tryPassword("pw"), FileMerge::Trial::Opened);
        const MergeReport report = merge.merge();
        EXPECT_EQ(report.added, c.added);
        EXPECT_EQ(report.changed, c.changed);
        EXPECT_EQ(report.deleted, c.deleted);
        EXPECT_EQ(report.sharedTitles, c.sharedTitles);
        ASSERT_TRUE(merge.writeOurs());
        const OpenedCopy merged = openCopy(readFile("a.dat"), "pw");
        ASSERT_TRUE(merged.opened);
        EXPECT_EQ(merged.salt, sealed::readHeader(c.first)->salt);
        results.push_back(linesOf(merged.book));
        EXPECT_EQ(merged.book.deletions().size(), 1u);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], (Lines{"bank", "*", "*", "pw-bank",                //
                                 "from ours", "*", "*", "o",                 //
                                 "bank", "https://bank.example/", "*", "t",  //
                                 "shop", "*", "me", "changed"}));
}

// A git merge of two copies whose entries have hidden fields: each entry's fields come with
// the version that won, and the merged file keeps them (version 3).
TEST_F(FileMergeTest, HiddenFieldsComeWithTheVersionThatWins) {
    const EntryStore common = commonBook();
    EntryStore ours = common.clone();
    EntryStore theirs = common.clone();
    clock_.set(1'700'000'100'000);
    ASSERT_TRUE(
        ours.replaceEntry(ours.idAt(*ours.findByTitle("bank")), ours.entryAt(0), {{"f", "ours"}}));
    clock_.set(1'700'000'200'000);
    const std::size_t mail = *theirs.findByTitle("mail");
    ASSERT_TRUE(theirs.replaceEntry(theirs.idAt(mail), theirs.entryAt(mail), {{"f", "theirs"}}));
    EXPECT_EQ(sealed::readHeader(sealedCopyOf(common, "pw", saltOfByte(1)))->version,
              sealed::kVersion);
    writeFile("a.dat", sealedCopyOf(ours, "pw", saltOfByte(1)));
    writeFile("b.dat", sealedCopyOf(theirs, "pw", saltOfByte(1)));
    FileMerge merge("a.dat", "b.dat");
    ASSERT_EQ(merge.tryPassword("pw"), FileMerge::Trial::Opened);
    EXPECT_EQ(merge.merge().changed, 1u);
    ASSERT_TRUE(merge.writeOurs());
    const std::string merged = readFile("a.dat");
    EXPECT_EQ(sealed::readHeader(merged)->version, sealed::kFieldsVersion);
    const OpenedCopy opened = openCopy(merged, "pw");
    ASSERT_TRUE(opened.opened);
    EXPECT_EQ(linesOf(opened.book), (Lines{"shop", "*", "*", "pw-shop",  //
                                           "bank", "*", "*", "pw-bank",  //
                                           "mail", "*", "*", "pw-mail"}));
    EXPECT_EQ(opened.book.fields(),
              (std::vector<HiddenFields>{{}, {{"f", "ours"}}, {{"f", "theirs"}}}));
}

// A merge that brings nothing leaves a sealed ours byte for byte, a version-1 file included; an
// older plain ours is always written sealed, under the key that opened theirs. A plain file the
// other side upgraded merges without doubling a single entry: both derive one identity for each.
TEST_F(FileMergeTest, NothingNewLeavesOursAsItIsAndAPlainOursIsSealed) {
    const EntryStore older = commonBook();
    EntryStore book = older.clone();
    book.appendEntry({"later", "*", "*", "l"});
    clock_.set(clockNow_ += 1000);
    const std::string plainFile = "bank\r\n*\r\n*\r\nold\r\nmail\r\n*\r\n*\r\nm\r\n";
    const std::string versionOne = sealed::seal(
        "bank\r\n*\r\n*\r\nold\r\n", EntryKey::derive("pw", saltOfByte(1), KdfParams::cheapest()),
        sealed::kTextOnlyVersion);
    EntryStore upgraded;  // plainFile as the other side's login sealed it, then changed
    upgraded.setText(plainFile);
    upgraded.setHistory(history::derived(plainFile, 2), {});
    upgraded.replaceEntry(upgraded.idAt(0), {"bank", "*", "*", "new"});

    struct Case {
        const char* name;
        std::string ours;
        std::string theirs;
        bool written;
        Lines lines;  // what ours holds after
    };
    const Case cases[] = {
        {"the same book", sealedCopyOf(book, "pw", saltOfByte(1)),
         sealedCopyOf(book, "pw", saltOfByte(2)), false, linesOf(book)},
        {"an older copy of it", sealedCopyOf(book, "pw", saltOfByte(1)),
         sealedCopyOf(older, "pw", saltOfByte(1)), false, linesOf(book)},
        {"version 1 with itself", versionOne, versionOne, false, Lines{"bank", "*", "*", "old"}},
        {"plain, upgraded there", plainFile, sealedCopyOf(upgraded, "pw", saltOfByte(3)), true,
         linesOf(upgraded)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("ours.dat", c.ours);
        writeFile("theirs.dat", c.theirs);
        FileMerge merge("ours.dat", "theirs.dat");
        ASSERT_EQ(merge.tryPassword("pw"), FileMerge::Trial::Opened);
        merge.merge();
        EXPECT_EQ(merge.writeOurs(), c.written);
        const std::string after = readFile("ours.dat");
        if (!c.written) {
            EXPECT_EQ(after, c.ours);
        }
        const OpenedCopy opened = openCopy(after, "pw");
        ASSERT_TRUE(opened.opened);
        EXPECT_EQ(linesOf(opened.book), c.lines);
        EXPECT_EQ(folderNames(), (std::set<std::string>{"ours.dat", "theirs.dat"}));
    }
    const OpenedCopy sealedPlain = openCopy(readFile("ours.dat"), "pw");
    EXPECT_EQ(sealedPlain.salt, saltOfByte(3));
}

// What no password can open is said before any is asked, for either side: a damaged or foreign
// file, a sealed one of an unknown version or cut short. Two plain files give nothing to seal
// the merge under. A file that cannot be read names itself.
TEST_F(FileMergeTest, WhatNoPasswordOpensIsToldBeforeAnyIsAsked) {
    const std::string good = sealedCopyOf(commonBook(), "pw", saltOfByte(1));
    std::string unknownVersion = good;
    unknownVersion[8] = 9;
    const std::string notBooks[] = {
        std::string("\xFF\xFEt\0i\0t\0l\0e\0", 12),  // UTF-16
        "title\r\n\x01\x02\x03",                     // control characters: not text we wrote
        unknownVersion,
        good.substr(0, sealed::kSmallestFile - 1),
    };
    for (const std::string& bad : notBooks) {
        for (const FileMerge::Side side : {FileMerge::Side::Ours, FileMerge::Side::Theirs}) {
            SCOPED_TRACE(::testing::PrintToString(bad.substr(0, 12)));
            writeFile("ours.dat", side == FileMerge::Side::Ours ? bad : good);
            writeFile("theirs.dat", side == FileMerge::Side::Theirs ? bad : good);
            const FileMerge merge("ours.dat", "theirs.dat");
            EXPECT_EQ(merge.notABook(), side);
        }
    }
    writeFile("ours.dat", "bank\r\n*\r\n*\r\npw\r\n");
    writeFile("theirs.dat", "");  // the empty book, in the plain form
    const FileMerge plain("ours.dat", "theirs.dat");
    EXPECT_EQ(plain.notABook(), std::nullopt);
    EXPECT_TRUE(plain.neitherSealed());

    testing::expectError([] { FileMerge("ours.dat", "missing.dat"); },
                         "ファイル missing.dat は開けません");
}

// A seal that opens around a text that is no book (a version-2 text without its history) is
// damaged, not a wrong password, and says which side.
TEST_F(FileMergeTest, ASealThatOpensAroundNoBookIsDamaged) {
    const EntryKey key = EntryKey::derive("pw", saltOfByte(1), KdfParams::cheapest());
    const std::string good = sealedCopyOf(commonBook(), "pw", saltOfByte(1));
    const std::string damaged = sealed::seal("bank\r\n*\r\n*\r\npw\r\n", key);  // no history
    for (const FileMerge::Side side : {FileMerge::Side::Ours, FileMerge::Side::Theirs}) {
        writeFile("ours.dat", side == FileMerge::Side::Ours ? damaged : good);
        writeFile("theirs.dat", side == FileMerge::Side::Theirs ? damaged : good);
        FileMerge merge("ours.dat", "theirs.dat");
        EXPECT_EQ(merge.tryPassword("pw"), FileMerge::Trial::Damaged);
        EXPECT_EQ(merge.damaged(), side);
    }
}

// A write that fails leaves ours as it was, and no temporary file beside it.
TEST_F(FileMergeTest, AFailedWriteLeavesOursWhole) {
    EntryStore theirs = commonBook();
    theirs.appendEntry({"new", "*", "*", "n"});
    writeFile("ours.dat", sealedCopyOf(commonBook(), "pw", saltOfByte(1)));
    writeFile("theirs.dat", sealedCopyOf(theirs, "pw", saltOfByte(1)));
    const std::string before = readFile("ours.dat");
    FileMerge merge("ours.dat", "theirs.dat");
    ASSERT_EQ(merge.tryPassword("pw"), FileMerge::Trial::Opened);
    merge.merge();
    {
        const testing::PosixFaults faults;
        posixCalls().write = [](int, const void*, size_t) -> ssize_t {
            errno = ENOSPC;
            return -1;
        };
        testing::expectError([&merge] { merge.writeOurs(); }, "ストリームへの書き込みエラー");
    }
    EXPECT_EQ(readFile("ours.dat"), before);
    EXPECT_EQ(folderNames(), (std::set<std::string>{"ours.dat", "theirs.dat"}));
}

// The one folder whose flushes fail, by its inode; 0: none.
ino_t gUnflushedMergeFolder = 0;

int failMergeFolderFlush(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) &&
        status.st_ino == gUnflushedMergeFolder) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

// Ours a data folder's data.dat: the version the merge replaces is kept in its backups first,
// as at every save, also when only the folder's flush after the rename fails, which leaves the
// merge in place and says so.
TEST_F(FileMergeTest, AMergeIntoADataFolderKeepsTheReplacedVersionInItsBackups) {
    EntryStore theirs = commonBook();
    const std::string ours = sealedCopyOf(theirs, "pw", saltOfByte(1));
    theirs.appendEntry({"new", "*", "*", "n"});
    writeFile("theirs.dat", sealedCopyOf(theirs, "pw", saltOfByte(1)));
    for (const bool flushFails : {false, true}) {
        SCOPED_TRACE(flushFails);
        std::filesystem::remove_all("book");
        std::filesystem::create_directory("book");
        writeFile("book/data.dat", ours);
        FileMerge merge("book/data.dat", "theirs.dat");
        ASSERT_EQ(merge.tryPassword("pw"), FileMerge::Trial::Opened);
        merge.merge();
        Backups backups(folder() / "book");
        const testing::PosixFaults faults;
        struct stat book {};
        ASSERT_EQ(::stat("book", &book), 0);
        gUnflushedMergeFolder = flushFails ? book.st_ino : 0;
        posixCalls().fsync = failMergeFolderFlush;
        if (flushFails) {
            EXPECT_THROW(merge.writeOurs(&backups), NotDurableError);
        } else {
            EXPECT_TRUE(merge.writeOurs(&backups));
        }
        posixCalls() = faults.real();
        const OpenedCopy merged = openCopy(readFile("book/data.dat"), "pw");
        ASSERT_TRUE(merged.opened);
        EXPECT_EQ(linesOf(merged.book), linesOf(theirs));
        std::vector<std::string> kept;
        for (const auto& item : std::filesystem::directory_iterator(testing::ownBackups("book"))) {
            kept.push_back(item.path().string());
        }
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(readFile(kept[0]), ours);
    }
}

}  // namespace
}  // namespace kagirio::store
