#include "store/Book.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ExpectError.h"
#include "StoreFixtures.h"
#include "TempFolder.h"
#include "store/Cp932.h"

namespace kagirio::store {
namespace {

using testing::expectError;

const std::string kNoDataFile = "ファイル data.dat は開けません";
const std::string kUnreadable =
    "ファイル data.dat を読み取れません（パスワードが違うか、ファイルが壊れています）。";

class BookTest : public testing::TempFolder {
  protected:
    static void writeEntries(std::string_view password, const std::vector<Entry>& entries) {
        EntryStore store;
        for (const Entry& entry : entries) {
            store.appendEntry(entry);
        }
        testing::unlockedEntryFile(password).save(store);
    }

    // A run that read "task.dat" and logged in with this password; the verdict is kept.
    static std::unique_ptr<Book> loggedIn(std::string_view password,
                                          LoginVerdict* verdict = nullptr) {
        auto book = std::make_unique<Book>(KdfParams::cheapest());
        book->readPasswordFile();
        LoginVerdict found = book->trial(Secret(std::string(password))).run();
        if (verdict != nullptr) {
            verdict->derivations = found.derivations;
            verdict->right = found.right;
        }
        EXPECT_TRUE(book->unlock(std::move(found)));
        return book;
    }
};

// The entry key is derived first: a sealed entry file that opens under it proves the
// password, so the verifier costs a second derivation only when the file cannot tell.
TEST_F(BookTest, ALoginDerivesOnceWhenTheSealedEntryFileOpensAndAsksTheVerifierOtherwise) {
    struct Case {
        const char* name;
        std::string masterPassword;  // in task.dat; "plain:" for an older file's plain one
        const char* dataFile;        // "sealed", "other" (sealed under another password),
                                     // "plain" or "none"
        std::string typed;
        bool refusedAtOnce;
        int derivations;
        bool right;
    };
    const Case cases[] = {
        {"right password, sealed file", "pw", "sealed", "pw", false, 1, true},
        {"wrong password, sealed file", "pw", "sealed", "pW", false, 2, false},
        {"right password, no file yet", "pw", "none", "pw", false, 2, true},
        {"right password, file of another password", "pw", "other", "pw", false, 2, true},
        // Only after task.dat was replaced: the file's own password still opens it.
        {"password the entry file was sealed with", "pw", "other", "other", false, 1, true},
        {"right password, plain file", "pw", "plain", "pw", false, 2, true},
        {"no master password", "", "sealed", "", false, 1, true},
        {"no master password, something typed", "", "sealed", "x", true, 0, false},
        // The plain password is checked at once; its verifier is made with the key.
        {"plain password of an older file", "plain:Sesame", "sealed", "Sesame", false, 2, true},
        {"plain password, wrong case", "plain:Sesame", "sealed", "sesame", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(EntryFile::kFileName);
        const bool plainRecord = c.masterPassword.starts_with("plain:");
        const std::string password = plainRecord ? c.masterPassword.substr(6) : c.masterPassword;
        if (plainRecord) {
            writeFile(PasswordFile::kFileName, "1\r\n" + password + "\r\n");
        } else {
            testing::writePasswordFile(password);
        }
        const std::string dataFile = c.dataFile;
        if (dataFile == "sealed" || dataFile == "other") {
            writeEntries(dataFile == "sealed" ? password : "other", {{"Mail", "*", "me", "pw"}});
        } else if (dataFile == "plain") {
            writeFile(EntryFile::kFileName, "Mail\r\n*\r\nme\r\npw\r\n");
        }
        Book book(KdfParams::cheapest());
        book.readPasswordFile();
        const LoginTrial trial = book.trial(Secret(std::string(c.typed)));
        EXPECT_EQ(trial.refusedAtOnce(), c.refusedAtOnce);
        LoginVerdict verdict = trial.run();
        EXPECT_EQ(verdict.derivations, c.derivations);
        EXPECT_EQ(verdict.right, c.right);
        EXPECT_EQ(book.unlock(std::move(verdict)), c.right);
        if (plainRecord) {  // an accepted plain password leaves the disk
            const bool plainOnDisk =
                readFile(PasswordFile::kFileName) == "1\r\n" + password + "\r\n";
            EXPECT_EQ(plainOnDisk, !c.right);
        }
    }
}

// One login reads the entry file once: what loadEntries() shows is what the trial read and
// opened, even when the file changes in between.
TEST_F(BookTest, TheEntriesLoadedAreTheOnesTheLoginOpened) {
    testing::writePasswordFile("pw");
    writeEntries("pw", {{"Mail", "*", "me", "secret"}});
    Book book(KdfParams::cheapest());
    book.readPasswordFile();
    LoginVerdict verdict = book.trial(Secret(std::string("pw"))).run();
    ASSERT_TRUE(verdict.entryText.has_value());
    std::filesystem::remove(EntryFile::kFileName);
    ASSERT_TRUE(book.unlock(std::move(verdict)));
    book.loadEntries();
    EXPECT_EQ(book.titles(), Lines{"Mail"});
    EXPECT_EQ(book.entry("Mail")->password, "secret");
}

TEST_F(BookTest, TheEntryForATitleIsTheLaterOfTwoAndNoneForAnUnknownTitle) {
    testing::writePasswordFile("");
    writeEntries("", {{"Mail", "*", "me", "first"},
                      {"Bank", "*", "*", "b"},
                      {"Mail", "https://mail.test/", "me2", "second"}});
    auto book = loggedIn("");
    book->loadEntries();
    const std::optional<Entry> mail = book->entry("Mail");
    ASSERT_TRUE(mail.has_value());
    EXPECT_EQ(mail->url, "https://mail.test/");
    EXPECT_EQ(mail->password, "second");
    EXPECT_EQ(book->entry("mail"), std::nullopt);
    EXPECT_EQ(book->entry(""), std::nullopt);
}

TEST_F(BookTest, ChangesAreSavedAtOnceAndAnUnknownTitleRemovesNothing) {
    testing::writePasswordFile("pw");
    writeEntries("pw", {{"a", "*", "*", "1"}, {"b", "*", "*", "2"}});
    auto book = loggedIn("pw");
    book->loadEntries();
    book->add({"c", "*", "*", "3"});
    book->replace("a", {"a2", "u", "l", "4"});
    book->remove("gone");
    book->remove("b");
    EXPECT_EQ(book->titles(), (Lines{"c", "a2"}));

    Book reread(KdfParams::cheapest());
    EntryStore stored;
    testing::loadFromDisk(testing::unlockedEntryFile("pw"), stored);
    EXPECT_EQ(stored.titles(), (Lines{"c", "a2"}));
    book->removeAll();
    testing::loadFromDisk(testing::unlockedEntryFile("pw"), stored);
    EXPECT_EQ(stored.entryCount(), 0u);
}

TEST_F(BookTest, LockingForgetsTheEntriesAndTheKeyUntilTheNextLogin) {
    testing::writePasswordFile("pw");
    writeEntries("pw", {{"Mail", "*", "me", "secret"}});
    auto book = loggedIn("pw");
    book->loadEntries();
    book->lock();
    EXPECT_TRUE(book->titles().empty());
    EXPECT_FALSE(book->hasEntries());
    EXPECT_EQ(book->entry("Mail"), std::nullopt);
    expectError(
        [&] {
            book->add({"x", "*", "*", "y"});
        },
        "ファイル data.dat を読み取れなかったため、上書きしないよう保存を止めました。\n"
        "追加は保存されていません。");

    ASSERT_TRUE(book->unlock(book->trial(Secret(std::string("pw"))).run()));
    book->loadEntries();
    EXPECT_EQ(book->titles(), Lines{"Mail"});
}

TEST_F(BookTest, TheOpeningReportsOfTheEntryFileComeFromLoadEntries) {
    testing::writePasswordFile("pw");
    auto none = loggedIn("pw");
    expectError([&] { none->loadEntries(); }, kNoDataFile);
    none.reset();

    writeEntries("other", {{"Mail", "*", "me", "secret"}});
    auto other = loggedIn("pw");  // the verifier takes the password; the file does not open
    expectError([&] { other->loadEntries(); }, kUnreadable);
    EXPECT_TRUE(other->titles().empty());
}

TEST_F(BookTest, TheFirstStartStoresTheRecordMadeOffTheThread) {
    writeFile(PasswordFile::kFileName, "0\r\ninstalled\r\n");
    Book book(KdfParams::cheapest());
    book.readPasswordFile();
    ASSERT_TRUE(book.needsFirstStart());
    const std::function<Line()> work = book.setUpWork(Secret(std::string("chosen")));
    book.storeSetUp(work());
    EXPECT_FALSE(book.needsFirstStart());
    EXPECT_TRUE(readFile(PasswordFile::kFileName).starts_with("1\r\n$argon2id$"));
    EXPECT_TRUE(book.unlock(book.trial(Secret(std::string("chosen"))).run()));
}

// What a front end without windows does: log in on its own thread, read every entry, append a
// list of them in one save.
TEST_F(BookTest, ALoginOnTheCallingThreadAndAListOfEntriesAddedTogether) {
    testing::writePasswordFile("pw");
    writeEntries("pw", {{"Mail", "*", "me", "first"}});
    Book book(KdfParams::cheapest());
    book.readPasswordFile();
    EXPECT_FALSE(book.logInHere(Secret(std::string("wrong"))));
    std::optional<std::string> report = "not asked";
    ASSERT_TRUE(book.logInHere(Secret(std::string("pw")), &report));
    EXPECT_EQ(report, std::nullopt);

    const std::vector<Entry> added = {{"Bank", "https://bank.test/", "*", "b"},
                                      {"Mail", "*", "me2", "second"}};
    book.add(std::span<const Entry>(added));
    const std::vector<Entry> all = book.entries();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].password, "first");  // the earlier of the two "Mail" entries stays first
    EXPECT_EQ(all[1].url, "https://bank.test/");
    EXPECT_EQ(all[2].password, "second");
    EntryStore stored;
    testing::loadFromDisk(testing::unlockedEntryFile("pw"), stored);
    EXPECT_EQ(stored.titles(), (Lines{"Mail", "Bank", "Mail"}));

    book.lock();  // nothing may be saved now: none of the list is kept
    expectError([&] { book.add(std::span<const Entry>(added)); },
                "ファイル data.dat を読み取れなかったため、上書きしないよう保存を止めました。\n"
                "読み込みは保存されていません。");
    EXPECT_TRUE(book.entries().empty());
}

}  // namespace
}  // namespace kagirio::store
