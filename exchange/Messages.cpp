#include "exchange/Messages.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "exchange/Import.h"
#include "store/Cp932.h"

namespace kagirio::exchange {

namespace {

bool japanese(Language language) {
    return language == Language::Japanese;
}

std::string fieldName(store::EntryField field, Language language) {
    static constexpr const char* kJapanese[] = {"タイトル", "URL", "ログイン", "パスワード"};
    static constexpr const char* kEnglish[] = {"title", "URL", "login", "password"};
    const auto index = static_cast<std::size_t>(field);
    return japanese(language) ? kJapanese[index] : kEnglish[index];
}

// The column names the header may use for a field, as the message suggests them.
std::string columnNames(store::EntryField field, Language language) {
    static constexpr const char* kNames[] = {"Title", "URL", "Username", "Password"};
    static constexpr const char* kOtherNames[] = {"name", "login_uri", "login_username",
                                                  "login_password"};
    const auto index = static_cast<std::size_t>(field);
    return std::string(kNames[index]) + (japanese(language) ? " または " : " or ") +
           kOtherNames[index];
}

// A character with its code point, since a look-alike differs from it only there:
// "「〜」(U+301C)".
std::string shown(char32_t c, Language language) {
    char code[16];
    std::snprintf(code, sizeof code, "(U+%04X)", static_cast<unsigned>(c));
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal + a temporary.
    const bool inJapanese = japanese(language);
    std::string text = inJapanese ? "「" : "\"";
    text += store::cp932::utf8Of(c);
    text += inJapanese ? "」" : "\" ";
    text += code;
    return text;
}

std::string place(const Fault& fault, Language language, bool withTitle = false) {
    const std::string n = std::to_string(fault.row);
    if (fault.row == 0) {
        return "";
    }
    const bool titled = withTitle && !fault.title.empty();
    if (japanese(language)) {
        return n + (fault.counted == Counted::Row ? " 行目" : " 件目") +
               (titled ? "「" + fault.title + "」" : "") + ": ";
    }
    return (fault.counted == Counted::Row ? "Row " : "Entry ") + n +
           (titled ? " \"" + fault.title + "\"" : "") + ": ";
}

// Where a file stops being UTF-8: "12 行目、バイト位置 345".
std::string byteAt(const Fault& f, Language language) {
    const std::string line = std::to_string(f.row);
    const std::string offset = std::to_string(f.offset);
    return japanese(language) ? line + " 行目、バイト位置 " + offset
                              : "line " + line + ", byte offset " + offset;
}

// A character the store cannot keep. The password's own characters are not shown: the
// message may stay on a screen or in a terminal's scrollback.
std::string notCp932(const Fault& f, Language language) {
    const std::string field = fieldName(f.field, language);
    const bool secret = f.field == store::EntryField::Password;
    if (japanese(language)) {
        const std::string what =
            secret ? field + "に、" : field + "の" + shown(f.character, language) + "は";
        const std::string fix =
            f.lookalike == 0 || secret
                ? "別の文字に置き換えてください。"
                : "代わりに" + shown(f.lookalike, language) + "を使ってください。";
        return what +
               (secret ? "シフトJISで保存できない文字があります。"
                       : "シフトJISで保存できません。") +
               fix;
    }
    const std::string what = secret ? "the password holds a character that"
                                    : "the " + field + "'s " + shown(f.character, language);
    const std::string fix = f.lookalike == 0 || secret
                                ? "replace it with another character."
                                : "use " + shown(f.lookalike, language) + " instead.";
    return what + " cannot be stored in Shift_JIS; " + fix;
}

// What is wrong with one row or entry, after its place ("3 行目: ").
std::string rowSentence(const Fault& f, Language language) {
    const std::string field = fieldName(f.field, language);
    const bool ja = japanese(language);
    switch (f.problem) {
        case Problem::FieldCount:
            return ja ? "列の数が見出しの行と合いません。"
                      : "the number of fields differs from the header's.";
        case Problem::NoTitle:
            return ja ? "タイトルがありません。" : "no title.";
        case Problem::NoPassword:
            return ja ? "パスワードがありません。" : "no password.";
        case Problem::LineBreak:
            return ja ? field + "に改行が含まれています。1 行にしてください。"
                      : "the " + field + " holds a line break; make it one line.";
        case Problem::Nul:
            return ja ? field + "に NUL 文字 (U+0000) が含まれています。取り除いてください。"
                      : "the " + field + " holds a NUL character (U+0000); remove it.";
        case Problem::TooLong: {
            const std::string most = std::to_string(store::maxBytes(f.field));
            return ja ? field + "が長すぎます（" + most + " バイトまで）。"
                      : "the " + field + " is too long (at most " + most + " bytes).";
        }
        case Problem::NotCp932: {
            std::string sentences = notCp932(f, language);
            for (const Unstorable& other : f.others) {
                Fault each = f;
                each.field = other.field;
                each.character = other.character;
                each.lookalike = other.lookalike;
                sentences += (ja ? "" : " Also ") + notCp932(each, language);
            }
            return sentences;
        }
        case Problem::BrokenQuotes:
            return ja ? "引用符 (\") の対応が正しくありません。"
                      : "the quotes (\") do not pair up.";
        case Problem::ProtectedValue:
            return ja ? "暗号化された値は読み取れません。暗号化されていない XML "
                        "の書き出しをお使いください。"
                      : "an encrypted value cannot be read; use an unencrypted XML export.";
        case Problem::NotUnicode:
            return ja ? "「" + f.text +
                            "」に文字として読めないバイトがあるため、UTF-8 では書き出せません。"
                            "CSV をシフトJIS で書き出してください。"
                      : "\"" + f.text +
                            "\" holds bytes that are not text and cannot be written as UTF-8; "
                            "export CSV in Shift_JIS.";
        case Problem::NotXmlText:
            return ja ? "「" + f.text +
                            "」に XML では書けない制御文字があるため、KeePass XML では書き出せま"
                            "せん。CSV で書き出してください。"
                      : "\"" + f.text +
                            "\" holds a control character XML cannot carry; export it as CSV.";
        default:
            return "";
    }
}

// What is wrong with a whole file; nullopt for the problems of a row.
std::optional<std::string> fileSentence(const Fault& f, Language language) {
    const std::string field = fieldName(f.field, language);
    const bool ja = japanese(language);
    switch (f.problem) {
        case Problem::CannotRead:
            return ja ? "ファイル " + f.text + " を読み込めません。"
                      : "Cannot read the file " + f.text + ".";
        case Problem::NotRegularFile:
            return ja ? "ファイル " + f.text +
                            " は通常のファイルではない（パイプ、デバイス、フォルダーなど）ため、"
                            "読み込めません。"
                      : "The file " + f.text +
                            " is not a regular file (a pipe, a device, a folder) and cannot be "
                            "read.";
        case Problem::NotUtf8:
            return ja ? "UTF-8 のはずのファイルの " + byteAt(f, language) +
                            " に、UTF-8 "
                            "として正しくないバイトがあります。何も読み込みませんでした。"
                      : "The file should be UTF-8 but is not at " + byteAt(f, language) +
                            "; nothing was imported.";
        case Problem::NotSaidCp932:
            return ja ? "ファイルは UTF-8 ではありません（" + byteAt(f, language) +
                            "）。シフトJIS のファイルなら --encoding cp932 を付けて読み込んでく"
                            "ださい。"
                      : "The file is not UTF-8 (" + byteAt(f, language) +
                            "). If it is Shift_JIS, import it with --encoding cp932.";
        case Problem::TooLarge: {
            const std::string most = std::to_string(kMaxImportBytes / (1024 * 1024));
            return ja ? "ファイル " + f.text + " は大きすぎます（読み込めるのは " + most +
                            " MiB までです）。"
                      : "The file " + f.text + " is too large (at most " + most +
                            " MiB can be imported).";
        }
        case Problem::NotText:
            return ja ? "ファイルの文字コードが UTF-8、UTF-16、シフトJIS のいずれでもありません。"
                      : "The file is not text in UTF-8, UTF-16 or Shift_JIS.";
        case Problem::NoHeader:
            return ja ? "CSV ファイルに見出しの行がありません。"
                      : "The CSV file has no header row.";
        case Problem::MissingColumn:
            return ja ? "見出しの行に" + field + "の列（" + columnNames(f.field, language) +
                            "）がありません。"
                      : "The header row has no " + field + " column (" +
                            columnNames(f.field, language) + ").";
        case Problem::DuplicateColumn:
            return ja ? "見出しの行に" + field + "の列が 2 つあります（" + f.text + "）。"
                      : "The header row has two " + field + " columns (" + f.text + ").";
        case Problem::BrokenXml:
            return ja ? "XML の " + std::to_string(f.row) + " 行目が正しくありません。"
                      : "The XML is broken at line " + std::to_string(f.row) + ".";
        case Problem::NotKeePassXml:
            return ja ? "KeePass 2 の XML ファイルではありません。"
                      : "This is not a KeePass 2 XML file.";
        case Problem::FileExists:
            return ja ? "ファイル " + f.text + " は既にあります。"
                      : "The file " + f.text + " already exists.";
        case Problem::NotAFile:
            return ja ? "書き出し先 " + f.text +
                            " は通常のファイルではありません（パイプ、デバイス、ソケット、"
                            "フォルダーには書き出せません）。"
                      : "Cannot export to " + f.text +
                            ": it is not a regular file (not to a pipe, a device, a socket or a "
                            "folder).";
        case Problem::DataFolderFile:
            return ja ? "書き出し先 " + f.text +
                            " はデータフォルダーのファイルです。別の場所を選んでください。"
                      : "Cannot export to " + f.text +
                            ": it is a file of the data folder; choose another place.";
        default:
            return std::nullopt;
    }
}

}  // namespace

Language languageOf(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang}) {
        if (value != nullptr && *value != '\0') {
            return std::string_view(value).starts_with("ja") ? Language::Japanese
                                                             : Language::English;
        }
    }
    return Language::English;
}

