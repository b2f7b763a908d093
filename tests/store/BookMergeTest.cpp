#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ExpectError.h"
#include "SetClock.h"
#include "StoreFixtures.h"
#include "TempFolder.h"
#include "store/Backups.h"
#include "store/Book.h"
#include "store/ClockCalls.h"
#include "store/Messages.h"
#include "store/StoreError.h"

namespace kagirio::store {
namespace {

namespace fs = std::filesystem;
using testing::expectError;
using testing::kDataFile;

const std::string kCopy = "data.sync-conflict-20261216-061500-ABCDEF2.dat";

Entry merged(const std::string& title, const std::string& password = "pw") {
    return Entry{title, "https://example.jp/", "taro", password};
}

// Every field of every entry, in the book's order: what an export of it holds.
std::vector<std::string> fieldsOf(const std::vector<Entry>& entries) {
    std::vector<std::string> fields;
    for (const Entry& entry : entries) {
        fields.insert(fields.end(), {entry.title, entry.url, entry.login, entry.password});
    }
    return fields;
}

std::vector<std::string> titlesOf(const Book& book) {
    std::vector<std::string> titles;
    for (const Line& title : book.titles()) {
        titles.emplace_back(title);
    }
    return titles;
}

// Two machines, "a" and "b", each with its data folder and its book open, holding copies of
// one book. arrive() does what a synchroniser does with a file the other machine changed: a
// new file, renamed over the old one.
class BookMergeTest : public testing::TempFolder {
  protected:
    void SetUp() override {
        testing::TempFolder::SetUp();
        fs::create_directory(folder() / "a");
        fs::create_directory(folder() / "b");
        testing::writePasswordFile(folder() / "a", "pw");
        a_ = logIn("a", "pw");
        a_->add(merged("一"));
        a_->add(merged("二"));
        arrive("a", "b", kDataFile);
        arrive("a", "b", "task.dat");
        b_ = logIn("b", "pw");
    }

    std::unique_ptr<Book> logIn(const std::string& machine, const std::string& password) {
        auto book = std::make_unique<Book>(folder() / machine, KdfParams::cheapest());
        book->readPasswordFile();
        EXPECT_TRUE(book->logInHere(Secret(std::string(password))));
        return book;
    }

    void arrive(const std::string& from, const std::string& to, const std::string& name,
                const std::string& as = {}) {
        const fs::path target = folder() / to / (as.empty() ? name : as);
        const fs::path incoming = folder() / to / ".syncthing.incoming.tmp";
        fs::copy_file(folder() / from / name, incoming);
        fs::rename(incoming, target);
    }

    std::string bytesAt(const std::string& machine, const std::string& name) {
        return readFileAt(folder() / machine / name);
    }

    // The backups a machine keeps of its data.dat, as bytes.
    std::vector<std::string> backupsOf(const std::string& machine) {
        std::vector<std::string> kept;
        const fs::path backups = folder() / machine / Backups::kFolderName;
        if (fs::exists(backups)) {
            for (const auto& item : fs::recursive_directory_iterator(backups)) {
                if (item.is_regular_file()) {
                    kept.push_back(readFileAt(item.path()));
                }
            }
        }
        return kept;
    }

    // A copy in b of a book sealed under the master password "other", with a salt of its own,
    // as a machine that changed its master password meanwhile leaves one.
    void sealUnderOtherPassword(const EntryStore& entries) {
        fs::create_directory(folder() / "c");
        testing::unlockedEntryFile(folder() / "c", "other").save(entries);
        arrive("c", "b", kDataFile, kCopy);
    }

    // A run on a copy of b's book in a folder whose lock cannot be had: it reads, and never
    // writes, this run.
    std::unique_ptr<Book> readOnlyCopyOfB() {
        fs::create_directories(folder() / "c" / "kagirio.lock");
        arrive("b", "c", kDataFile);
        arrive("b", "c", "task.dat");
        std::unique_ptr<Book> book = logIn("c", "pw");
        EXPECT_EQ(book->folderState(), FolderLock::State::Unavailable);
        return book;
    }

    bool hasCopy(const std::string& machine) { return fs::exists(folder() / machine / kCopy); }

