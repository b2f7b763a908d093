#pragma once

#include <stdexcept>
#include <string>

namespace kagirio::store {

// A failure that ends the current event handler. what() is the UTF-8 text the user sees in
// the error box, for example "ファイル data.dat は開けません".
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The texts of the failures the stored data reports.
namespace messages {
std::string cannotOpen(const std::string& fileName);    // "ファイル %s は開けません"
std::string cannotCreate(const std::string& fileName);  // "ファイル %s を作成できません"
std::string writeFailed();  // "ストリームへの書き込みエラー"
// Why a file call failed, from its error number: our own Japanese for what a user can act on
// (a full disk, a read-only file system), the platform's English text (the same in every
// locale) for the rest.
std::string platformReason(int error);
// The reason for an error number the platform has no text for: "エラー %s".
std::string errorNumber(const std::string& number);
// The reasons platformReason() gives in our own words.
std::string readOnlyFileSystem();  // "読み取り専用のファイルシステムにあります"
std::string diskFull();            // "ディスクに空きがありません"
std::string diskQuotaReached();    // "ディスクの使用量の上限に達しています"
// Why kagirio.lock could not serve (FolderLock::reason()), besides platformReason().
std::string lockFileIsFolder();  // "フォルダーになっています"
std::string lockFileIsLink();    // "シンボリックリンクになっています"
// Why "backups" cannot take a backup, besides the two above and platformReason().
std::string notAFolder();         // "フォルダーではありません"
std::string noPermission();       // "権限がありません"
std::string folderNotWritable();  // "フォルダーに書き込む権限がありません"
std::string lockFileOfAnotherUser();  // "別のユーザーのファイルで、開く権限がありません"
std::string lockFileNotOpenable();  // "開く権限がありません"
std::string noLocksOnFileSystem();  // "このファイルシステムではロックを使えません"
// "フォルダーをロックできません（kagirio.lock: %s）", %s being FolderLock::reason().
std::string cannotLockFolder(const std::string& reason);
// "'%s' は整数ではありません"; a text longer than 40 characters shows its first 40 and "…", so
// the box stays readable (and quick to lay out) whatever the file holds.
std::string notAnInteger(const std::string& textUtf8);
// A sealed "data.dat" that does not open under the key (wrong password or a damaged file).
std::string entryFileUnreadable();
// A "data.dat" that is text, but not in a form the program reads (UTF-16, say).
std::string entryFileForeignForm();
// Every save after a login that found "data.dat" there but could not read or open it.
std::string savesStoppedEntryFileUnread();
// The second line of a failed change's report: what the user asked for and is not saved.
std::string addNotSaved();        // "追加は保存されていません。"
std::string changeNotSaved();     // "変更は保存されていません。"
std::string deleteNotSaved();     // "削除は保存されていません。"
std::string deleteAllNotSaved();  // "全削除は保存されていません。"
std::string importNotSaved();     // "読み込みは保存されていません。"
// A save that could not keep the version it replaces, and why:
// "バックアップを作成できません（backups: %s）".
std::string backupFailed(const std::string& reason);
// A file written and renamed into place whose folder could not be flushed:
// "ファイル %s は書き込みましたが、フォルダーへの記録をディスクに確定できませんでした（%s）。"
std::string folderNotFlushed(const std::string& fileName, const std::string& reason);
// The line after it when a change of the entries was saved so.
std::string savedNotDurable();
// The line after it when a change of master password was saved so.
std::string passwordChangedNotDurable();
// The last line of a change of master password that did not go through.
std::string passwordNotChanged();  // "マスターパスワードは変更されていません。"
// The last line when data.dat took the new master password but task.dat could not follow.
std::string passwordFileNotFollowed();
// The last line when task.dat could not be made to match the password data.dat opened with.
std::string passwordFileNotMatched();
// Told once at start when the folder cannot be locked or written: it is read, never written.
std::string folderReadOnlyForThisRun(const std::string& reason);
// Every save of such a run.
std::string savesStoppedFolderNotLocked();
// A plain "data.dat" whose sealed form could not be written: its entries are shown, and
// nothing of this run is saved; then every save of the run.
std::string plainEntryFileNotSealed(const std::string& failure);
std::string savesStoppedPlainEntryFileNotSealed();
// Every save of the run once "task.dat" could not be read.
std::string savesStoppedPasswordFileUnread();
// Line 2 of "task.dat" looks like a verifier but cannot be read, or asks for too high a cost.
std::string passwordRecordUnreadable();
// Argon2id could not get its memory.
std::string keyOutOfMemory();
// libsodium could not start (no source of random numbers).
std::string cryptoUnavailable();
// The system's iconv offers no conversion between CP932 and UTF-8.
std::string cp932Unavailable();
}  // namespace messages

}  // namespace kagirio::store
