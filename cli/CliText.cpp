#include "cli/CliText.h"

#include <optional>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "store/StoreError.h"

namespace kagirio::cli {

namespace {

bool japanese(Language language) {
    return language == Language::Japanese;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// One line the store may say, with "%s" where a name or a reason stands, and its English.
struct LineTranslation {
    std::string japanese;
    std::string english;
};

// The store's failures that the companion can meet, whole, as the store words them; a text of
// several lines becomes a translation per line.
std::vector<LineTranslation> makeTable() {
    namespace m = store::messages;
    const std::pair<std::string, std::string> texts[] = {
        {m::cannotOpen("%s"), "Cannot open the file %s."},
        {m::cannotCreate("%s"), "Cannot create the file %s."},
        {m::writeFailed(), "Error writing the file."},
        {m::folderReadOnlyForThisRun("%s"),
         "Cannot lock the folder (kagirio.lock: %s).\n"
         "The data in this folder can be read, but no change is saved this time."},
        {m::entryFileUnreadable(),
         "Cannot read the file data.dat (the password is wrong, or the file is damaged)."},
        {m::entryFileForeignForm(),
         "The file data.dat is not in a form this program reads (save it again as Shift_JIS "
         "text)."},
        {m::savesStoppedEntryFileUnread(),
         "Saving stopped, since the file data.dat could not be read and must not be replaced."},
        {m::savesStoppedFolderNotLocked(), "Saving stopped, since the folder could not be locked."},
        {m::plainEntryFileNotSealed("%s"),
         "%s\nThe data.dat of an older version could not be saved encrypted. Its data is shown, "
         "but no change is saved this time."},
        {m::savesStoppedPlainEntryFileNotSealed(),
         "Saving stopped, since the data.dat of an older version could not be saved encrypted."},
        {m::savesStoppedPasswordFileUnread(),
         "Saving to data.dat stopped, since the file task.dat could not be read."},
        {m::passwordRecordUnreadable(),
         "Cannot read the file task.dat (the password record is damaged)."},
        {m::keyOutOfMemory(), "Could not make the key from the password (not enough memory)."},
        {m::cryptoUnavailable(), "Could not prepare encryption (no random numbers)."},
        {m::cp932Unavailable(), "Could not prepare the conversion of CP932 (Shift_JIS)."},
        {m::importNotSaved(), "The import is not saved."},
        {m::backupFailed("%s"), "Cannot make a backup (backups: %s)."},
        {m::notAFolder(), "it is not a folder"},
        {m::errorNumber("%s"), "error %s"},
        {m::noPermission(), "no permission"},
        {m::folderNotFlushed("%s", "%s"),
         "The file %s is written, but its folder could not be made sure on the disk (%s)."},
        {m::savedNotDurable(), "The change is saved, but may be lost if the power fails."},
        {m::readOnlyFileSystem(), "it is on a read-only file system"},
        {m::diskFull(), "no space is left on the disk"},
        {m::diskQuotaReached(), "the disk quota is reached"},
        {m::lockFileIsFolder(), "it is a folder"},
        {m::lockFileIsLink(), "it is a symbolic link"},
        {m::folderNotWritable(), "no permission to write in the folder"},
        {m::lockFileOfAnotherUser(), "it belongs to another user, with no permission to open it"},
        {m::lockFileNotOpenable(), "no permission to open it"},
        {m::noLocksOnFileSystem(), "this file system does not support locks"},
        {m::passwordFileNotMatched(),
         "The password record in task.dat could not be made to match the password that opened "
         "data.dat."},
    };
    std::vector<LineTranslation> table;
    for (const auto& [ja, en] : texts) {
        const std::vector<std::string> jaLines = linesOf(ja);
        const std::vector<std::string> enLines = linesOf(en);
        for (std::size_t i = 0; i < jaLines.size() && i < enLines.size(); ++i) {
            if (jaLines[i] != "%s") {
                table.push_back({jaLines[i], enLines[i]});
            }
        }
    }
    return table;
}

// The pieces of a known line around its holes ("%s").
std::vector<std::string_view> piecesOf(std::string_view known) {
    std::vector<std::string_view> pieces;
    for (std::size_t hole; (hole = known.find("%s")) != std::string_view::npos;) {
        pieces.push_back(known.substr(0, hole));
        known.remove_prefix(hole + 2);
    }
    pieces.push_back(known);
    return pieces;
}

// What fills each hole of a known line in this line; nullopt when the line is not of that form.
std::optional<std::vector<std::string>> fillsOf(std::string_view line, std::string_view known) {
    const std::vector<std::string_view> pieces = piecesOf(known);
    if (pieces.size() == 1) {
        return line == known ? std::optional<std::vector<std::string>>(std::in_place)
                             : std::nullopt;
    }
    if (!line.starts_with(pieces.front())) {
        return std::nullopt;
    }
    std::vector<std::string> fills;
    std::size_t at = pieces.front().size();
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const bool last = i + 1 == pieces.size();
        if (last && (line.size() < at + pieces[i].size() || !line.ends_with(pieces[i]))) {
            return std::nullopt;
        }
        const std::size_t end = last ? line.size() - pieces[i].size() : line.find(pieces[i], at);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        fills.emplace_back(line.substr(at, end - at));
        at = end + pieces[i].size();
    }
    return fills;
}

// The English of one line, when the table knows it.
std::string translated(const std::string& line) {
    static const std::vector<LineTranslation> kTable = makeTable();
    for (const LineTranslation& known : kTable) {
        const std::optional<std::vector<std::string>> fills = fillsOf(line, known.japanese);
        if (!fills) {
            continue;
        }
        // What fills a hole (a reason, say) may be one of the store's texts too.
        std::string english = known.english;
        std::size_t from = 0;
        for (const std::string& fill : *fills) {
            const std::string filled = translated(fill);
            from = english.find("%s", from);
            english.replace(from, 2, filled);
            from += filled.size();
        }
        return english;
    }
    return line;
}

}  // namespace

std::string usage(Language language) {
    if (japanese(language)) {
        return "使い方:\n"
               "  kagirio-cli export [--format csv|xml] [--encoding utf-8|cp932] [--force] FILE\n"
               "  kagirio-cli import [--skip-bad] FILE\n"
               "  kagirio-cli generate\n"
               "共通: --folder DIR（データフォルダー。既定は "
               "${XDG_DATA_HOME:-$HOME/.local/share}/kagirio）\n"
               "export はすべての項目を CSV（既定は BOM 付き UTF-8）または KeePass XML "
               "に書き出し、import は CSV または KeePass XML の項目を末尾に追加します。"
               "generate は新しいパスワードを 1 つ表示します。\n";
    }
    return "Usage:\n"
           "  kagirio-cli export [--format csv|xml] [--encoding utf-8|cp932] [--force] FILE\n"
           "  kagirio-cli import [--skip-bad] FILE\n"
           "  kagirio-cli generate\n"
           "Both take --folder DIR (the data folder; by default "
           "${XDG_DATA_HOME:-$HOME/.local/share}/kagirio).\n"
           "export writes every entry as CSV (UTF-8 with a BOM unless told otherwise) or KeePass "
           "XML; import appends the entries of a CSV or KeePass XML file; generate prints a new "
           "password.\n";
}

std::string passwordPrompt(Language language) {
    return japanese(language) ? "マスターパスワード: " : "Master password: ";
}

std::string passwordNotRead(Language language) {
    return japanese(language) ? "マスターパスワードを読み取れませんでした。"
                              : "Could not read the master password.";
}

std::string passwordLineTooLong(std::size_t mostBytes, Language language) {
    const std::string most = std::to_string(mostBytes);
    return japanese(language)
               ? "マスターパスワードの行が長すぎます（" + most + " バイトまで）。"
               : "The master password's line is too long (at most " + most + " bytes).";
}

std::string wrongPassword(Language language) {
    return japanese(language) ? "マスターパスワードが違います。" : "The master password is wrong.";
}

std::string folderMissing(const std::string& folder, Language language) {
    return japanese(language) ? "データフォルダー " + folder + " を開けません。"
                              : "Cannot open the data folder " + folder + ".";
}

std::string folderInUse(const std::string& folder, Language language) {
    return japanese(language)
               ? "カギリオがデータフォルダー " + folder +
                     " を開いています。カギリオを終了してから、もう一度実行してください。"
               : "カギリオ has the data folder " + folder + " open; quit it and try again.";
}

std::string outputFailed(Language language) {
    return japanese(language) ? "標準出力に書き込めませんでした。"
                              : "Could not write to standard output.";
}

std::string firstStartPending(Language language) {
    return japanese(language) ? "マスターパスワードがまだ決まっていません。先にカギリオを一度"
                                "起動してください。"
                              : "No master password has been chosen yet; start カギリオ once "
                                "first.";
}

std::string storeFailure(const std::string& japaneseText, Language language) {
    if (japanese(language)) {
        return japaneseText;
    }
    std::string english;
    for (const std::string& line : linesOf(japaneseText)) {
        if (!english.empty()) {
            english += '\n';
        }
        english += translated(line);
    }
    return english;
}

}  // namespace kagirio::cli
