/*
 * Checks that items stored by clients in a password book come back exactly, while the entry's
 * visible lines show as much as CP932 and their length allow. What a line cannot give back is kept
 * in hidden fields of the same entry, so the tests compare what items_ returns with the entry and
 * fields read from book_. Both objects work on one book in a temporary folder. Calling
 * lockAndLogIn between a change and its check makes the values come from disk rather than from
 * memory.
 */
#include "store/SecretItems.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OutsideReader.h"
#include "SetClock.h"
#include "StoreFixtures.h"
#include "TempFolder.h"
#include "store/Book.h"
#include "store/Cp932.h"
#include "store/HiddenFields.h"
#include "store/ItemFields.h"
#include "store/SealedText.h"
#include "store/StoreError.h"

namespace kagirio::store {
namespace {

using namespace std::string_literals;

const ItemAttributes kGit = {{"protocol", "https"}, {"server", "github.com"}, {"user", "octocat"}};

// CP932 of a UTF-8 text that has a form: what a line holds.
std::string cp932Of(const std::string& utf8) {
    // The result is dereferenced unchecked, so callers pass text already reduced to what CP932
    // holds, with 〓 in place of the rest.
    return *cp932::encode(utf8);
}

class SecretItemsTest : public testing::TempFolder {
  protected:
    void SetUp() override {
        testing::TempFolder::SetUp();
        testing::writePasswordFile(folder(), "pw");
        // The order matters: the password file must be on disk before the book reads it, and the
        // book must be open before items are made. If the login fails, the fatal assertion ends
        // SetUp and googletest skips the test body, so no test runs with items_ null.
        book_ = std::make_unique<Book>(folder(), KdfParams::cheapest());
        book_->readPasswordFile();
        ASSERT_TRUE(book_->logInHere(Secret("pw"s)));
        items_ = std::make_unique<SecretItems>(*book_);
    }

    // What the next run sees: the book locked and opened again, read from disk.
    void lockAndLogIn() {
        // The same Book and SecretItems objects stay in use, so identities taken before the lock
        // must still find their entries after it. A failed assertion here returns from this helper
        // only, not from the calling test.
        book_->lock();
        ASSERT_TRUE(book_->logInHere(Secret("pw"s)));
    }

    // With replace off, repeated calls with equal attributes make separate items, which the table
    // tests below depend on.
    EntryIdentity create(const std::string& label, const std::string& secret,
                         const ItemAttributes& attributes = kGit, bool replace = false) {
        return items_->create(label, attributes, ItemSecret{secret}, replace);
    }

    // The entry of an item, and its hidden fields, as the book holds them.
    Entry entryOf(const EntryIdentity& item) { return *book_->entry(*book_->idOf(item)); }
    // An identity is turned into the book's id anew for each use. Both optionals are dereferenced
    // unchecked, so the book must be open and the item present.
    HiddenFields fieldsOf(const EntryIdentity& item) {
        return *book_->hiddenFields(*book_->idOf(item));
    }
    bool hasField(const EntryIdentity& item, std::string_view name) {
        // fieldsOf returns a copy that lives only to the end of this statement, so the pointer
        // into it is compared with null and not kept.
        return hidden::find(fieldsOf(item), name) != nullptr;
    }
    // Read from the file itself, where the version follows the eight-byte mark, so it shows what
    // was really saved.
    std::uint32_t fileVersion() { return testing::u32At(readFile(testing::kDataFile), 8); }

