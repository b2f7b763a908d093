#include "store/StoreError.h"

namespace kagirio::store {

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

std::string notAnInteger(const std::string& textUtf8) {
    return "'" + textUtf8 + "' は整数ではありません";
}

std::string entryFileUnreadable() {
    return "ファイル data.dat を読み取れません（パスワードが違うか、ファイルが壊れています）。";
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
