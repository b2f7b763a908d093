#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/Backups.h"
#include "store/EntryKey.h"
#include "store/EntryStore.h"
#include "store/Fault.h"
#include "store/FileStamp.h"
#include "store/FileSystem.h"
#include "store/KdfParams.h"
#include "store/Secret.h"

namespace kagirio::store {

// "data.dat": keeps the entry store between runs, sealed under a key derived from the master
// password. A file that does not begin with the seal's mark but looks like an older plain file
// (plain::formOf) is read as it is and sealed at once; any other file is refused. Every save
// keeps the sealed file it replaces in the backups first (Backups).
class EntryFile {
  public:
    static inline const std::string kFileName = "data.dat";

    // What tells two versions of the file apart: a BLAKE2b-256 hash of its bytes.
    using Digest = std::array<unsigned char, 32>;
    static Digest digestOf(std::string_view bytes);

    // The file as one read found it. A login reads it once: the key is derived for it, the
    // seal is opened to prove the password, and the same bytes are loaded.
    struct Content {
        files::ReadOutcome outcome = files::ReadOutcome::Missing;
        Secret bytes;  // a plain file holds the passwords themselves
        // The file's stamp, taken just before it was read: a change after the stamp is seen
        // by the next look, and one between the stamp and the read only costs a read.
        std::optional<FileStamp> stamp;
        // The digest of the bytes where a look took it already: a merge of the file then
        // does not hash a file of 10,000 entries again.
        std::optional<Digest> digest;
    };
    // The content's digest, taken now unless it was taken already.
    static Digest digestOf(const Content& content);

    // folder: the data folder the file (and its backups) lie in. params: the cost of a fresh
    // key; an existing sealed file keeps its own.
    explicit EntryFile(const std::filesystem::path& folder,
                       KdfParams params = KdfParams::production());

    Content read() const;
    // Reads a file beside data.dat (a synchroniser's copy of it) the same way.
    static Content readCopy(const std::string& path);

    // The version of data.dat this run last read or wrote is remembered: a login's read, a
    // save, a merge. outsideVersion() answers with the file when another program (a
    // synchroniser, another machine) has put another version in its place since; nullopt when
    // the file is still ours. One stat when the stamp is unchanged; the file is read, and
    // told apart by its digest, only when the stamp differs (our own save's new stamp too).
    // A file that was there and is gone is no other version: the next save writes it again.
    std::optional<Content> outsideVersion();
    // Takes the content as the version in place (it was merged, or is the book's own).
    void remember(const Content& content);
    // Whether the content is a sealed file (whether or not it opens).
    static bool isSealed(const Content& content);
    // What the entry key for this content must be derived with: the salt and cost of a sealed
    // file, or a fresh salt at the configured cost when there is none (no file, a plain one, or
    // one that cannot be read). nullopt for a sealed file whose header is unusable or that is
    // cut short, and for a file that is neither sealed nor plain: no key opens it, so loading
    // reports it as unreadable and nothing overwrites it.
    std::optional<KeyRecipe> keyRecipe(const Content& content) const;
    // The entry text of a sealed content that opens under the key; only the master password
    // the file was sealed with can have made such a key. nullopt for anything else.
    static std::optional<Secret> open(const Content& content, const EntryKey& key);

    // The key derived from the accepted master password by keyRecipe(); nullopt: no key. A new
    // login (or a lock) lets go of the refusals the last one found, which the next load finds
    // again where they still hold; a folder not locked stays refused.
    void setKey(std::optional<EntryKey> key);
    bool hasKey() const { return key_.has_value(); }
    // The key in use; nullptr when there is none.
    const EntryKey* key() const { return key_ ? &*key_ : nullptr; }

    // Saving is refused: for this login, since "task.dat" could not be read, so the key does
    // not come from a password checked against a stored record; for the rest of the run, since
    // the folder is not ours to write (no lock).
    void refuseSavesPasswordFileUnread();
    void refuseSavesFolderNotLocked();

