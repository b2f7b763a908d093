// The store's Japanese failures as the companion says them in English.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "cli/CliText.h"
#include "store/StoreError.h"

namespace kagirio::cli {
namespace {

TEST(CliTextTest, EveryLineTheStoreIsKnownToSayIsTranslatedAndAnUnknownOneKept) {
    namespace m = store::messages;
    struct Case {
        std::string japanese;
        std::string english;
    };
    const Case cases[] = {
        {m::cannotCreate("/tmp/出力.csv"), "Cannot create the file /tmp/出力.csv."},
        {m::savesStoppedFolderNotLocked() + "\n" + m::importNotSaved(),
         "Saving stopped, since the folder could not be locked.\nThe import is not saved."},
        {m::plainEntryFileNotSealed(m::writeFailed()),
         "Error writing the file.\nThe data.dat of an older version could not be saved "
         "encrypted. Its data is shown, but no change is saved this time."},
        {"知らない行\n" + m::importNotSaved(), "知らない行\nThe import is not saved."},
        // A reason inside a line is the store's own text too.
        {m::backupFailed(m::diskFull()),
         "Cannot make a backup (backups: no space is left on "
         "the disk)."},
        // Why backups/ cannot take a backup, the reasons of a save in place that may not last.
        {m::backupFailed(m::notAFolder()), "Cannot make a backup (backups: it is not a folder)."},
        {m::backupFailed(m::lockFileIsLink()),
         "Cannot make a backup (backups: it is a symbolic link)."},
        {m::backupFailed(m::noPermission()), "Cannot make a backup (backups: no permission)."},
        {m::backupFailed(m::errorNumber("4242")), "Cannot make a backup (backups: error 4242)."},
        {m::folderNotFlushed("data.dat", m::diskFull()) + "\n" + m::savedNotDurable(),
         "The file data.dat is written, but its folder could not be made sure on the disk (no "
         "space is left on the disk).\nThe change is saved, but may be lost if the power "
         "fails."},
        {m::folderReadOnlyForThisRun(m::lockFileIsFolder()),
         "Cannot lock the folder (kagirio.lock: it is a folder).\nThe data in this folder can be "
         "read, but no change is saved this time."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(storeFailure(c.japanese, Language::English), c.english);
        EXPECT_EQ(storeFailure(c.japanese, Language::Japanese), c.japanese);
    }
}

// Every text the stored data can show, whole, in both languages: the Japanese as the windows
// show it, the English as the companion prints it.
TEST(CliTextTest, EveryStoreTextInBothLanguages) {
    namespace m = store::messages;
    struct Case {
        std::string made;
        std::string japanese;
        std::string english;
    };
    const Case cases[] = {
        {m::cannotOpen("data.dat"), "ファイル data.dat は開けません",
         "Cannot open the file data.dat."},
        {m::cannotCreate("task.dat"), "ファイル task.dat を作成できません",
         "Cannot create the file task.dat."},
        {m::writeFailed(), "ストリームへの書き込みエラー", "Error writing the file."},
        {m::backupFailed(m::platformReason(EROFS)),
         "バックアップを作成できません（backups: 読み取り専用のファイルシステムにあります）",
         "Cannot make a backup (backups: it is on a read-only file system)."},
        {m::backupFailed(m::platformReason(ENOSPC)),
         "バックアップを作成できません（backups: ディスクに空きがありません）",
         "Cannot make a backup (backups: no space is left on the disk)."},
        {m::backupFailed(m::platformReason(EDQUOT)),
         "バックアップを作成できません（backups: ディスクの使用量の上限に達しています）",
         "Cannot make a backup (backups: the disk quota is reached)."},
        {m::backupFailed(m::platformReason(EIO)),
         "バックアップを作成できません（backups: Input/output error）",
         "Cannot make a backup (backups: Input/output error)."},
        {m::backupFailed(m::platformReason(4242)),
         "バックアップを作成できません（backups: エラー 4242）",
         "Cannot make a backup (backups: error 4242)."},
        {m::backupFailed(m::notAFolder()),
         "バックアップを作成できません（backups: フォルダーではありません）",
         "Cannot make a backup (backups: it is not a folder)."},
        {m::backupFailed(m::noPermission()),
         "バックアップを作成できません（backups: 権限がありません）",
         "Cannot make a backup (backups: no permission)."},
        {m::backupFailed(m::lockFileIsLink()),
         "バックアップを作成できません（backups: シンボリックリンクになっています）",
         "Cannot make a backup (backups: it is a symbolic link)."},
        {m::cannotLockFolder(m::lockFileIsFolder()),
         "フォルダーをロックできません（kagirio.lock: フォルダーになっています）",
         "Cannot lock the folder (kagirio.lock: it is a folder)."},
        {m::cannotLockFolder(m::lockFileIsLink()),
         "フォルダーをロックできません（kagirio.lock: シンボリックリンクになっています）",
         "Cannot lock the folder (kagirio.lock: it is a symbolic link)."},
        {m::cannotLockFolder(m::folderNotWritable()),
         "フォルダーをロックできません（kagirio.lock: フォルダーに書き込む権限がありません）",
         "Cannot lock the folder (kagirio.lock: no permission to write in the folder)."},
        {m::cannotLockFolder(m::lockFileOfAnotherUser()),
         "フォルダーをロックできません（kagirio.lock: "
         "別のユーザーのファイルで、開く権限がありません）",
         "Cannot lock the folder (kagirio.lock: it belongs to another user, with no permission "
         "to open it)."},
        {m::cannotLockFolder(m::lockFileNotOpenable()),
         "フォルダーをロックできません（kagirio.lock: 開く権限がありません）",
         "Cannot lock the folder (kagirio.lock: no permission to open it)."},
        {m::cannotLockFolder(m::noLocksOnFileSystem()),
         "フォルダーをロックできません（kagirio.lock: このファイルシステムではロックを使えません）",
         "Cannot lock the folder (kagirio.lock: this file system does not support locks)."},
        {m::folderReadOnlyForThisRun(m::platformReason(EROFS)),
         "フォルダーをロックできません（kagirio.lock: 読み取り専用のファイルシステムにあります）\n"
         "このフォルダーのデータは表示できますが、この回の変更は保存されません。",
         "Cannot lock the folder (kagirio.lock: it is on a read-only file system).\n"
         "The data in this folder can be read, but no change is saved this time."},
        {m::notAnInteger("12a"), "'12a' は整数ではありません", "'12a' は整数ではありません"},
        {m::notAnInteger(std::string(45, 'x')),
         "'" + std::string(40, 'x') + "…' は整数ではありません",
         "'" + std::string(40, 'x') + "…' は整数ではありません"},
        {m::entryFileUnreadable(),
         "ファイル data.dat を読み取れません（パスワードが違うか、ファイルが壊れています）。",
         "Cannot read the file data.dat (the password is wrong, or the file is damaged)."},
        {m::entryFileForeignForm(),
         "ファイル data.dat は、このソフトが読める形式ではありません"
         "（シフトJIS のテキストとして保存し直してください）。",
         "The file data.dat is not in a form this program reads (save it again as Shift_JIS "
         "text)."},
        {m::savesStoppedEntryFileUnread(),
         "ファイル data.dat を読み取れなかったため、上書きしないよう保存を止めました。",
         "Saving stopped, since the file data.dat could not be read and must not be replaced."},
        {m::savesStoppedFolderNotLocked(), "フォルダーをロックできなかったため、保存を止めました。",
         "Saving stopped, since the folder could not be locked."},
        {m::plainEntryFileNotSealed(m::writeFailed()),
         "ストリームへの書き込みエラー\n古い形式の data.dat を暗号化して保存できませんでした。"
         "データは表示しますが、この回の変更は保存されません。",
         "Error writing the file.\nThe data.dat of an older version could not be saved "
         "encrypted. Its data is shown, but no change is saved this time."},
        {m::savesStoppedPlainEntryFileNotSealed(),
         "古い形式の data.dat を暗号化して保存できなかったため、保存を止めました。",
         "Saving stopped, since the data.dat of an older version could not be saved encrypted."},
        {m::savesStoppedPasswordFileUnread(),
         "ファイル task.dat を読めなかったため、data.dat への保存を止めました。",
         "Saving to data.dat stopped, since the file task.dat could not be read."},
        {m::passwordRecordUnreadable(),
         "ファイル task.dat を読み取れません（パスワードの記録が壊れています）。",
         "Cannot read the file task.dat (the password record is damaged)."},
        {m::keyOutOfMemory(), "パスワードから鍵を作れませんでした（メモリが足りません）。",
         "Could not make the key from the password (not enough memory)."},
        {m::cryptoUnavailable(), "暗号処理を準備できませんでした（乱数を得られません）。",
         "Could not prepare encryption (no random numbers)."},
        {m::cp932Unavailable(), "文字コード CP932（シフトJIS）の変換を準備できませんでした。",
         "Could not prepare the conversion of CP932 (Shift_JIS)."},
        {m::cannotCreate("data.dat") + "\n" + m::addNotSaved(),
         "ファイル data.dat を作成できません\n追加は保存されていません。",
         "Cannot create the file data.dat.\n追加は保存されていません。"},
        {m::writeFailed() + "\n" + m::changeNotSaved(),
         "ストリームへの書き込みエラー\n変更は保存されていません。",
         "Error writing the file.\n変更は保存されていません。"},
        {m::writeFailed() + "\n" + m::deleteNotSaved(),
         "ストリームへの書き込みエラー\n削除は保存されていません。",
         "Error writing the file.\n削除は保存されていません。"},
        {m::writeFailed() + "\n" + m::deleteAllNotSaved(),
         "ストリームへの書き込みエラー\n全削除は保存されていません。",
         "Error writing the file.\n全削除は保存されていません。"},
        {m::savesStoppedFolderNotLocked() + "\n" + m::importNotSaved(),
         "フォルダーをロックできなかったため、保存を止めました。\n読み込みは保存されていません。",
         "Saving stopped, since the folder could not be locked.\nThe import is not saved."},
        {m::folderNotFlushed("data.dat", m::platformReason(ENOSPC)) + "\n" + m::savedNotDurable(),
         "ファイル data.dat は書き込みましたが、フォルダーへの記録をディスクに確定できませんでした"
         "（ディスクに空きがありません）。\n"
         "変更は保存しましたが、停電などで電源が切れると失われるおそれがあります。",
         "The file data.dat is written, but its folder could not be made sure on the disk (no "
         "space is left on the disk).\nThe change is saved, but may be lost if the power "
         "fails."},
        {m::folderNotFlushed("data.dat", m::platformReason(EIO)) + "\n" +
             m::folderNotFlushed("task.dat", m::platformReason(EIO)) + "\n" +
             m::passwordChangedNotDurable(),
         "ファイル data.dat は書き込みましたが、フォルダーへの記録をディスクに確定できませんでした"
         "（Input/output error）。\n"
         "ファイル task.dat は書き込みましたが、フォルダーへの記録をディスクに確定できませんでした"
         "（Input/output error）。\n"
         "マスターパスワードは変更しましたが、停電などで電源が切れると、"
         "変更前のパスワードに戻るおそれがあります。",
         "The file data.dat is written, but its folder could not be made sure on the disk "
         "(Input/output error).\n"
         "The file task.dat is written, but its folder could not be made sure on the disk "
         "(Input/output error).\n"
         "マスターパスワードは変更しましたが、停電などで電源が切れると、"
         "変更前のパスワードに戻るおそれがあります。"},
        {m::savesStoppedEntryFileUnread() + "\n" + m::passwordNotChanged(),
         "ファイル data.dat を読み取れなかったため、上書きしないよう保存を止めました。\n"
         "マスターパスワードは変更されていません。",
         "Saving stopped, since the file data.dat could not be read and must not be replaced.\n"
         "マスターパスワードは変更されていません。"},
        {m::cannotCreate("task.dat") + "\n" + m::passwordFileNotFollowed(),
         "ファイル task.dat を作成できません\n"
         "data.dat は新しいマスターパスワードで保存しましたが、task.dat に記録できませんでした。"
         "次回も新しいマスターパスワードでログインしてください（そのとき task.dat "
         "も合わせて直します）。",
         "Cannot create the file task.dat.\n"
         "data.dat は新しいマスターパスワードで保存しましたが、task.dat に記録できませんでした。"
         "次回も新しいマスターパスワードでログインしてください（そのとき task.dat "
         "も合わせて直します）。"},
        {m::cannotCreate("task.dat") + "\n" + m::passwordFileNotMatched(),
         "ファイル task.dat を作成できません\n"
         "task.dat のパスワードの記録を、data.dat を開いたパスワードに合わせられませんでした。",
         "Cannot create the file task.dat.\n"
         "The password record in task.dat could not be made to match the password that opened "
         "data.dat."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.made, c.japanese);
        EXPECT_EQ(storeFailure(c.japanese, Language::Japanese), c.japanese);
        EXPECT_EQ(storeFailure(c.japanese, Language::English), c.english);
    }
}

}  // namespace
}  // namespace kagirio::cli