    std::unique_ptr<Book> book_;
    // Works on *book_ and is declared after it, so it is destroyed first and does not outlive the
    // book.
    std::unique_ptr<SecretItems> items_;
};

// A table row shared by the tests for secrets and for labels. In both tables keptAside is true
// exactly where line differs from given.
struct LineCase {
    const char* name;
    std::string given;  // UTF-8, or any bytes
    std::string line;   // what the visible line holds (UTF-8, converted to CP932 here)
    bool keptAside;     // the exact bytes are in a hidden field
};

// Whatever a client stores comes back exactly, through a save and the next login; the line
// shows what it can.
TEST_F(SecretItemsTest, SecretsComeBackExactlyAndThePasswordLineShowsWhatItCan) {
    // NUL, other control characters and line breaks show as spaces, TAB excepted, and what has no
    // faithful CP932 form shows as 〓: the bytes 00 FF 01 7A become space, 〓, space, z. The line
    // takes 4096 bytes of CP932. 4095 letters and a two-byte あ would need 4097, so あ is dropped
    // whole instead of being split.
    const LineCase cases[] = {
        {"ASCII", "hunter2", "hunter2", false},
        {"Japanese", "秘密のパスワード", "秘密のパスワード", false},
        {"a TAB is a storable line", "a\tb", "a\tb", false},
        {"4096 bytes fit", std::string(4096, 'b'), std::string(4096, 'b'), false},
        {"binary bytes", "\0\xFF\x01z"s, " 〓 z", true},
        {"a line break", "one\r\ntwo", "one  two", true},
        {"4097 bytes", std::string(4097, 'a'), std::string(4096, 'a'), true},
        {"characters CP932 lacks", "€1 😀 é", "〓1 〓 〓", true},
        {"a character whose form reads back as another", "¥5", "〓5", true},
        {"cut on a character's boundary", std::string(4095, 'c') + "あ", std::string(4095, 'c'),
         true},
        {"nothing", "", "*", true},
    };
    std::vector<EntryIdentity> made;
    for (const LineCase& c : cases) {
        // All rows share the same attributes, so with replace on each create would overwrite the
        // item before it. The order is kept, so made[i] belongs to cases[i].
        made.push_back(create(c.name, c.given));
    }
    lockAndLogIn();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const LineCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::optional<ItemSecret> secret = items_->secret(made[i]);
        ASSERT_TRUE(secret.has_value());
        EXPECT_EQ(std::string(secret->bytes), c.given);
        EXPECT_EQ(secret->contentType, "text/plain");
        EXPECT_EQ(std::string(entryOf(made[i]).password), cp932Of(c.line));
        EXPECT_EQ(hasField(made[i], itemfields::kSecret), c.keptAside);
    }
}

TEST_F(SecretItemsTest, LabelsComeBackExactlyAndTheTitleShowsWhatItCan) {
    // A title takes 4095 bytes, one fewer than a password line. In the row that is not UTF-8, C3
    // announces a second byte that "(" cannot be, so C3 alone becomes 〓 and "(" stays.
    const LineCase cases[] = {
        {"ASCII", "GitHub token", "GitHub token", false},
        {"Japanese", "銀行のパスワード", "銀行のパスワード", false},
        {"a character CP932 lacks", "😀 smile", "〓 smile", true},
        {"a line break", "a\nb", "a b", true},
        {"over a title's length", std::string(4096, 'x'), std::string(4095, 'x'), true},
        {"bytes that are not UTF-8", "\xC3(", "〓(", true},
        {"empty: the URL's text", "", "https://github.com", true},
    };
    std::vector<EntryIdentity> made;
    for (const LineCase& c : cases) {
        made.push_back(create(c.given, "s"));
    }
    // An empty label falls back to the URL in the title. These attributes give no URL either, so
    // the title becomes "*", while the label itself still reads back empty.
    const EntryIdentity noUrl = create("", "s", {{"service", "x"}});
    lockAndLogIn();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const LineCase& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(items_->info(made[i])->label, c.given);
        EXPECT_EQ(std::string(entryOf(made[i]).title), cp932Of(c.line));
        EXPECT_EQ(hasField(made[i], itemfields::kLabel), c.keptAside);
    }
    EXPECT_EQ(items_->info(noUrl)->label, "");
    EXPECT_EQ(std::string(entryOf(noUrl).title), "*");
}

TEST_F(SecretItemsTest, AttributesInAnyUnicodeComeBackExactlyAndGitsFillTheUrlAndLogin) {
    // The set includes an empty name, an empty value and a lone FF byte, so attributes must be
    // stored as bytes and not as checked text.
    const ItemAttributes attributes = {
        {"", "empty name"},
        {"protocol", "https"},
        {"server", "例え.jp"},
        {"user", "太郎😀"},
        {"xdg:schema", "org.gnome.keyring.NetworkPassword"},
        {"値", "€ and \xFF"},
        {"空", ""},
    };
    const EntryIdentity item = create("label", "s", attributes);
    const EntryIdentity other = create("label", "s", {{"user", "太郎"}});
    lockAndLogIn();
    EXPECT_EQ(items_->info(item)->attributes, attributes);
    // The login cannot hold 😀: it shows what it can, and the attribute keeps the rest.
    EXPECT_EQ(std::string(entryOf(item).url), cp932Of("https://例え.jp"));
    EXPECT_EQ(std::string(entryOf(item).login), cp932Of("太郎〓"));
    // Without both protocol and server there is no URL; without user no login.
    EXPECT_EQ(std::string(entryOf(other).url), "*");
    EXPECT_EQ(std::string(entryOf(other).login), cp932Of("太郎"));
    const Entry git = entryOf(create("git", "s", kGit));
    EXPECT_EQ(std::string(git.url), "https://github.com");
    EXPECT_EQ(std::string(git.login), "octocat");

    // A search takes every wanted attribute byte for byte.
    using Found = std::vector<EntryIdentity>;
    EXPECT_EQ(items_->search({{"user", "太郎😀"}, {"値", "€ and \xFF"}}), Found{item});
    // The other item's user begins with 太郎 too, so a match by prefix would find both.
    EXPECT_EQ(items_->search({{"user", "太郎"}}), Found{other});
    EXPECT_EQ(items_->search({{"空", ""}}), Found{item});
    EXPECT_EQ(items_->search({{"user", "太郎 "}}), Found{});
    // A missing attribute is not the same as one with an empty value: wanting "missing" as ""
    // finds nothing.
    EXPECT_EQ(items_->search({{"空", ""}, {"missing", ""}}), Found{});
    EXPECT_EQ(items_->search({}).size(), 3u);
}

