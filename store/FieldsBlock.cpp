#include "store/FieldsBlock.h"

#include <cstring>

#include "store/LittleEndian.h"

namespace kagirio::store::fieldblock {

namespace {

constexpr std::size_t kU32Size = 4;
// A field takes at least its two lengths.
constexpr std::size_t kSmallestField = 2 * kU32Size;

char* putBytes(char* out, std::string_view bytes) {
    out = putLittleEndian(out, bytes.size(), kU32Size);
    if (!bytes.empty()) {
        std::memcpy(out, bytes.data(), bytes.size());
    }
    return out + bytes.size();
}

// Reads from the front of a view, taking what it read off.
class FieldReader {
  public:
    explicit FieldReader(std::string_view bytes) : bytes_(bytes) {}

    bool atEnd() const { return bytes_.empty(); }
    std::optional<std::size_t> u32() {
        if (bytes_.size() < kU32Size) {
            return std::nullopt;
        }
        const std::size_t value = readLittleEndian(bytes_.data(), kU32Size);
        bytes_.remove_prefix(kU32Size);
        return value;
    }
    // A count of fields, each of which takes at least its two lengths after it.
    std::optional<std::size_t> count() {
        const std::optional<std::size_t> count = u32();
        if (!count || bytes_.size() / kSmallestField < *count) {
            return std::nullopt;
        }
        return count;
    }
    std::optional<std::string_view> bytes() {
        const std::optional<std::size_t> size = u32();
        if (!size || bytes_.size() < *size) {
            return std::nullopt;
        }
        const std::string_view taken = bytes_.substr(0, *size);
        bytes_.remove_prefix(*size);
        return taken;
    }

  private:
    std::string_view bytes_;
};

std::optional<HiddenFields> readEntry(FieldReader& reader) {
    const std::optional<std::size_t> count = reader.count();
    if (!count) {
        return std::nullopt;
    }
    HiddenFields fields;
    fields.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        const std::optional<std::string_view> name = reader.bytes();
        const std::optional<std::string_view> value = name ? reader.bytes() : std::nullopt;
        if (!value) {
            return std::nullopt;
        }
        fields.push_back(HiddenField{WipingString(*name), WipingString(*value)});
    }
    if (!hidden::wellFormed(fields)) {
        return std::nullopt;
    }
    return fields;
}

}  // namespace

std::size_t sizeOf(std::span<const HiddenFields> fields) {
    std::size_t size = 0;
    for (const HiddenFields& entry : fields) {
        size += kU32Size;
        for (const HiddenField& field : entry) {
            size += kSmallestField + field.name.size() + field.value.size();
        }
    }
    return size;
}

void write(char* out, std::span<const HiddenFields> fields) {
    for (const HiddenFields& entry : fields) {
        out = putLittleEndian(out, entry.size(), kU32Size);
        for (const HiddenField& field : entry) {
            out = putBytes(out, field.name);
            out = putBytes(out, field.value);
        }
    }
}

std::optional<std::vector<HiddenFields>> read(std::string_view block, std::size_t entries) {
    FieldReader reader(block);
    // Each entry takes at least its count: a short block is refused before anything is made.
    if (block.size() / kU32Size < entries) {
        return std::nullopt;
    }
    std::vector<HiddenFields> fields;
    fields.reserve(entries);
    for (std::size_t k = 0; k < entries; ++k) {
        std::optional<HiddenFields> entry = readEntry(reader);
        if (!entry) {
            return std::nullopt;
        }
        fields.push_back(std::move(*entry));
    }
    if (!reader.atEnd()) {
        return std::nullopt;
    }
    return fields;
}

}  // namespace kagirio::store::fieldblock
