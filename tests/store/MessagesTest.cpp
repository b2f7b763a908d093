// The user's texts of the stored data, whole, in both languages: the Japanese as the windows
// show it, the English as the companion prints it.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "store/Fault.h"
#include "store/Messages.h"
#include "store/StoreError.h"

namespace kagirio::store {
namespace {

Report R(Fault fault, Outcome outcome = Outcome::None) {
    return reportOf(std::move(fault), outcome);
}

Fault quoted(std::string text) {
    Fault made = fault(Problem::NotAnInteger);
    made.text = std::move(text);
    return made;
}

TEST(MessagesTest, EveryTextInBothLanguages) {
    using P = Problem;
    using O = Outcome;
    struct Case {
        Report report;
        std::string japanese;
        std::string english;
    };
    const Case cases[] = {
        {R(fileFault(P::CannotOpen, "data.dat")), "ファイル data.dat は開けません",
         "Cannot open the file data.dat."},
        {R(fileFault(P::CannotCreate, "task.dat")), "ファイル task.dat を作成できません",
         "Cannot create the file task.dat."},
        {R(fault(P::WriteFailed)), "ストリームへの書き込みエラー", "Error writing the file."},
        {R(faultFor(P::BackupFailed, systemError(EROFS))),
         "バックアップを作成できません（backups: 読み取り専用のファイルシステムにあります）",
         "Cannot make a backup (backups: it is on a read-only file system)."},
        {R(faultFor(P::BackupFailed, systemError(ENOSPC))),
         "バックアップを作成できません（backups: ディスクに空きがありません）",
         "Cannot make a backup (backups: no space is left on the disk)."},
        {R(faultFor(P::BackupFailed, systemError(EDQUOT))),
         "バックアップを作成できません（backups: ディスクの使用量の上限に達しています）",
         "Cannot make a backup (backups: the disk quota is reached)."},
        {R(faultFor(P::BackupFailed, systemError(EIO))),
         "バックアップを作成できません（backups: Input/output error）",
         "Cannot make a backup (backups: Input/output error)."},
        {R(faultFor(P::BackupFailed, systemError(4242))),
         "バックアップを作成できません（backups: エラー 4242）",
         "Cannot make a backup (backups: error 4242)."},
        {R(faultFor(P::BackupFailed, {Reason::NotAFolder, ENOTDIR})),
         "バックアップを作成できません（backups: フォルダーではありません）",
         "Cannot make a backup (backups: it is not a folder)."},
        {R(faultFor(P::BackupFailed, {Reason::NoPermission, EACCES})),
         "バックアップを作成できません（backups: 権限がありません）",
         "Cannot make a backup (backups: no permission)."},
        {R(faultFor(P::BackupFailed, {Reason::IsLink, ELOOP})),
         "バックアップを作成できません（backups: シンボリックリンクになっています）",
         "Cannot make a backup (backups: it is a symbolic link)."},
        {R(faultFor(P::CannotLockFolder, {Reason::IsFolder, EISDIR})),
         "フォルダーをロックできません（kagirio.lock: フォルダーになっています）",
         "Cannot lock the folder (kagirio.lock: it is a folder)."},
        {R(faultFor(P::CannotLockFolder, {Reason::IsLink, ELOOP})),
         "フォルダーをロックできません（kagirio.lock: シンボリックリンクになっています）",
         "Cannot lock the folder (kagirio.lock: it is a symbolic link)."},
        {R(faultFor(P::CannotLockFolder, {Reason::FolderNotWritable, EACCES})),
         "フォルダーをロックできません（kagirio.lock: フォルダーに書き込む権限がありません）",
         "Cannot lock the folder (kagirio.lock: no permission to write in the folder)."},
        {R(faultFor(P::CannotLockFolder, {Reason::OwnedByAnotherUser, EACCES})),
         "フォルダーをロックできません（kagirio.lock: "
         "別のユーザーのファイルで、開く権限がありません）",
         "Cannot lock the folder (kagirio.lock: it belongs to another user, with no permission "
         "to open it)."},
        {R(faultFor(P::CannotLockFolder, {Reason::NotOpenable, EACCES})),
         "フォルダーをロックできません（kagirio.lock: 開く権限がありません）",
         "Cannot lock the folder (kagirio.lock: no permission to open it)."},
        {R(faultFor(P::CannotLockFolder, {Reason::NoLocksOnFileSystem, ENOLCK})),
         "フォルダーをロックできません（kagirio.lock: このファイルシステムではロックを使えません）",
         "Cannot lock the folder (kagirio.lock: this file system does not support locks)."},
        {R(faultFor(P::CannotLockFolder, systemError(EROFS)), O::FolderReadOnlyForThisRun),
         "フォルダーをロックできません（kagirio.lock: 読み取り専用のファイルシステムにあります）\n"
         "このフォルダーのデータは表示できますが、この回の変更は保存されません。",
         "Cannot lock the folder (kagirio.lock: it is on a read-only file system).\n"
         "The data in this folder can be read, but no change is saved this time."},
        {R(quoted("12a")), "'12a' は整数ではありません", "'12a' is not an integer"},
        {R(quoted(std::string(45, 'x'))), "'" + std::string(40, 'x') + "…' は整数ではありません",
         "'" + std::string(40, 'x') + "…' is not an integer"},
        {R(fault(P::EntryFileUnreadable)),
         "ファイル data.dat を読み取れません（パスワードが違うか、ファイルが壊れています）。",
         "Cannot read the file data.dat (the password is wrong, or the file is damaged)."},
        {R(fault(P::EntryFileForeignForm)),
         "ファイル data.dat は、このソフトが読める形式ではありません"
         "（シフトJIS のテキストとして保存し直してください）。",
         "The file data.dat is not in a form this program reads (save it again as Shift_JIS "
         "text)."},
        {R(fault(P::SavesStoppedEntryFileUnread)),
         "ファイル data.dat を読み取れなかったため、上書きしないよう保存を止めました。",
         "Saving stopped, since the file data.dat could not be read and must not be replaced."},
        {R(fault(P::SavesStoppedFolderNotLocked)),
         "フォルダーをロックできなかったため、保存を止めました。",
         "Saving stopped, since the folder could not be locked."},
        {R(fault(P::WriteFailed), O::PlainEntryFileNotSealed),
         "ストリームへの書き込みエラー\n古い形式の data.dat を暗号化して保存できませんでした。"
         "データは表示しますが、この回の変更は保存されません。",
         "Error writing the file.\nThe data.dat of an older version could not be saved "
         "encrypted. Its data is shown, but no change is saved this time."},
        {R(fault(P::SavesStoppedPlainEntryFileNotSealed)),
         "古い形式の data.dat を暗号化して保存できなかったため、保存を止めました。",
         "Saving stopped, since the data.dat of an older version could not be saved encrypted."},
        {R(fault(P::SavesStoppedPasswordFileUnread)),
         "ファイル task.dat を読めなかったため、data.dat への保存を止めました。",
         "Saving to data.dat stopped, since the file task.dat could not be read."},
        {R(fault(P::PasswordRecordUnreadable)),
         "ファイル task.dat を読み取れません（パスワードの記録が壊れています）。",
         "Cannot read the file task.dat (the password record is damaged)."},
        {R(fault(P::KeyOutOfMemory)), "パスワードから鍵を作れませんでした（メモリが足りません）。",
         "Could not make the key from the password (not enough memory)."},
        {R(fault(P::CryptoUnavailable)), "暗号処理を準備できませんでした（乱数を得られません）。",
         "Could not prepare encryption (no random numbers)."},
        {R(fault(P::Cp932Unavailable)),
         "文字コード CP932（シフトJIS）の変換を準備できませんでした。",
         "Could not prepare the conversion of CP932 (Shift_JIS)."},
        {R(fileFault(P::CannotCreate, "data.dat"), O::AddNotSaved),
         "ファイル data.dat を作成できません\n追加は保存されていません。",
         "Cannot create the file data.dat.\nThe new entry is not saved."},
        {R(fault(P::WriteFailed), O::ChangeNotSaved),
         "ストリームへの書き込みエラー\n変更は保存されていません。",
         "Error writing the file.\nThe change is not saved."},
        {R(fault(P::WriteFailed), O::DeleteNotSaved),
         "ストリームへの書き込みエラー\n削除は保存されていません。",
         "Error writing the file.\nThe deletion is not saved."},
        {R(fault(P::WriteFailed), O::DeleteAllNotSaved),
         "ストリームへの書き込みエラー\n全削除は保存されていません。",
         "Error writing the file.\nThe deletion of every entry is not saved."},
        {R(fault(P::SavesStoppedFolderNotLocked), O::ImportNotSaved),
         "フォルダーをロックできなかったため、保存を止めました。\n読み込みは保存されていません。",
         "Saving stopped, since the folder could not be locked.\nThe import is not saved."},
        {R(fileFault(P::FolderNotFlushed, "data.dat", ENOSPC), O::SavedNotDurable),
         "ファイル data.dat は書き込みましたが、フォルダーへの記録をディスクに確定できませんでした"
         "（ディスクに空きがありません）。\n"
         "変更は保存しましたが、停電などで電源が切れると失われるおそれがあります。",
         "The file data.dat is written, but its folder could not be made sure on the disk (no "
         "space is left on the disk).\nThe change is saved, but may be lost if the power "
         "fails."},
        {Report{{fileFault(P::FolderNotFlushed, "data.dat", EIO),
                 fileFault(P::FolderNotFlushed, "task.dat", EIO)},
                O::PasswordChangedNotDurable},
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
         "The master password is changed, but the old one may come back if the power fails."},
        {R(fault(P::SavesStoppedEntryFileUnread), O::PasswordNotChanged),
         "ファイル data.dat を読み取れなかったため、上書きしないよう保存を止めました。\n"
         "マスターパスワードは変更されていません。",
         "Saving stopped, since the file data.dat could not be read and must not be replaced.\n"
         "The master password is not changed."},
        {R(fileFault(P::CannotCreate, "task.dat"), O::PasswordFileNotFollowed),
         "ファイル task.dat を作成できません\n"
         "data.dat は新しいマスターパスワードで保存しましたが、task.dat に記録できませんでした。"
         "次回も新しいマスターパスワードでログインしてください（そのとき task.dat "
         "も合わせて直します）。",
         "Cannot create the file task.dat.\n"
         "data.dat is saved under the new master password, but task.dat could not record it. "
         "Log in with the new master password next time too (task.dat is mended then)."},
        {R(fileFault(P::CannotCreate, "task.dat"), O::PasswordFileNotMatched),
         "ファイル task.dat を作成できません\n"
         "task.dat のパスワードの記録を、data.dat を開いたパスワードに合わせられませんでした。",
         "Cannot create the file task.dat.\n"
         "The password record in task.dat could not be made to match the password that opened "
         "data.dat."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(c.report, Language::Japanese), c.japanese);
        EXPECT_EQ(describe(c.report, Language::English), c.english);
        // What a window's error box shows.
        EXPECT_EQ(StoreError(c.report).what(), c.japanese);
    }
}

// A name or a quoted line is put in as it is: braces in it are no holes of the text.
TEST(MessagesTest, WhatFillsAHoleIsNeverReadForHoles) {
    Fault named = fileFault(Problem::FolderNotFlushed, "{why}{text}.csv", ENOSPC);
    named.text = "{file}";
    EXPECT_EQ(describe(named, Language::English),
              "The file {why}{text}.csv is written, but its folder could not be made sure on the "
              "disk (no space is left on the disk).");
    EXPECT_EQ(describe(quoted("{file}{number}"), Language::Japanese),
              "'{file}{number}' は整数ではありません");
}

// A quoted line is cut by characters, never inside one: "…" follows the 40th whole character.
TEST(MessagesTest, AQuotedLineIsCutAfterItsFortiethCharacter) {
    const std::string forty = [] {
        std::string text;
        for (int i = 0; i < 40; ++i) {
            text += "あ";
        }
        return text;
    }();
    EXPECT_EQ(describe(quoted(forty), Language::English), "'" + forty + "' is not an integer");
    EXPECT_EQ(describe(quoted(forty + "い"), Language::English),
              "'" + forty + "…' is not an integer");
}

}  // namespace
}  // namespace kagirio::store
