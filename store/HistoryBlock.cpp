#include "store/HistoryBlock.h"

#include <sodium.h>

#include <cstring>
#include <string>

#include "store/LittleEndian.h"
#include "store/Sodium.h"

namespace kagirio::store::history {

namespace {

constexpr std::size_t kCountSize = 4;
constexpr std::size_t kIdentitySize = std::tuple_size_v<decltype(EntryIdentity::bytes)>;
constexpr std::size_t kHistorySize = kIdentitySize + 8 + 8 + 8;
constexpr std::size_t kDeletionSize = kIdentitySize + 8;
constexpr std::string_view kIdentityContext = "kagirio entry identity";

static_assert(kIdentitySize == 16);

char* putIdentity(char* out, const EntryIdentity& identity) {
    std::memcpy(out, identity.bytes.data(), kIdentitySize);
    return out + kIdentitySize;
}

// Reads from the front of a view, taking what it read off.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool has(std::size_t size) const { return bytes_.size() >= size; }
    bool atEnd() const { return bytes_.empty(); }

    std::uint64_t le(std::size_t size) {
        const std::uint64_t value = readLittleEndian(bytes_.data(), size);
        bytes_.remove_prefix(size);
        return value;
    }
    std::int64_t i64() { return static_cast<std::int64_t>(le(8)); }
    EntryIdentity identity() {
        EntryIdentity identity;
        std::memcpy(identity.bytes.data(), bytes_.data(), kIdentitySize);
        bytes_.remove_prefix(kIdentitySize);
        return identity;
    }
    // A count of records of recordSize bytes each, all of which must follow.
    std::optional<std::size_t> count(std::size_t recordSize) {
        if (!has(kCountSize)) {
            return std::nullopt;
        }
        const std::size_t count = le(kCountSize);
        if (bytes_.size() / recordSize < count) {
            return std::nullopt;
        }
        return count;
    }

  private:
    std::string_view bytes_;
};

}  // namespace

std::size_t sizeOf(std::size_t entries, std::size_t deletions) {
    return kCountSize + entries * kHistorySize + kCountSize + deletions * kDeletionSize;
}

void write(char* out, std::span<const EntryHistory> histories,
           std::span<const Deletion> deletions) {
    out = putLittleEndian(out, histories.size(), kCountSize);
    for (const EntryHistory& history : histories) {
        out = putIdentity(out, history.identity);
        out = putLittleEndian(out, static_cast<std::uint64_t>(history.created), 8);
        out = putLittleEndian(out, static_cast<std::uint64_t>(history.changed), 8);
        out = putLittleEndian(out, history.changeMark, 8);
    }
    out = putLittleEndian(out, deletions.size(), kCountSize);
    for (const Deletion& deletion : deletions) {
        out = putIdentity(out, deletion.identity);
        out = putLittleEndian(out, static_cast<std::uint64_t>(deletion.deleted), 8);
    }
}

std::optional<Block> read(std::string_view bytes) {
    Reader reader(bytes);
    Block block;
    const std::optional<std::size_t> entries = reader.count(kHistorySize);
    if (!entries) {
        return std::nullopt;
    }
    block.histories.resize(*entries);
    for (EntryHistory& history : block.histories) {
        history.identity = reader.identity();
        history.created = reader.i64();
        history.changed = reader.i64();
        history.changeMark = reader.le(8);
    }
    const std::optional<std::size_t> deletions = reader.count(kDeletionSize);
    if (!deletions) {
        return std::nullopt;
    }
    block.deletions.resize(*deletions);
    for (Deletion& deletion : block.deletions) {
        deletion.identity = reader.identity();
        deletion.deleted = reader.i64();
    }
    if (!reader.atEnd()) {
        return std::nullopt;
    }
    return block;
}

std::optional<std::size_t> lengthAtFront(std::string_view bytes) {
    if (bytes.size() < kCountSize) {
        return std::nullopt;
    }
    const std::size_t entries = readLittleEndian(bytes.data(), kCountSize);
    const std::size_t entriesEnd = kCountSize + kHistorySize * entries;  // u32: no overflow
    if (bytes.size() < entriesEnd + kCountSize) {
        return std::nullopt;
    }
    const std::size_t deletions = readLittleEndian(bytes.data() + entriesEnd, kCountSize);
    const std::size_t length = entriesEnd + kCountSize + kDeletionSize * deletions;
    if (bytes.size() < length) {
        return std::nullopt;
    }
    return length;
}

std::optional<Parts> split(std::string_view plaintext) {
    const std::size_t nul = plaintext.find('\0');
    if (nul == plaintext.npos) {
        return std::nullopt;
    }
    return Parts{plaintext.substr(0, nul), plaintext.substr(nul + 1)};
}

std::vector<EntryHistory> derived(std::string_view file, std::size_t count) {
    ensureSodium();
    // The file is hashed once; each entry's hash goes on from a copy of that state.
    crypto_generichash_state fileState;
    crypto_generichash_init(&fileState, nullptr, 0, kIdentitySize);
    crypto_generichash_update(&fileState,
                              reinterpret_cast<const unsigned char*>(kIdentityContext.data()),
                              kIdentityContext.size());
    crypto_generichash_update(
        &fileState, reinterpret_cast<const unsigned char*>(nonNullBytes(file)), file.size());
    std::vector<EntryHistory> histories(count);
    for (std::size_t i = 0; i < count; ++i) {
        crypto_generichash_state state = fileState;
        char index[kCountSize];
        putLittleEndian(index, i, kCountSize);
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(index),
                                  kCountSize);
        crypto_generichash_final(&state, histories[i].identity.bytes.data(), kIdentitySize);
        histories[i].created = static_cast<Millis>(i);
        histories[i].changed = static_cast<Millis>(i);
        histories[i].changeMark = 0;
    }
    return histories;
}

}  // namespace kagirio::store::history
