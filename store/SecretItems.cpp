#include "store/SecretItems.h"

#include <algorithm>
#include <utility>

#include "store/Book.h"
#include "store/Cp932.h"
#include "store/Entry.h"
#include "store/HiddenFields.h"
#include "store/ItemFields.h"
#include "store/StoreError.h"
#include "store/Utf8.h"

namespace kagirio::store {

namespace {

using namespace itemfields;

// 〓 (U+3013) in CP932: what a line shows for a character it cannot hold.
constexpr std::string_view kGetaMark = "\x81\xAC";
constexpr std::string_view kPlainText = "text/plain";

// The length of the valid UTF-8 sequence at the front of text; 0 when there is none.
std::size_t validSequenceLength(std::string_view text) {
    return firstUtf8Sequence(text).length;
}

// C0 controls, DEL and the C1 controls (U+0080 to U+009F).
bool isControl(std::string_view character) {
    const auto lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1) {
        return lead < 0x20 || lead == 0x7F;
    }
    return character.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
}

// The text as one stored line when it converts strictly, holds no CR, LF or NUL, is not empty
// and fits the limit; nullopt otherwise.
std::optional<WipingString> exactLine(std::string_view utf8, std::size_t limit) {
    std::optional<Line> line = cp932::encode(utf8);
    if (!line) {
        return std::nullopt;
    }
    WipingString exact(std::move(*line));
    if (exact.empty() || exact.size() > limit ||
        exact.find_first_of(std::string_view("\r\n\0", 3)) != exact.npos) {
        return std::nullopt;
    }
    return exact;
}

// What a line can show of any bytes: each character without a CP932 form, and each byte
// that is not UTF-8, as 〓; controls as a space; cut on a character's boundary at the limit.
WipingString shownLine(std::string_view utf8, std::size_t limit) {
    WipingString shown;
    while (!utf8.empty()) {
        const std::size_t length = validSequenceLength(utf8);
        const std::string_view character = utf8.substr(0, std::max<std::size_t>(length, 1));
        std::optional<Line> form;
        std::string_view piece = kGetaMark;
        if (length != 0 && isControl(character)) {
            piece = " ";
        } else if (length != 0 && (form = cp932::encode(character))) {
            piece = *form;
        }
        const bool fits = shown.size() + piece.size() <= limit;
        if (fits) {
            shown += piece;
        }
        if (form) {
            wipe(*form);
        }
        if (!fits) {
            break;
        }
        utf8.remove_prefix(character.size());
    }
    return shown;
}

// The line for a text whose exact bytes are kept elsewhere (an attribute): exact when it can
// be, else what it can show; the unfilled marker when that is nothing.
WipingString lineFor(std::string_view utf8, std::size_t limit) {
    std::optional<WipingString> exact = exactLine(utf8, limit);
    WipingString line = exact ? std::move(*exact) : shownLine(utf8, limit);
    return line.empty() ? WipingString(kUnfilledMarker) : line;
}

std::string attributeField(std::string_view name) {
    return std::string(kAttributePrefix) + std::string(name);
}

bool isItem(const HiddenFields& fields) {
    const WipingString* mark = hidden::find(fields, kItem);
    return mark != nullptr && *mark == kItemValue;
}

ItemAttributes attributesOf(const HiddenFields& fields) {
    ItemAttributes attributes;
    for (const HiddenField& field : fields) {
        if (field.name.starts_with(kAttributePrefix)) {
            attributes.emplace_back(field.name.substr(kAttributePrefix.size()), field.value);
        }
    }
    return attributes;
}

const std::string* attributeIn(const ItemAttributes& attributes, std::string_view name) {
    const auto found = std::find_if(attributes.begin(), attributes.end(),
                                    [name](const auto& a) { return a.first == name; });
    return found == attributes.end() ? nullptr : &found->second;
}

// Sorted by name, each name once (the last given of a name stands), as the fields keep them.
ItemAttributes normalised(ItemAttributes attributes) {
    std::stable_sort(attributes.begin(), attributes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    ItemAttributes kept;
    for (auto& attribute : attributes) {
        if (!kept.empty() && kept.back().first == attribute.first) {
            kept.back().second = std::move(attribute.second);
        } else {
            kept.push_back(std::move(attribute));
        }
    }
    return kept;
}

// The URL as text: protocol://server from git's attributes, empty without both.
std::string urlTextOf(const ItemAttributes& attributes) {
    const std::string* protocol = attributeIn(attributes, "protocol");
    const std::string* server = attributeIn(attributes, "server");
    return protocol && server ? *protocol + "://" + *server : std::string();
}

// The attributes in the fields, and the URL and login lines they fill.
void putAttributes(Entry& entry, HiddenFields& fields, const ItemAttributes& attributes) {
    std::erase_if(
        fields, [](const HiddenField& field) { return field.name.starts_with(kAttributePrefix); });
    for (const auto& [name, value] : attributes) {
        hidden::set(fields, attributeField(name), value);
    }
    hidden::set(fields, kItem, kItemValue);
    entry.url = lineFor(urlTextOf(attributes), kMaxFieldBytes);
    const std::string* user = attributeIn(attributes, "user");
    entry.login = user ? lineFor(*user, kMaxFieldBytes) : WipingString(kUnfilledMarker);
}

// The label in the title line, exactly where it can be, else kept exactly in the fields; an
// empty label shows the URL.
void putLabel(Entry& entry, HiddenFields& fields, std::string_view label) {
    if (std::optional<WipingString> exact = exactLine(label, kMaxTitleBytes)) {
        entry.title = std::move(*exact);
        hidden::drop(fields, kLabel);
        return;
    }
    entry.title = label.empty() ? lineFor(urlTextOf(attributesOf(fields)), kMaxTitleBytes)
                                : lineFor(label, kMaxTitleBytes);
    hidden::set(fields, kLabel, label);
}

// The secret in the password line, exactly where it can be, else kept exactly in the fields.
void putSecret(Entry& entry, HiddenFields& fields, const ItemSecret& secret) {
    if (std::optional<WipingString> exact = exactLine(secret.bytes, kMaxFieldBytes)) {
        entry.password = std::move(*exact);
        hidden::drop(fields, kSecret);
    } else {
        entry.password = lineFor(secret.bytes, kMaxFieldBytes);
        hidden::set(fields, kSecret, secret.bytes);
    }
    if (secret.contentType == kPlainText) {
        hidden::drop(fields, kContentType);
    } else {
        hidden::set(fields, kContentType, secret.contentType);
    }
}

std::string labelOf(const Entry& entry, const HiddenFields& fields) {
    const WipingString* label = hidden::find(fields, kLabel);
    return label ? std::string(*label) : cp932::decode(entry.title);
}

// Seconds from milliseconds, rounded down (a time before 1970 too).
std::int64_t secondsOf(Millis millis) {
    return millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000);
}

}  // namespace