    // Empties the store, then fills it from the content. text: the content's entry text when
    // the login already opened the seal, so it is not opened twice. A plain file is sealed at
    // once (unless saving is refused). Throws StoreError:
    //  - the file was missing: "ファイル data.dat は開けません"; the first save creates it;
    //  - it existed but could not be read: the same text, and saving is refused for this
    //    login, so a file we could not read is never replaced;
    //  - a sealed file that does not open under the key, or a file that is neither sealed nor
    //    plain: the unreadable-file report, and saving is refused for this login;
    //  - a text in a form not read here (UTF-16, say): a report that says so, and saving is
    //    refused for this login.
    // A plain file's final DOS end-of-file mark is not part of its text.
    // A plain file whose sealed form cannot be written stays loaded: the answer is then the
    // report to show (saving is refused for this login); nullopt otherwise.
    std::optional<Report> load(const Content& content, std::optional<Secret> text,
                               EntryStore& store);

    // Writes the store's whole text, sealed with a fresh nonce, replacing the file atomically
    // once the file it replaces is kept in the backups.
    // Throws StoreError when saving is refused, when there is no key (the file's header could
    // not be used), when the backup cannot be made or when the write fails; the old file then
    // stays whole. NotDurableError when only the folder flush after the rename failed: the new
    // file is in place (and the backups pruned).
    void save(const EntryStore& store);
    // The same, sealed under another key, which is the key from then on; the old key stays when
    // the save fails, but not when the file in place is sealed under the new one.
    void saveUnder(const EntryStore& store, EntryKey key);
    // Throws what save() would throw before writing anything.
    void ensureSavable() const;
    // The key becomes the one data.dat in place was sealed under on another machine, whose
    // master password the user gave: later saves seal under it, so both machines keep one.
    void takeKey(EntryKey key) { key_ = std::move(key); }
    // Saves held while data.dat in place cannot be merged (it does not read, or waits for its
    // master password), or while a copy waits for its password: a save throws the fault.
    // Released by holdSaves(nullopt) and by a new login.
    void holdSaves(std::optional<Fault> hold) { hold_ = std::move(hold); }
    // Nothing known of data.dat in place: the next look reads it and merges it.
    void forgetKnown() { known_ = Known{}; }
    // See Backups::keepMergedCopy.
    void keepMergedCopy(const std::string& path, const std::string& name) {
        backups_.keepMergedCopy(path, name);
    }

    bool savesRefused() const { return folderNotLocked_ || refusal_.has_value(); }
    // Saves stopped for this login since data.dat could not be read as it stands now.
    void refuseSavesEntryFileUnread() { refuse(Problem::SavesStoppedEntryFileUnread); }

    // What a save seals: the store's entry text, one NUL and the entries' history, and when
    // some entry has hidden fields, every entry's fields after it, written into a buffer of
    // sealedTextSize() bytes; sealedVersion() is the version that text makes the file. A book
    // without hidden fields is written as before they were, so an earlier release reads it.
    static std::size_t sealedTextSize(const EntryStore& store);
    static void writeSealedText(const EntryStore& store, char* out);
    static std::uint32_t sealedVersion(const EntryStore& store);
    // The store sealed under the key, as a save writes it.
    static std::string sealedFileOf(const EntryStore& store, const EntryKey& key);

    // Fills the store from the opened text of a sealed file of that version: the entry text
    // and, from version 2 on, the history that follows it, and in version 3 the hidden fields
    // after that; a version-1 file's entries get histories derived from the file's bytes.
    // False, with the store in no useful state, when the history or the fields are missing,
    // damaged or do not fit the text's entries.
    static bool fillStore(EntryStore& store, std::string_view plaintext, std::uint32_t version,
                          std::string_view file);

  private:
    std::optional<Report> loadPlain(std::string_view bytes, EntryStore& store);
    void write(const EntryStore& store, const EntryKey& key);
    void rememberWritten(std::string_view sealedFile);
    void refuse(Problem report);

    std::string path_;
    KdfParams params_;
    std::optional<EntryKey> key_;
    bool folderNotLocked_ = false;    // saves refused for the whole run
    std::optional<Problem> refusal_;  // what a save refused for this login reports
    std::optional<Fault> hold_;
    // The version of data.dat this run last read or wrote: its stamp, when known (a save's is
    // taken at the next look, as the rename changes it), and its digest; missing: none yet.
    struct Known {
        bool missing = true;
        std::optional<FileStamp> stamp;
        Digest digest{};
    };
    Known known_;
    Backups backups_;
};

}  // namespace kagirio::store
