#include "cli/CliText.h"

#include <optional>

#include "store/Cp932.h"

namespace kagirio::cli {

namespace {

bool japanese(Language language) {
    return language == Language::Japanese;
}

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
    {Arguments::Command::Merge, "  kagirio-cli merge BASE OURS THEIRS\n",
     "data.dat のコピー THEIRS を OURS にマージし、OURS のマスターパスワードで暗号化して OURS "
     "に書き込みます。git のマージドライバー（%O %A %B）として使えます。パスワードは両方に"
     "試し、THEIRS が開けないときだけ THEIRS のパスワードを聞きます。BASE は読みません"
     "（3 方向マージで BASE から分かることは、各項目の履歴にあります）。\n",
     "Merges the copy of data.dat THEIRS into OURS and writes the result over OURS, sealed "
     "under OURS's master password; works as a git merge driver (%O %A %B). The password is "
     "tried on both; only when THEIRS does not open with it is THEIRS's own asked for. BASE is "
     "not read: what a three-way merge would take from it, the entries' own histories "
     "hold.\n"},
    {Arguments::Command::SecretService, "  kagirio-cli secret-service on|off|status\n",
     "デスクトップのパスワード保管（org.freedesktop.secrets）をカギリオが提供するかどうかを"
     "切り替えます。on はセッションバスの起動ファイルに kagirio とデータフォルダーを書き、"
     "パスワード保管を求めるプログラムがカギリオを起動するようにします。off はそのファイルを"
     "消します。status は今どちらかと、いまセッションバスでその名前を持つプログラムを表示"
     "します。ほかのプログラムの起動ファイルは置き換えも削除もしません。\n",
     "Turns on or off カギリオ providing the desktop's secret store (org.freedesktop.secrets): "
     "on writes the session bus's activation file naming kagirio and the data folder, so a "
     "program that asks for the store starts カギリオ; off removes that file; status says which "
     "it is, and which program owns the name on the session bus now. Another program's "
     "activation file is neither replaced nor removed.\n"},
};

std::string folderOption(Language language) {
    return japanese(language)
               ? "merge 以外に共通: --folder DIR（データフォルダー。絶対パスで指定します。既定は "
                 "${XDG_DATA_HOME:-$HOME/.local/share}/kagirio）\n"
               : "All but merge take --folder DIR (the data folder, by its absolute path; by "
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
    // A merge names its files and works in no data folder.
    const bool folderTaken = command != Arguments::Command::Merge;
    return text + (folderTaken ? folderOption(language) : "") + described;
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
        case Kind::MergeFilesNeeded:
            line = ja ? "merge にはファイル名が 3 つ要ります（BASE OURS THEIRS）。"
                      : "merge needs three file names: BASE OURS THEIRS.";
            break;
        case Kind::ServiceActionNeeded:
            line = word.empty()
                       ? (ja ? "secret-service には on、off、status のどれかが要ります。"
                             : "secret-service needs on, off or status.")
                       : (ja ? "secret-service に " + word +
                                   " は使えません（on、off、status のどれかです）。"
                             : "secret-service takes on, off or status, not " + word + ".");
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

std::string theirsSealedApart(const std::string& theirs, Language language) {
    return japanese(language) ? theirs +
                                    " はこのマスターパスワードでは開けません（別のマスター"
                                    "パスワードで暗号化されています）。"
                              : theirs +
                                    " does not open with this master password; it was sealed "
                                    "under another one.";
}

std::string passwordPromptFor(const std::string& file, Language language) {
    return japanese(language) ? file + " のマスターパスワード: "
                              : "Master password of " + file + ": ";
}

std::string wrongPasswordFor(const std::string& file, Language language) {
    return japanese(language) ? file + " のマスターパスワードが違います。"
                              : "The master password of " + file + " is wrong.";
}

std::string notABook(const std::string& file, Language language) {
    return japanese(language) ? file + " はカギリオの data.dat ではないか、壊れています。"
                              : file + " is not a data.dat of カギリオ, or it is damaged.";
}

std::string neitherSealed(Language language) {
    return japanese(language)
               ? "どちらのファイルも以前の版の暗号化されていない形式なので、マージした結果を暗号化"
                 "できません。一度カギリオで開いて暗号化してから、もう一度マージしてください。"
               : "Neither file is sealed (both are plain files of an earlier version), so there "
                 "is no master password to seal the merge under; open the book in カギリオ once, "
                 "which seals it, and merge again.";
}

std::string mergeSummary(const store::MergeReport& report, Language language) {
    const std::string added = std::to_string(report.added);
    const std::string changed = std::to_string(report.changed);
    const std::string deleted = std::to_string(report.deleted);
    return japanese(language)
               ? "マージしました（追加 " + added + " 件、変更 " + changed + " 件、削除 " + deleted +
                     " 件）。"
               : "Merged: " + added + " added, " + changed + " changed, " + deleted + " deleted.";
}

std::string sharedTitlesSummary(Language language) {
    return japanese(language) ? "次のタイトルの項目が複数あります（どれも残しています）:"
                              : "Each of these titles is now held by more than one entry (all "
                                "are kept):";
}

std::string sharedTitleLine(std::string_view title, Language language) {
    const std::string shown = store::cp932::decode(title);
    return japanese(language) ? "  「" + shown + "」" : "  \"" + shown + "\"";
}

std::string serviceTurnedOn(const std::string& folder, const std::string& file, Language language) {
    return japanese(language)
               ? "カギリオがデスクトップのパスワード保管を提供します（データフォルダー " + folder +
                     "）。これを求めるプログラムは、カギリオが動いていなければ起動します。"
                     "起動ファイル: " +
                     file
               : "カギリオ now provides the desktop's secret store for the data folder " + folder +
                     ": a program that asks for it starts カギリオ when it is not running "
                     "(activation file " +
                     file + ").";
}

std::string serviceOwnedNow(const std::string& program, Language language) {
    return japanese(language)
               ? "いまは「" + program +
                     "」がセッションバスでパスワード保管を提供しています。カギリオが提供するのは、"
                     "ほかのプログラムが提供していないときだけです。"
               : program +
                     " provides the secret store on the session bus now; カギリオ provides it only "
                     "while no other program does.";
}

std::string serviceAnotherProgramsFile(const std::string& file, const std::string& program,
                                       Language language) {
    const bool known = !program.empty();
    return japanese(language)
               ? file + " はほかのプログラム" + (known ? "（" + program + "）" : "") +
                     "の起動ファイルなので、そのままにしました。カギリオに提供させるには、先に"
                     "そのファイルを取り除いてください。"
               : file + " is the activation file of another program" +
                     (known ? " (" + program + ")" : "") +
                     "; it was left as it is. For カギリオ to provide the secret store, remove "
                     "that file first.";
}

std::string serviceLeftToAnotherProgram(const std::string& file, const std::string& program,
                                        Language language) {
    const bool known = !program.empty();
    return japanese(language)
               ? "カギリオはデスクトップのパスワード保管を提供していません。" + file +
                     " はほかのプログラム" + (known ? "（" + program + "）" : "") +
                     "の起動ファイルなので、そのままにしました。"
               : "カギリオ does not provide the desktop's secret store; " + file +
                     " is the activation file of another program" +
                     (known ? " (" + program + ")" : "") + ", left as it is.";
}

std::string servicePathRefused(const std::string& path, Language language) {
    return japanese(language)
               ? path +
                     " には起動ファイルに書けない文字（改行、タブ、バックスラッシュ、UTF-8 でない"
                     "バイト）が含まれています。"
               : path +
                     " holds what the activation file cannot carry (a line break, a tab, a "
                     "backslash, or bytes that are not UTF-8).";
}

std::string launcherMissing(const std::string& launcher, Language language) {
    return japanese(language)
               ? "kagirio-cli と同じフォルダーに " + launcher +
                     " がありません。カギリオと一緒にインストールされた kagirio-cli を使って"
                     "ください。"
               : "There is no " + launcher +
                     " beside kagirio-cli; use the kagirio-cli installed with カギリオ.";
}

std::string serviceTurnedOff(const std::string& folder, Language language) {
    const bool known = !folder.empty();
    return japanese(language)
               ? "カギリオはデスクトップのパスワード保管を提供しなくなりました" +
                     (known ? "（データフォルダー " + folder + "）" : std::string()) +
                     "。いま動いているカギリオは、終了するまで提供を続けます。"
               : "カギリオ no longer provides the desktop's secret store" +
                     (known ? " (it did for the data folder " + folder + ")" : std::string()) +
                     "; a カギリオ running now goes on providing it until it ends.";
}

std::string serviceWasOff(Language language) {
    return japanese(language)
               ? "カギリオはデスクトップのパスワード保管を提供していませんでした。"
               : "カギリオ did not provide the desktop's secret store; nothing was changed.";
}

std::string serviceStatusOn(const std::string& folder, const std::string& file, Language language) {
    return japanese(language)
               ? "on: カギリオがデスクトップのパスワード保管を提供します（データフォルダー " +
                     folder + "、起動ファイル " + file + "）。"
               : "on: カギリオ provides the desktop's secret store for the data folder " + folder +
                     " (activation file " + file + ").";
}

std::string serviceStatusOff(Language language) {
    return japanese(language) ? "off: カギリオはデスクトップのパスワード保管を提供しません。"
                              : "off: カギリオ does not provide the desktop's secret store.";
}

std::string serviceStatusOthers(const std::string& file, const std::string& program,
                                Language language) {
    const bool known = !program.empty();
    return japanese(language) ? "off: " + file + " はほかのプログラム" +
                                    (known ? "（" + program + "）" : "") + "の起動ファイルです。"
                              : "off: " + file + " is the activation file of another program" +
                                    (known ? " (" + program + ")" : "") + ".";
}

std::string serviceStatusChangedByHand(const std::string& file, Language language) {
    return japanese(language)
               ? "off: 起動ファイル " + file +
                     " は手で書き換えられていて、データフォルダーを指していません。"
                     "\"kagirio-cli secret-service on\" で書き直すか、off で消してください。"
               : "off: the activation file " + file +
                     " was changed by hand and names no data folder; \"kagirio-cli secret-service "
                     "on\" writes it anew, off removes it.";
}

std::string serviceBusOwner(const std::string& program, unsigned pid, Language language) {
    const std::string who = program.empty() ? std::string("?") : program;
    return japanese(language)
               ? "セッションバス: いまは「" + who + "」（pid " + std::to_string(pid) +
                     "）が org.freedesktop.secrets を持っています。"
               : "Session bus: " + who + " (pid " + std::to_string(pid) +
                     ") owns org.freedesktop.secrets now.";
}

std::string serviceBusFree(Language language) {
    return japanese(language)
               ? "セッションバス: いまは org.freedesktop.secrets を持つプログラムはありません。"
               : "Session bus: no program owns org.freedesktop.secrets now.";
}

}  // namespace kagirio::cli
