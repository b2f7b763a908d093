// Prepares data folders for bench/compare through the store library, and times the one key
// derivation a login cannot do without.
//
//   bench_folder prepare FOLDER ENTRIES PASSWORD
//       task.dat with a verifier of PASSWORD, setting.ini, and data.dat sealed under PASSWORD
//       with ENTRIES entries, all at the production cost
//   bench_folder derive
//       prints the milliseconds of one Argon2id derivation at the production cost
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "StoreFixtures.h"
#include "store/EntryFile.h"
#include "store/EntryKey.h"
#include "store/EntryStore.h"
#include "store/KdfParams.h"
#include "store/PasswordFile.h"

namespace {

using kagirio::store::Entry;
using kagirio::store::EntryFile;
using kagirio::store::EntryKey;
using kagirio::store::EntryStore;
using kagirio::store::KdfParams;

int prepare(const std::filesystem::path& folder, long entries, const std::string& password) {
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    std::ofstream("setting.ini", std::ios::binary) << "delay\r\n30000\r\n";
    kagirio::store::testing::writePasswordFile(std::filesystem::current_path(), password,
                                               KdfParams::production());
    EntryStore store;
    for (long i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i);
        store.appendEntry(Entry{"title " + n, "https://site" + n + ".example/", "user" + n,
                                "password-" + n + "-x7Qp!"});
    }
    kagirio::store::testing::unlockedEntryFile(std::filesystem::current_path(), password,
                                               KdfParams::production())
        .save(store);
    return 0;
}

int derive() {
    const auto salt = EntryKey::freshSalt();
    const auto start = std::chrono::steady_clock::now();
    const EntryKey key = EntryKey::derive("bench", salt, KdfParams::production());
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("derive_ms=%.1f\n", took.count());
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "prepare" && argc == 5) {
        return prepare(argv[2], std::atol(argv[3]), argv[4]);
    }
    if (command == "derive" && argc == 2) {
        return derive();
    }
    std::fprintf(stderr, "usage: bench_folder prepare FOLDER ENTRIES PASSWORD | derive\n");
    return 2;
}