Language languageFromEnvironment() {
    return languageOf(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

std::string describe(const Fault& fault, Language language) {
    if (auto sentence = fileSentence(fault, language)) {
        return *sentence;
    }
    return place(fault, language) + rowSentence(fault, language);
}

std::string describeWithTitle(const Fault& fault, Language language) {
    if (auto sentence = fileSentence(fault, language)) {
        return *sentence;
    }
    return place(fault, language, true) + rowSentence(fault, language);
}

std::string importSummary(std::size_t imported, std::size_t sameTitles, Language language) {
    const std::string n = std::to_string(imported);
    const std::string same = std::to_string(sameTitles);
    if (japanese(language)) {
        return n + " 件を読み込みました（同じタイトル " + same + " 件）";
    }
    return "Imported " + n + (imported == 1 ? " entry" : " entries") + " (" + same +
           " with a title already there)";
}

std::string renamedSummary(std::size_t renamed, Language language) {
    const std::string n = std::to_string(renamed);
    return japanese(language)
               ? "次の " + n +
                     " 件は、同じタイトルがすでにあるため、タイトルを変えて読み込みました。"
               : "Renamed " + n + (renamed == 1 ? " entry" : " entries") +
                     " whose title was there already:";
}

std::string renamedLine(const Renamed& renamed, Language language) {
    const std::string from = store::cp932::decode(renamed.from);
    const std::string to = store::cp932::decode(renamed.to);
    return japanese(language) ? "「" + from + "」→「" + to + "」"
                              : "\"" + from + "\" -> \"" + to + "\"";
}

std::string lossSummary(Language language) {
    return japanese(language)
               ? "カギリオはタイトル、URL、ログイン、パスワードだけを保存します。次のものは読み込"
                 "まれません。"
               : "カギリオ keeps only the title, URL, login and password; this is not imported:";
}

std::string lossLine(const Loss& loss, Language language) {
    const bool ja = japanese(language);
    static constexpr const char* kJapanese[] = {"メモ",
                                                "ワンタイムパスワード（TOTP）",
                                                "追加の属性",
                                                "添付ファイル",
                                                "以前の版（履歴）",
                                                "タグ",
                                                "グループ（すべて一つの一覧になります）"};
    static constexpr const char* kEnglish[] = {"notes",
                                               "one-time passwords (TOTP)",
                                               "custom fields",
                                               "attachments",
                                               "history (older versions)",
                                               "tags",
                                               "groups (all entries go into one list)"};
    const auto index = static_cast<std::size_t>(loss.what);
    const std::string n = std::to_string(loss.entries);
    if (loss.what == Lost::Column) {
        return ja ? "列「" + loss.column + "」: " + n + " 件"
                  : "column \"" + loss.column + "\": " + n + (loss.entries == 1 ? " row" : " rows");
    }
    return ja ? std::string(kJapanese[index]) + ": " + n + " 件"
              : std::string(kEnglish[index]) + ": " + n +
                    (loss.entries == 1 ? " entry" : " entries");
}

std::string exportSummary(std::size_t exported, Language language) {
    const std::string n = std::to_string(exported);
    if (japanese(language)) {
        return n + " 件を書き出しました。";
    }
    return "Exported " + n + (exported == 1 ? " entry." : " entries.");
}

std::string skippedSummary(std::size_t skipped, Language language) {
    const std::string n = std::to_string(skipped);
    return japanese(language) ? "次の " + n + " 件は読み込みませんでした。"
                              : "Left out " + n + (skipped == 1 ? " row:" : " rows:");
}

std::string nothingImported(Language language) {
    return japanese(language) ? "読み込めない行があるため、何も読み込みませんでした。"
                              : "Nothing was imported, since some rows cannot be.";
}

std::string exportWarning(Language language) {
    return japanese(language) ? kExportWarning
                              : "The exported file is not encrypted: the passwords in it can "
                                "be read as they are. Handle it with care and delete it when "
                                "you are done.";
}

}  // namespace kagirio::exchange