bool SecretItems::open() const {
    return book_.isOpen();
}

std::vector<EntryIdentity> SecretItems::search(const ItemAttributes& wanted) const {
    std::vector<EntryIdentity> found;
    if (!open()) {
        return found;
    }
    std::vector<std::pair<std::string, std::string_view>> fieldsWanted;
    fieldsWanted.reserve(wanted.size());
    for (const auto& [name, value] : wanted) {
        fieldsWanted.emplace_back(attributeField(name), value);
    }
    book_.visitHiddenFields([&](EntryId, const EntryHistory& history, const HiddenFields& fields) {
        if (!isItem(fields)) {
            return;
        }
        const bool matches =
            std::all_of(fieldsWanted.begin(), fieldsWanted.end(), [&fields](const auto& w) {
                const WipingString* value = hidden::find(fields, w.first);
                return value != nullptr && *value == w.second;
            });
        if (matches) {
            found.push_back(history.identity);
        }
    });
    return found;
}

namespace {

// The handle of the item with this identity in an open book; nullopt when the book holds no
// such entry, or the entry is no item.
std::optional<EntryId> itemIdIn(const Book& book, const EntryIdentity& item) {
    if (!book.isOpen()) {
        return std::nullopt;
    }
    const std::optional<EntryId> id = book.idOf(item);
    if (!id) {
        return std::nullopt;
    }
    const std::optional<HiddenFields> fields = book.hiddenFields(*id);
    return fields && isItem(*fields) ? id : std::nullopt;
}

}  // namespace