    std::unique_ptr<Book> a_;
    std::unique_ptr<Book> b_;
};

TEST_F(BookMergeTest, AnotherMachinesSaveIsMergedAndNotWrittenBackWhenNothingIsAdded) {
    a_->add(merged("三"));
    arrive("a", "b", kDataFile);

    const OutsideNews news = b_->mergeOutside();

    EXPECT_EQ(news.files, std::vector<std::string>{kDataFile});
    EXPECT_EQ(news.merged.added, 1U);
    EXPECT_EQ(news.merged.changed + news.merged.deleted, 0U);
    EXPECT_EQ(titlesOf(*b_), (std::vector<std::string>{"一", "二", "三"}));
    // b holds just what a wrote: writing it again would send it back to a for nothing.
    EXPECT_EQ(bytesAt("b", kDataFile), bytesAt("a", kDataFile));
    EXPECT_TRUE(b_->mergeOutside().empty());
}

TEST_F(BookMergeTest, NothingChangedOutsideMeansNothingToTellAndOwnSavesAreNotOutside) {
    EXPECT_TRUE(b_->mergeOutside().empty());
    b_->add(merged("三"));
    EXPECT_TRUE(b_->mergeOutside().empty());
    EXPECT_TRUE(b_->mergeOutside().empty());
}

TEST_F(BookMergeTest, ASaveMergesTheOtherMachinesChangeFirstAndAnOpenEditorSavesOnlyItsEntry) {
    // b's editor is open on "二" while a changes "一".
    const EntryId editing = b_->entryIds().at(1);
    a_->replace(a_->entryIds().at(0), merged("一", "changed on a"));
    const std::string fromA = (arrive("a", "b", kDataFile), bytesAt("b", kDataFile));
    std::vector<OutsideNews> told;
    b_->setOutsideNews([&told](const OutsideNews& news) { told.push_back(news); });

    b_->replace(editing, merged("二", "changed on b"));

    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(told[0].merged.changed, 1U);
    EXPECT_EQ(fieldsOf(b_->entries()),
              fieldsOf({merged("一", "changed on a"), merged("二", "changed on b")}));
    // What the save replaced, a's version, is kept.
    const std::vector<std::string> kept = backupsOf("b");
    EXPECT_NE(std::find(kept.begin(), kept.end(), fromA), kept.end());

    arrive("b", "a", kDataFile);
    EXPECT_EQ(a_->mergeOutside().merged.changed, 1U);
    EXPECT_EQ(fieldsOf(a_->entries()), fieldsOf(b_->entries()));
}

TEST_F(BookMergeTest, AChangeOfMasterPasswordMergesTheOtherMachinesSaveFirst) {
    a_->add(merged("三"));
    arrive("a", "b", kDataFile);
    ASSERT_TRUE(b_->changePassword(
        b_->passwordChangeWork(Secret(std::string("pw")), Secret(std::string("new")))()));
    b_.reset();
    EXPECT_EQ(titlesOf(*logIn("b", "new")), (std::vector<std::string>{"一", "二", "三"}));
}

TEST_F(BookMergeTest, BothMachinesChangedApartAndTheConflictCopyIsMergedOnEachSide) {
    a_->add(merged("a の追加"));
    a_->remove(a_->entryIds().at(0));
    b_->add(merged("b の追加"));
    b_->replace(b_->entryIds().at(1), merged("二", "changed on b"));
    // The synchroniser keeps a's version as data.dat on both sides, and b's as a copy.
    const std::string versionOfB = bytesAt("b", kDataFile);
    arrive("b", "a", kDataFile, kCopy);
    fs::rename(folder() / "b" / kDataFile, folder() / "b" / kCopy);
    arrive("a", "b", kDataFile);

    const OutsideNews onB = b_->mergeOutside();
    const OutsideNews onA = a_->mergeOutside();

    EXPECT_EQ(onB.files, (std::vector<std::string>{kDataFile, kCopy}));
    EXPECT_EQ(onA.files, std::vector<std::string>{kCopy});
    for (const Book* book : {a_.get(), b_.get()}) {
        std::vector<std::string> titles = titlesOf(*book);
        std::sort(titles.begin(), titles.end());
        EXPECT_EQ(titles, (std::vector<std::string>{"a の追加", "b の追加", "二"}));
    }
    EXPECT_EQ(fieldsOf(a_->entries()), fieldsOf(b_->entries()));
    EXPECT_FALSE(hasCopy("a"));
    EXPECT_FALSE(hasCopy("b"));
    // Each side's copy is in its backups, never deleted.
    for (const std::string machine : {"a", "b"}) {
        const std::vector<std::string> kept = backupsOf(machine);
        EXPECT_NE(std::find(kept.begin(), kept.end(), versionOfB), kept.end()) << machine;
    }

    // One machine's merge reaches the other, which has it already: nothing is written back.
    arrive("b", "a", kDataFile);
    const OutsideNews again = a_->mergeOutside();
    EXPECT_EQ(again.merged.added + again.merged.changed + again.merged.deleted, 0U);
    EXPECT_EQ(bytesAt("a", kDataFile), bytesAt("b", kDataFile));
}

TEST_F(BookMergeTest, ACopyUnderAnotherMasterPasswordWaitsForItAndSavesWaitToo) {
    EntryStore other;
    {
        // Made a second after b's entries: a store of its own knows nothing of their times, and
        // within one millisecond the merge would order them by chance.
        testing::SetClock clock(clockCalls().now() + 1000);
        other.appendEntry(merged("別パスワードの項目"));
    }
    sealUnderOtherPassword(other);

    EXPECT_EQ(b_->mergeOutside().waiting, std::vector<std::string>{kCopy});
    EXPECT_EQ(b_->waitingFile(), kCopy);
    try {
        b_->add(merged("三"));
        ADD_FAILURE() << "saved while a copy waits for its password";
    } catch (const StoreError& error) {
        EXPECT_NE(std::string(error.what()).find("ファイル " + kCopy + " は別のマスターパスワード"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(b_->mergeForeignFile(b_->foreignFileWork(Secret(std::string("pw")))()).empty());
    EXPECT_EQ(b_->waitingFile(), kCopy);

    const OutsideNews news =
        b_->mergeForeignFile(b_->foreignFileWork(Secret(std::string("other")))());

    EXPECT_EQ(news.files, std::vector<std::string>{kCopy});
    EXPECT_FALSE(b_->waitingFile());
    EXPECT_FALSE(hasCopy("b"));
    b_->add(merged("三"));
    EXPECT_EQ(titlesOf(*b_), (std::vector<std::string>{"一", "二", "別パスワードの項目", "三"}));
}

// A save refused while a copy waits for its password still leaves the merge of data.dat on
// disk: what this machine had saved and the other machine's version wrote over is then in
// data.dat, not in memory only.
TEST_F(BookMergeTest, ASaveRefusedWhileACopyWaitsStillWritesTheMergeOfDataDat) {
    {
        // b's change a second before a's: the merge orders them by their times, which two
        // machines' changes made within one millisecond share, and then by chance.
        const Millis now = clockCalls().now();
        testing::SetClock clock(now + 1000);
        b_->add(merged("b だけ"));
        clock.set(now + 2000);
        a_->add(merged("a の追加"));
    }
    arrive("a", "b", kDataFile);
    sealUnderOtherPassword(EntryStore{});

    EXPECT_THROW(b_->add(merged("三")), StoreError);

    EntryStore onDisk;
    testing::loadFromDisk(testing::unlockedEntryFile(folder() / "b", "pw"), onDisk);
    EXPECT_EQ(onDisk.titles(), (Lines{"一", "二", "b だけ", "a の追加"}));
    EXPECT_TRUE(hasCopy("b"));
}

TEST_F(BookMergeTest, ALeftCopyStaysAndIsNotAskedForAgainWhileSavesGoOn) {
    sealUnderOtherPassword(EntryStore{});
    ASSERT_EQ(b_->mergeOutside().waiting.size(), 1U);

    b_->leaveForeignFile();

    EXPECT_TRUE(b_->mergeOutside().empty());
    b_->add(merged("三"));
    EXPECT_TRUE(hasCopy("b"));
}

TEST_F(BookMergeTest, DataFileSealedUnderANewMasterPasswordGivesTheBookThatPassword) {
    a_->add(merged("三"));
    a_->changePassword(
        a_->passwordChangeWork(Secret(std::string("pw")), Secret(std::string("new")))());
    arrive("a", "b", kDataFile);
    arrive("a", "b", "task.dat");

    EXPECT_EQ(b_->mergeOutside().waiting, std::vector<std::string>{kDataFile});
    expectError([this] { b_->add(merged("四")); },
                describe(Report{{fileFault(Problem::SavesWaitForPassword, kDataFile)},
                                Outcome::AddNotSaved},
                         Language::Japanese));
    const std::string unmerged = bytesAt("b", kDataFile);
    EXPECT_EQ(unmerged, bytesAt("a", kDataFile));

    EXPECT_EQ(b_->mergeForeignFile(b_->foreignFileWork(Secret(std::string("new")))()).merged.added,
              1U);
    b_->add(merged("四"));

    // What b saved opens with the new password, as a's next login on b would.
    b_.reset();
    const std::unique_ptr<Book> again = logIn("b", "new");
    EXPECT_EQ(titlesOf(*again), (std::vector<std::string>{"一", "二", "三", "四"}));
}

TEST_F(BookMergeTest, AFolderReadOnlyThisRunShowsTheMergeAndWritesNothing) {
    const std::unique_ptr<Book> readOnly = readOnlyCopyOfB();
    a_->add(merged("三"));
    arrive("a", "c", kDataFile, kCopy);
    const std::string before = bytesAt("c", kDataFile);

    const OutsideNews news = readOnly->mergeOutside();

    EXPECT_EQ(news.files, std::vector<std::string>{kCopy});
    EXPECT_FALSE(news.problems);
    EXPECT_EQ(titlesOf(*readOnly), (std::vector<std::string>{"一", "二", "三"}));
    EXPECT_TRUE(readOnly->mergeOutside().empty());  // not merged, nor told, again
    EXPECT_EQ(bytesAt("c", kDataFile), before);
    EXPECT_TRUE(hasCopy("c"));
}

// The other machine's save won while this one changed too: this machine's own version is the
// copy, and data.dat in place is sealed under a master password changed there. The copy is
// merged into the book, but until data.dat holds it, it is the only place this machine's
// change is stored: it stays beside data.dat, also when the book ends before the password
// is given.
TEST_F(BookMergeTest, ACopyStaysBesideADataFileThatWaitsForItsPasswordUntilThatHoldsIt) {
    b_->add(merged("三"));
    fs::rename(folder() / "b" / kDataFile, folder() / "b" / kCopy);
    a_->changePassword(
        a_->passwordChangeWork(Secret(std::string("pw")), Secret(std::string("new")))());
    arrive("a", "b", kDataFile);

    EXPECT_EQ(b_->mergeOutside().waiting, std::vector<std::string>{kDataFile});
    EXPECT_EQ(titlesOf(*b_), (std::vector<std::string>{"一", "二", "三"}));
    EXPECT_TRUE(hasCopy("b"));
    b_->leaveForeignFile();
    EXPECT_TRUE(hasCopy("b"));
    // Nothing more to tell until the password is given.
    EXPECT_TRUE(b_->mergeOutside().empty());

    b_.reset();
    b_ = logIn("b", "new");
    EXPECT_EQ(b_->waitingFile(), kCopy);
    b_->mergeForeignFile(b_->foreignFileWork(Secret(std::string("pw")))());
    EXPECT_EQ(titlesOf(*b_), (std::vector<std::string>{"一", "二", "三"}));
    EXPECT_FALSE(hasCopy("b"));
}

// The same merge found by a save's own look: the save is refused, and the merge is not read
// and told again at the next look either.
TEST_F(BookMergeTest, ASaveInAFolderReadOnlyThisRunMergesOnceAndTellsOnce) {
    const std::unique_ptr<Book> readOnly = readOnlyCopyOfB();
    a_->add(merged("三"));
    arrive("a", "c", kDataFile);
    std::vector<OutsideNews> told;
    readOnly->setOutsideNews([&told](const OutsideNews& news) { told.push_back(news); });

    EXPECT_THROW(readOnly->add(merged("四")), StoreError);

    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(told[0].files, std::vector<std::string>{kDataFile});
    EXPECT_EQ(titlesOf(*readOnly), (std::vector<std::string>{"一", "二", "三"}));
    EXPECT_TRUE(readOnly->mergeOutside().empty());
}

TEST_F(BookMergeTest, UnreadableFilesAreToldAndNeverWrittenOver) {
    // A damaged copy is told once and left where it is.
    writeFile((folder() / "b" / kCopy).string(), "not a book");
    const OutsideNews damaged = b_->mergeOutside();
    ASSERT_TRUE(damaged.problems);
    EXPECT_EQ(describe(*damaged.problems, Language::Japanese),
              describe(Report{{fileFault(Problem::CopyNotMerged, kCopy)}}, Language::Japanese));
    EXPECT_TRUE(b_->mergeOutside().empty());
    EXPECT_TRUE(hasCopy("b"));

    // A damaged data.dat in place stops saves until a version that reads is back.
    const std::string good = bytesAt("b", kDataFile);
    std::string cut = good;
    cut.back() ^= 1;
    writeFile((folder() / "b" / kDataFile).string(), cut);
    EXPECT_TRUE(b_->mergeOutside().problems);
    EXPECT_TRUE(b_->mergeOutside().empty());  // told once
    expectError([this] { b_->add(merged("三")); },
                testing::kSavesStopped + "\n追加は保存されていません。");
    EXPECT_EQ(bytesAt("b", kDataFile), cut);

    a_->add(merged("三"));
    arrive("a", "b", kDataFile);
    EXPECT_EQ(b_->mergeOutside().merged.added, 1U);
    b_->add(merged("四"));
    EXPECT_EQ(titlesOf(*b_), (std::vector<std::string>{"一", "二", "三", "四"}));
}

TEST_F(BookMergeTest, ALockedBookReadsNothingAndTheNextLoginReadsTheNewestFileAndItsCopies) {
    b_->lock();
    a_->add(merged("三"));
    arrive("a", "b", kDataFile, kCopy);
    a_->add(merged("四"));
    arrive("a", "b", kDataFile);
    EXPECT_TRUE(b_->mergeOutside().empty());
    EXPECT_TRUE(hasCopy("b"));

    ASSERT_TRUE(b_->logInHere(Secret(std::string("pw"))));

    EXPECT_EQ(titlesOf(*b_), (std::vector<std::string>{"一", "二", "三", "四"}));
    EXPECT_FALSE(hasCopy("b"));
}

}  // namespace
}  // namespace kagirio::store
