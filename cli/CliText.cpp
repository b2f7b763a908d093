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

namespace {

// A command's usage: how it is typed, and what it does in either language.
struct CommandUsage {
    Arguments::Command command;
    const char* synopsis;
    const char* japanese;
    const char* english;
};

constexpr CommandUsage kCommandUsages[] = {
    {Arguments::Command::Export,
     "  kagirio-cli export [--format csv|xml] [--encoding utf-8|cp932] [--force] FILE\n",
     "すべての項目を CSV（既定は BOM 付き UTF-8）または KeePass XML に書き出します。"
     "既存のファイルは --force のときだけ置き換えます。\n",
     "Writes every entry as CSV (UTF-8 with a BOM unless told otherwise) or KeePass XML; an "
     "existing file is replaced only with --force.\n"},
    {Arguments::Command::Import,
     "  kagirio-cli import [--encoding utf-8|cp932] [--skip-bad] [--allow-loss] FILE\n",
     "CSV または KeePass XML の項目を末尾に追加します。シフトJIS のファイルは --encoding cp932 "
     "を付けます。--skip-bad で保存できない行を除いて、--allow-loss で保存できない欄（メモなど）を"
     "除いて追加します。\n",
     "Appends the entries of a CSV or KeePass XML file; a Shift_JIS file needs --encoding cp932; "
     "--skip-bad brings the rows that can be stored and leaves out the others, --allow-loss "
     "imports without what the store cannot keep (notes and the like).\n"},
    {Arguments::Command::Generate,
     "  kagirio-cli generate [--length N] [--no-digits] [--no-symbols]\n",
     "新しいパスワードを 1 つ表示します（既定は 20 文字。英大文字、英小文字、数字、記号を"
     "各 1 文字以上。--no-digits、--no-symbols でその種類を使いません）。\n",
     "Prints a new password (20 characters unless --length says otherwise, with at least one "
     "capital, small letter, digit and symbol; --no-digits and --no-symbols leave those "
     "out).\n"},
};

std::string folderOption(Language language) {
    return japanese(language)
               ? "共通: --folder DIR（データフォルダー。絶対パスで指定します。既定は "
                 "${XDG_DATA_HOME:-$HOME/.local/share}/kagirio）\n"
               : "All take --folder DIR (the data folder, by its absolute path; by "
                 "default ${XDG_DATA_HOME:-$HOME/.local/share}/kagirio).\n";
}

}  // namespace

std::string usage(Language language, std::optional<Arguments::Command> command) {
    std::string text = japanese(language) ? "使い方:\n" : "Usage:\n";
    std::string described;
    for (const CommandUsage& one : kCommandUsages) {
        if (!command || *command == one.command) {
            text += one.synopsis;
            described += japanese(language) ? one.japanese : one.english;
        }
    }
    if (!command) {
        text += "  kagirio-cli [COMMAND] --help\n  kagirio-cli --version\n";
    }
    return text + folderOption(language) + described;
}

std::string versionLine() {
    return std::string("kagirio-cli ") + KAGIRIO_VERSION;
}

std::string misuseLine(const Misuse& misuse, Language language) {
    using Kind = Misuse::Kind;
    const bool ja = japanese(language);
    const std::string& word = misuse.word;
    const std::string& value = misuse.value;
    std::string line;
    switch (misuse.kind) {
        case Kind::NoCommand:
            line = ja ? "コマンドがありません。" : "No command given.";
            break;
        case Kind::UnknownCommand:
            line = ja ? "コマンド " + word + " はありません。" : "Unknown command: " + word;
            break;
        case Kind::UnknownOption:
            line = ja ? "オプション " + word + " はありません。" : "Unknown option: " + word;
            break;
        case Kind::NoValue:
            line = ja ? word + " には値が要ります。" : word + " needs a value.";
            break;
        case Kind::TakesNoValue:
            line = ja ? word + " は値を取りません。" : word + " takes no value.";
            break;
        case Kind::BadValue:
            line = ja ? word + " に " + value + " は使えません。"
                      : word + " does not take " + value + ".";
            break;
        case Kind::NotForCommand:
            line = ja ? word + " は " + value + " には使えません。"
                      : word + " is not an option of " + value + ".";
            break;
        case Kind::XmlIsUtf8:
            line = ja ? "KeePass XML は常に UTF-8 です（--encoding cp932 は CSV だけに使えます）。"
                      : "KeePass XML is always UTF-8 (--encoding cp932 is for CSV only).";
            break;
        case Kind::FileNeeded:
            line =
                ja ? value + " にはファイル名が 1 つ要ります。" : value + " needs one file name.";
            break;
        case Kind::ExtraWord:
            line = ja ? "余分な引数 " + word + " があります。" : "Unexpected argument: " + word;
            break;
    }
    return "kagirio-cli: " + line;
}

std::string lossRefused(Language language) {
    return japanese(language) ? "何も読み込みませんでした。これらを除いて読み込むには "
                                "--allow-loss を付けてください。"
                              : "Nothing was imported; to import without them, add --allow-loss.";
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

std::string folderRefused(store::FolderProblem problem, const std::string& folder,
                          Language language) {
    const bool ja = japanese(language);
    switch (problem) {
        case store::FolderProblem::Relative:
            return ja ? "--folder にはフォルダーを絶対パスで指定してください: " + folder
                      : "--folder needs the folder's absolute path: " + folder;
        case store::FolderProblem::Missing:
            return ja ? "データフォルダー " + folder + " がありません。"
                      : "There is no data folder " + folder + ".";
        case store::FolderProblem::NotAFolder:
            return ja ? "データフォルダー " + folder + " はフォルダーではありません。"
                      : "The data folder " + folder + " is not a folder.";
        case store::FolderProblem::None:
        case store::FolderProblem::Unreadable:
            break;
    }
    return ja ? "データフォルダー " + folder + " を開けません。"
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
