#include "startup/CommandLine.h"

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "store/FolderCheck.h"
#include "windows/ProgramInfo.h"

namespace kagirio::startup {

namespace {

constexpr std::string_view kHelp =
    "使い方: kagirio [--folder フォルダー] | --help | --version\n"
    "\n"
    "パスワード管理ソフト「カギリオ」のウィンドウを開きます。データはデータフォルダーの\n"
    "\"data.dat\"（暗号化されたエントリー）、\"task.dat\"（マスターパスワードの照合用データ）、\n"
    "\"setting.ini\"（設定）に保存されます。データフォルダーは --folder で指定した\n"
    "フォルダー（絶対パスで指定します）で、指定しないときは現在のフォルダーです。\n"
    "インストールされた kagirio コマンドは、--folder を付けずに起動すると\n"
    "${XDG_DATA_HOME:-~/.local/share}/kagirio をデータフォルダーにします。\n"
    "\n"
    "  --folder フォルダー  データフォルダーを指定します。\n"
    "  --help               この説明を表示して終了します。\n"
    "  --version            バージョンを表示して終了します。\n"
    "\n"
    "詳しくは man kagirio をご覧ください。\n";

constexpr std::string_view kFolderOption = "--folder";

int refuseArgument(std::FILE* err, const char* argument) {
    std::fprintf(err,
                 "kagirio: 使えない引数です: %s（使えるのは --help か --version のどちらか一つ、"
                 "または --folder フォルダー だけです）\n",
                 argument);
    return 2;
}

// One line on what is wrong with the named folder; nullopt when it serves.
std::optional<int> refuseFolder(std::FILE* err, const std::string& folder) {
    const char* const name = folder.c_str();
    switch (store::checkDataFolder(folder)) {
        case store::FolderProblem::None:
            return std::nullopt;
        case store::FolderProblem::Relative:
            std::fprintf(err, "kagirio: --folder にはフォルダーを絶対パスで指定してください: %s\n",
                         name);
            break;
        case store::FolderProblem::Missing:
            std::fprintf(err, "kagirio: データフォルダー %s がありません\n", name);
            break;
        case store::FolderProblem::NotAFolder:
            std::fprintf(err, "kagirio: データフォルダー %s はフォルダーではありません\n", name);
            break;
        case store::FolderProblem::Unreadable:
            std::fprintf(err, "kagirio: データフォルダー %s を読み取れません\n", name);
            break;
    }
    return 2;
}

// The folder a lone "--folder DIR" or "--folder=DIR" names; nullopt for any other command line.
std::optional<std::string> folderArgument(int argc, const char* const argv[]) {
    const std::string_view first = argv[1];
    if (argc == 3 && first == kFolderOption) {
        return std::string(argv[2]);
    }
    if (argc == 2 && first.starts_with(std::string(kFolderOption) + "=")) {
        return std::string(first.substr(kFolderOption.size() + 1));
    }
    return std::nullopt;
}

}  // namespace

std::variant<int, std::filesystem::path> answerCommandLine(int argc, const char* const argv[],
                                                           std::FILE* out, std::FILE* err) {
    if (argc <= 1) {
        std::error_code failed;
        std::filesystem::path here = std::filesystem::current_path(failed);
        if (failed) {  // the folder it was started in is gone
            std::fprintf(err, "kagirio: 現在のフォルダーを開けません\n");
            return 2;
        }
        return here;
    }
    const std::string_view first = argv[1];
    if (argc == 2 && first == "--help") {
        std::fwrite(kHelp.data(), 1, kHelp.size(), out);
        return 0;
    }
    if (argc == 2 && first == "--version") {
        std::fprintf(out, "カギリオ %s\n", windows::kVersion.toStdString().c_str());
        return 0;
    }
    if (const std::optional<std::string> folder = folderArgument(argc, argv)) {
        if (const std::optional<int> refused = refuseFolder(err, *folder)) {
            return *refused;
        }
        return std::filesystem::path(*folder);
    }
    if (argc == 2 && first == kFolderOption) {
        std::fprintf(err, "kagirio: --folder の後にデータフォルダーを指定してください\n");
        return 2;
    }
    // The argument named is the first one not understood, or the second of two that are.
    int wrong = 1;
    while (wrong < argc && (std::string_view(argv[wrong]) == "--help" ||
                            std::string_view(argv[wrong]) == "--version")) {
        ++wrong;
    }
    if (wrong < argc && std::string_view(argv[wrong]) == kFolderOption && wrong + 2 < argc) {
        wrong += 2;  // a folder named, then something more
    }
    return refuseArgument(err, argv[wrong < argc ? wrong : 2]);
}

}  // namespace kagirio::startup
