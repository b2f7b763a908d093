// task.dat as any bytes, loaded and checked against a password. The cost a verifier asks for is
// bounded before anything is derived, so no input may take longer than the run's -timeout: a
// hostile cost must be reported, never computed.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "store/PasswordFile.h"
#include "store/StoreError.h"

using namespace kagirio::store;

namespace {

// The file is read from a folder of our own (the current folder while the run lasts), in the
// temporary folder (TMPDIR), removed again when the run ends.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kagirio-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) {
            __builtin_trap();
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::current_path(path_.parent_path(), ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

  private:
    std::filesystem::path path_;
};

void enterScratchFolder() {
    static const ScratchFolder folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enterScratchFolder();
    std::ofstream(PasswordFile::kFileName, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    PasswordFile file(std::filesystem::current_path());
    file.load();
    // A first start needs a password record; a verifier is one.
    if ((file.needsFirstStart() && !file.hasPassword()) ||
        (file.holdsVerifier() && !file.hasPassword())) {
        __builtin_trap();
    }
    try {
        const PasswordCheck check = file.passwordCheck();
        const bool empty = check("");
        // Without a record exactly the empty password logs in.
        if (!file.hasPassword() && !empty) {
            __builtin_trap();
        }
        check("pw");
    } catch (const StoreError&) {
        // a damaged or too costly verifier: reported, which is what the program shows
    }
    return 0;
}
