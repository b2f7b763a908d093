// task.dat as any bytes, loaded and checked against a password. The cost a verifier asks for is
// bounded before anything is derived, so no input may take longer than the run's -timeout: a
// hostile cost must be reported, never computed.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "store/PasswordFile.h"
#include "store/StoreError.h"

using namespace kagirio::store;

namespace {

// The program reads task.dat from the current folder: work in a folder of our own.
void enterScratchFolder() {
    static const bool entered = [] {
        char pattern[] = "/tmp/kagirio-fuzz-XXXXXX";
        return ::mkdtemp(pattern) != nullptr && ::chdir(pattern) == 0;
    }();
    if (!entered) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enterScratchFolder();
    std::ofstream(PasswordFile::kFileName, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    PasswordFile file;
    file.load();
    // A first start needs a password record; a plain password is one.
    if ((file.needsFirstStart() && !file.hasPassword()) ||
        (file.holdsPlainPassword() && !file.hasPassword())) {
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