std::optional<ItemInfo> SecretItems::info(const EntryIdentity& item) const {
    const std::optional<EntryId> id = itemIdIn(book_, item);
    if (!id) {
        return std::nullopt;
    }
    const Entry entry = *book_.entry(*id);
    const HiddenFields fields = *book_.hiddenFields(*id);
    const EntryHistory history = *book_.history(*id);
    return ItemInfo{item, labelOf(entry, fields), attributesOf(fields), secondsOf(history.created),
                    secondsOf(history.changed)};
}

std::optional<ItemSecret> SecretItems::secret(const EntryIdentity& item) const {
    const std::optional<EntryId> id = itemIdIn(book_, item);
    if (!id) {
        return std::nullopt;
    }
    const HiddenFields fields = *book_.hiddenFields(*id);
    ItemSecret secret;
    if (const WipingString* exact = hidden::find(fields, kSecret)) {
        secret.bytes = *exact;
    } else {
        // The user may have changed the password line since: it is the secret now.
        std::string decoded;
        cp932::decodeOnto(book_.entry(*id)->password, &decoded);
        secret.bytes = std::move(decoded);
    }
    if (const WipingString* type = hidden::find(fields, kContentType)) {
        secret.contentType = *type;
    }
    return secret;
}

EntryIdentity SecretItems::create(const std::string& label, const ItemAttributes& attributes,
                                  ItemSecret secret, bool replace) {
    if (!open()) {
        throw StoreError(Report{{}, Outcome::AddNotSaved});
    }
    const ItemAttributes wanted = normalised(attributes);
    std::optional<EntryId> existing;
    EntryIdentity identity;
    if (replace) {
        book_.visitHiddenFields(
            [&](EntryId id, const EntryHistory& history, const HiddenFields& fields) {
                if (!existing && isItem(fields) && attributesOf(fields) == wanted) {
                    existing = id;
                    identity = history.identity;
                }
            });
    }
    // A replaced item keeps whatever else its entry holds; a new one starts from nothing.
    HiddenFields fields = existing ? *book_.hiddenFields(*existing) : HiddenFields{};
    Entry entry;
    putAttributes(entry, fields, wanted);
    putSecret(entry, fields, secret);
    putLabel(entry, fields, label);
    // Deleted by another machine's save, merged just before this one: made anew.
    if (existing && book_.replaceWithFields(*existing, entry, fields)) {
        return identity;
    }
    return book_.addWithFields(entry, std::move(fields));
}

bool SecretItems::remove(const EntryIdentity& item) {
    const std::optional<EntryId> id = itemIdIn(book_, item);
    if (!id) {
        return false;
    }
    book_.remove(*id);
    return true;
}

namespace {

// Changes the item's entry and fields in one save; false when there is no such item.
bool changeItem(Book& book, const EntryIdentity& item,
                const std::function<void(Entry&, HiddenFields&)>& apply) {
    const std::optional<EntryId> id = itemIdIn(book, item);
    if (!id) {
        return false;
    }
    Entry entry = *book.entry(*id);
    HiddenFields fields = *book.hiddenFields(*id);
    apply(entry, fields);
    return book.replaceWithFields(*id, entry, std::move(fields));
}

}  // namespace

bool SecretItems::setSecret(const EntryIdentity& item, ItemSecret secret) {
    return changeItem(book_, item, [&secret](Entry& entry, HiddenFields& fields) {
        putSecret(entry, fields, secret);
    });
}

bool SecretItems::setLabel(const EntryIdentity& item, const std::string& label) {
    return changeItem(book_, item, [&label](Entry& entry, HiddenFields& fields) {
        putLabel(entry, fields, label);
    });
}

bool SecretItems::setAttributes(const EntryIdentity& item, const ItemAttributes& attributes) {
    return changeItem(book_, item, [&attributes](Entry& entry, HiddenFields& fields) {
        putAttributes(entry, fields, normalised(attributes));
        // An empty label shows the URL, which may have changed with them.
        if (const WipingString* label = hidden::find(fields, kLabel); label && label->empty()) {
            putLabel(entry, fields, "");
        }
    });
}

}  // namespace kagirio::store
