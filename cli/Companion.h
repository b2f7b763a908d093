#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "cli/Arguments.h"
#include "exchange/Messages.h"
#include "store/Book.h"
#include "store/FileMerge.h"

namespace kagirio::cli {

// Exit statuses: 0 only when the command did all it was asked.
inline constexpr int kSucceeded = 0;
inline constexpr int kFailed = 1;
inline constexpr int kMisused = 2;

// The command-line companion: export, import and generate on a data folder, through the same
// book (and so the same folder lock) and the same exchange code as the windows; and merge, on
// two copies of data.dat apart from any data folder. Results go to
// out, everything said to the user to err.
class Companion {
  public:
    Companion(exchange::Language language, std::ostream& out, std::ostream& err);

    int run(const Arguments& arguments);

  private:
    int generate(const store::GeneratorRecipe& recipe);
    // Throws what the file alone makes fail, before the book is opened.
    void checkFile(const Arguments& arguments, const std::string& path) const;
    // Opens the book in the data folder and logs in; then the export or the import.
    int withBook(const Arguments& arguments);
    int exportEntries(const store::Book& book, const Arguments& arguments, const std::string& path);
    int importEntries(store::Book& book, const Arguments& arguments, const std::string& path);
    bool logIn(store::Book& book);
    // Merges the copy of data.dat THEIRS into OURS; BASE is not read.
    int mergeCopies(const Arguments& arguments);
    // Says why and answers false when the copies cannot both be opened.
    bool openCopies(store::FileMerge& merge, const std::string& ours, const std::string& theirs);
    // The master password typed after the prompt, as the store keeps it (CP932 bytes) in
    // *typed, or nullopt there when it holds a character CP932 cannot, which no stored password
    // does. False, said, when no password could be read.
    bool askPassword(const std::string& prompt, std::optional<store::Secret>* typed);
    // secret-service on, off and status, on the user's activation file.
    int secretService(const Arguments& arguments);
    int turnServiceOn(const Arguments& arguments);
    int turnServiceOff();
    int serviceStatus();
    int fail(const std::string& message);

    exchange::Language language_;
    std::ostream& out_;
    std::ostream& err_;
};

// The launcher's data folder: ${XDG_DATA_HOME:-$HOME/.local/share}/kagirio.
std::string defaultDataFolder();
// The installed launcher, "kagirio" in the folder this kagirio-cli really lies in.
std::string launcherBeside();

}  // namespace kagirio::cli
