#include "store/StoreError.h"

#include <string.h>

#include <cerrno>
#include <cstddef>

namespace kagirio::store {

namespace {

constexpr std::size_t kMostCharactersQuoted = 40;

bool startsCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;  // not a UTF-8 continuation byte
}

// The text cut after its first characters, "…" marking the cut.
std::string shortened(const std::string& textUtf8) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < textUtf8.size(); ++at) {
        if (startsCharacter(textUtf8[at]) && characters++ == kMostCharactersQuoted) {
            return textUtf8.substr(0, at) + "…";
        }
    }
    return textUtf8;
}

}  // namespace

namespace messages {

std::string cannotOpen(const std::string& fileName) {
    return "ファイル " + fileName + " は開けません";
}

std::string cannotCreate(const std::string& fileName) {
    return "ファイル " + fileName + " を作成できません";
}

std::string writeFailed() {
    return "ストリームへの書き込みエラー";
}

std::string readOnlyFileSystem() {
    return "読み取り専用のファイルシステムにあります";
}

std::string diskFull() {
    return "ディスクに空きがありません";
}

std::string diskQuotaReached() {
    return "ディスクの使用量の上限に達しています";
}

std::string lockFileIsFolder() {
    return "フォルダーになっています";
}

std::string lockFileIsLink() {
    return "シンボリックリンクになっています";
}

std::string notAFolder() {
    return "フォルダーではありません";
}

std::string noPermission() {
    return "権限がありません";
}

std::string folderNotWritable() {
    return "フォルダーに書き込む権限がありません";
}

std::string lockFileOfAnotherUser() {
    return "別のユーザーのファイルで、開く権限がありません";
}

std::string lockFileNotOpenable() {
    return "開く権限がありません";
}

std::string noLocksOnFileSystem() {
    return "このファイルシステムではロックを使えません";
}

std::string errorNumber(const std::string& number) {
    return "エラー " + number;
}

std::string platformReason(int error) {
    switch (error) {
        case EROFS:
            return readOnlyFileSystem();
        case ENOSPC:
            return diskFull();
        case EDQUOT:
            return diskQuotaReached();
        default:
            break;
    }
    const char* text = ::strerrordesc_np(error);
    return text != nullptr ? text : errorNumber(std::to_string(error));
}

std::string cannotLockFolder(const std::string& reason) {
    return "フォルダーをロックできません（kagirio.lock: " + reason + "）";
}

std::string notAnInteger(const std::string& textUtf8) {
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "'" + a temporary.
    std::string text = "'";
    text += shortened(textUtf8);
    text += "' は整数ではありません";
    return text;
}

std::string addNotSaved() {
    return "追加は保存されていません。";
}

std::string changeNotSaved() {
    return "変更は保存されていません。";
}

std::string deleteNotSaved() {
    return "削除は保存されていません。";
}

std::string deleteAllNotSaved() {
    return "全削除は保存されていません。";
}

std::string importNotSaved() {
    return "読み込みは保存されていません。";
}

std::string backupFailed(const std::string& reason) {
    return "バックアップを作成できません（backups: " + reason + "）";
}

std::string folderNotFlushed(const std::string& fileName, const std::string& reason) {
    return "ファイル " + fileName +
           " は書き込みましたが、フォルダーへの記録をディスクに確定できませんでした（" + reason +
           "）。";
}

std::string savedNotDurable() {
    return "変更は保存しましたが、停電などで電源が切れると失われるおそれがあります。";
}

std::string passwordChangedNotDurable() {
    return "マスターパスワードは変更しましたが、停電などで電源が切れると、"
           "変更前のパスワードに戻るおそれがあります。";
}

std::string passwordNotChanged() {
    return "マスターパスワードは変更されていません。";
}

std::string passwordFileNotFollowed() {
    return "data.dat は新しいマスターパスワードで保存しましたが、task.dat に記録できませんでした。"
           "次回も新しいマスターパスワードでログインしてください（そのとき task.dat "
           "も合わせて直します）。";
}

std::string passwordFileNotMatched() {
    return "task.dat のパスワードの記録を、data.dat を開いたパスワードに合わせられませんでした。";
}

std::string folderReadOnlyForThisRun(const std::string& reason) {
    return cannotLockFolder(reason) +
           "\nこのフォルダーのデータは表示できますが、この回の変更は保存されません。";
}

std::string savesStoppedFolderNotLocked() {
    return "フォルダーをロックできなかったため、保存を止めました。";
}

std::string plainEntryFileNotSealed(const std::string& failure) {
    return failure +
           "\n古い形式の data.dat を暗号化して保存できませんでした。データは表示しますが、"
           "この回の変更は保存されません。";
}

std::string savesStoppedPlainEntryFileNotSealed() {
    return "古い形式の data.dat を暗号化して保存できなかったため、保存を止めました。";
}

std::string entryFileUnreadable() {
    return "ファイル data.dat を読み取れません（パスワードが違うか、ファイルが壊れています）。";
}

std::string entryFileForeignForm() {
    return "ファイル data.dat は、このソフトが読める形式ではありません"
           "（シフトJIS のテキストとして保存し直してください）。";
}

std::string savesStoppedEntryFileUnread() {
    return "ファイル data.dat を読み取れなかったため、上書きしないよう保存を止めました。";
}

std::string savesStoppedPasswordFileUnread() {
    return "ファイル task.dat を読めなかったため、data.dat への保存を止めました。";
}

std::string passwordRecordUnreadable() {
    return "ファイル task.dat を読み取れません（パスワードの記録が壊れています）。";
}

std::string keyOutOfMemory() {
    return "パスワードから鍵を作れませんでした（メモリが足りません）。";
}

std::string cryptoUnavailable() {
    return "暗号処理を準備できませんでした（乱数を得られません）。";
}

std::string cp932Unavailable() {
    return "文字コード CP932（シフトJIS）の変換を準備できませんでした。";
}

}  // namespace messages
}  // namespace kagirio::store
