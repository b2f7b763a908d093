#include "startup/CommandLine.h"

#include <string_view>

#include "windows/ProgramInfo.h"

namespace kagirio::startup {

namespace {

constexpr std::string_view kHelp =
    "使い方: kagirio [--help | --version]\n"
    "\n"
    "パスワード管理ソフト「カギリオ」のウィンドウを開きます。データは現在のフォルダーの\n"
    "\"data.dat\"（暗号化されたエントリー）、\"task.dat\"（マスターパスワードの照合用データ）、\n"
    "\"setting.ini\"（設定）に保存されます。インストールされた kagirio コマンドは、\n"
    "${XDG_DATA_HOME:-~/.local/share}/kagirio に移動してから起動します。\n"
    "\n"
    "  --help     この説明を表示して終了します。\n"
    "  --version  バージョンを表示して終了します。\n"
    "\n"
    "詳しくは man kagirio をご覧ください。\n";

}  // namespace

std::optional<int> answerCommandLine(int argc, const char* const argv[], std::FILE* out,
                                     std::FILE* err) {
    if (argc <= 1) {
        return std::nullopt;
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
    // The argument named is the first one not understood, or the second of two that are.
    int wrong = 1;
    while (wrong < argc && (std::string_view(argv[wrong]) == "--help" ||
                            std::string_view(argv[wrong]) == "--version")) {
        ++wrong;
    }
    std::fprintf(
        err,
        "kagirio: 使えない引数です: %s（使えるのは --help か --version のどちらか一つだけです）\n",
        argv[wrong < argc ? wrong : 2]);
    return 2;
}

}  // namespace kagirio::startup