TEST_F(SecretItemsTest, EntriesMadeByHandAreNeverItems) {
    book_->add(Entry{"bank", "https://bank.jp", "taro", "pw"});
    // The entry just added is the last id, and its history carries the identity that the item
    // calls take.
    const EntryIdentity hand = book_->history(book_->entryIds().back())->identity;
    const EntryIdentity item = create("git", "s");
    EXPECT_EQ(items_->search({}), std::vector<EntryIdentity>{item});
    EXPECT_FALSE(items_->info(hand).has_value());
    EXPECT_FALSE(items_->secret(hand).has_value());
    EXPECT_FALSE(items_->setSecret(hand, ItemSecret{"x"}));
    EXPECT_FALSE(items_->setLabel(hand, "x"));
    EXPECT_FALSE(items_->setAttributes(hand, kGit));
    EXPECT_FALSE(items_->remove(hand));
    // Not even the same attributes make create replace it.
    EXPECT_NE(create("bank", "s", {}, true), hand);
    EXPECT_EQ(std::string(book_->entry(*book_->idOf(hand))->password), "pw");
}

TEST_F(SecretItemsTest,
       CreateWithReplaceChangesTheItemOfExactlyTheseAttributesAndKeepsItsIdentity) {
    // The clock runs in milliseconds and items report whole seconds, cut and not rounded:
    // 1'700'000'000'999 is reported as 1'700'000'000.
    testing::SetClock clock(1'700'000'000'999);
    const EntryIdentity first = create("git", "old", kGit);
    clock.set(1'700'000'100'000);
    ItemAttributes more = kGit;
    more.emplace_back("path", "repo");
    // These attributes contain all of kGit and one more. Replacing needs an equal set, so this
    // makes a new item and leaves the first alone.
    const EntryIdentity wider = create("git", "other", more, true);
    EXPECT_NE(wider, first);
    const EntryIdentity replaced = create("git 2", "new", kGit, true);
    EXPECT_EQ(replaced, first);
    EXPECT_NE(create("git", "again", kGit, false), first);
    lockAndLogIn();
    EXPECT_EQ(std::string(items_->secret(first)->bytes), "new");
    const ItemInfo info = *items_->info(first);
    EXPECT_EQ(info.label, "git 2");
    // Replacing keeps the time of the first create and moves only the modified time.
    EXPECT_EQ(info.created, 1'700'000'000);
    EXPECT_EQ(info.modified, 1'700'000'100);
    EXPECT_EQ(std::string(items_->secret(wider)->bytes), "other");
    // A search, unlike a replace, accepts extra attributes: it finds the first item, the wider one
    // and the one made with replace off.
    EXPECT_EQ(items_->search(kGit).size(), 3u);
}

TEST_F(SecretItemsTest, ChangesOfOneItemKeepTheRestAndAreSaved) {
    // Neither the empty label nor the byte FF can be shown as it is, so this item starts with
    // hidden fields for both.
    const EntryIdentity item = create("", "\xFF", kGit);
    const EntryIdentity kept = create("kept", "s", {{"a", "1"}});
    EXPECT_TRUE(items_->setSecret(item, ItemSecret{"plain now", "application/octet-stream"}));
    // The new set takes the place of the old one as a whole. It has no user, so the login goes
    // back to "*" below.
    EXPECT_TRUE(items_->setAttributes(item, {{"protocol", "ssh"}, {"server", "host"}}));
    lockAndLogIn();
    const ItemSecret secret = *items_->secret(item);
    EXPECT_EQ(std::string(secret.bytes), "plain now");
    EXPECT_EQ(secret.contentType, "application/octet-stream");
    // The new secret fits its line, so the hidden copy of the old bytes must be gone.
    EXPECT_FALSE(hasField(item, itemfields::kSecret));
    // The empty label shows the URL the new attributes give.
    EXPECT_EQ(std::string(entryOf(item).title), "ssh://host");
    EXPECT_EQ(std::string(entryOf(item).login), "*");
    EXPECT_EQ(items_->info(item)->label, "");
    EXPECT_TRUE(items_->setLabel(item, "named"));
    EXPECT_EQ(std::string(entryOf(item).title), "named");
    EXPECT_TRUE(items_->remove(item));
    EXPECT_FALSE(items_->remove(item));
    EXPECT_FALSE(items_->info(item).has_value());
    lockAndLogIn();
    EXPECT_EQ(items_->search({}), std::vector<EntryIdentity>{kept});
}

TEST_F(SecretItemsTest, ALockedBookHasNoItemsAndTakesNoChange) {
    const EntryIdentity item = create("git", "s");
    book_->lock();
    EXPECT_FALSE(items_->open());
    EXPECT_TRUE(items_->search({}).empty());
    EXPECT_FALSE(items_->info(item).has_value());
    EXPECT_FALSE(items_->secret(item).has_value());
    EXPECT_FALSE(items_->setSecret(item, ItemSecret{"x"}));
    EXPECT_FALSE(items_->remove(item));
    // The other calls report a locked book by false or an empty result. create answers with an
    // identity and has no such value, so it throws.
    EXPECT_THROW(create("new", "s"), StoreError);
    ASSERT_TRUE(book_->logInHere(Secret("pw"s)));
    EXPECT_TRUE(items_->open());
    EXPECT_EQ(std::string(items_->secret(item)->bytes), "s");
}

// The user's own change in the editor: the line the user changed is the one meant.
TEST_F(SecretItemsTest, AnEditorChangeDropsTheExactSecretOnlyWhenThePasswordLineChanged) {
    // The flags name the lines an edit changes besides the login, which changes in all three
    // cases.
    struct EditCase {
        const char* name;
        bool title;
        bool password;
    };
    const EditCase cases[] = {
        {"the login only", false, false},
        {"the password", false, true},
        {"the title", true, false},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Label and secret both need a hidden field, and the content type is not the default, so
        // the loss of any of them would show.
        const EntryIdentity item =
            items_->create("😀", kGit, ItemSecret{"a\nb", "application/octet-stream"}, false);
        Entry edited = entryOf(item);
        edited.login = "someone";
        if (c.title) {
            edited.title = "by hand";
        }
        if (c.password) {
            edited.password = cp932Of("手で");
        }
        // An Entry carries the visible lines only. The exact label or secret must therefore
        // survive unless its own line changed. A new password line also returns the content type
        // to text/plain, and the changed login leaves the user attribute as it was.
        book_->replace(*book_->idOf(item), edited);
        const ItemSecret secret = *items_->secret(item);
        EXPECT_EQ(std::string(secret.bytes), c.password ? "手で" : "a\nb");
        EXPECT_EQ(secret.contentType, c.password ? "text/plain" : "application/octet-stream");
        EXPECT_EQ(items_->info(item)->label, c.title ? "by hand" : "😀");
        EXPECT_EQ(items_->info(item)->attributes, kGit);
    }
}

TEST_F(SecretItemsTest, ABookWithoutItemsIsWrittenAsVersionTwo) {
    book_->add(Entry{"bank", "*", "*", "pw"});
    EXPECT_EQ(fileVersion(), sealed::kVersion);
    const std::string before = *testing::openLikeAnOutsideTool(readFile(testing::kDataFile), "pw");
    const EntryIdentity item = create("git", "s");
    EXPECT_EQ(fileVersion(), sealed::kFieldsVersion);
    // An outside tool still reads the entry text of the new version.
    const std::optional<std::string> text =
        testing::openLikeAnOutsideTool(readFile(testing::kDataFile), "pw");
    ASSERT_TRUE(text.has_value());
    // The item adds an entry of its own after the first, so the earlier text is a prefix of the
    // new text and not equal to it.
    EXPECT_TRUE(text->starts_with(before));
    EXPECT_TRUE(items_->remove(item));
    // The version follows what the book holds now: with its only item removed, the file goes back
    // to version 2.
    EXPECT_EQ(fileVersion(), sealed::kVersion);
    lockAndLogIn();
    EXPECT_EQ(book_->entries().size(), 1u);
}

}  // namespace
}  // namespace kagirio::store
