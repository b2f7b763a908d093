#include "exchange/CsvWriter.h"

#include <string>
#include <string_view>

#include "exchange/ExportText.h"
#include "store/Cp932.h"

namespace kagirio::exchange {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kHeader = "\"Title\",\"Username\",\"Password\",\"URL\"\r\n";

void appendQuoted(std::string& out, std::string_view field) {
    out += '"';
    for (std::size_t quote = field.find('"'); quote != std::string_view::npos;
         quote = field.find('"')) {
        out.append(field.substr(0, quote + 1));
        out += '"';
        field.remove_prefix(quote + 1);
    }
    out.append(field);
    out += '"';
}

void appendField(std::string& out, const store::Line& line, store::EntryField field,
                 CsvEncoding encoding) {
    const std::string_view text = exportedText(line, field);
    if (encoding == CsvEncoding::Cp932) {
        appendQuoted(out, text);
        return;
    }
    std::string utf8 = store::cp932::decode(text);
    appendQuoted(out, utf8);
    store::wipe(utf8);
}

// Room for the whole text at once, so the text holding the passwords is never copied while it
// grows: a stored byte takes at most three in UTF-8 (a half-width katakana) or two as a doubled
// quote, and each field adds two quotes and a comma or line end.
std::size_t roomFor(std::span<const store::Entry> entries) {
    std::size_t bytes = kUtf8Bom.size() + kHeader.size();
    for (const store::Entry& entry : entries) {
        const std::size_t text =
            entry.title.size() + entry.url.size() + entry.login.size() + entry.password.size();
        bytes += text * 3 + 4 * 3 + 1;
    }
    return bytes;
}

void appendRow(std::string& out, const store::Entry& entry, CsvEncoding encoding) {
    appendField(out, entry.title, store::EntryField::Title, encoding);
    out += ',';
    appendField(out, entry.login, store::EntryField::Login, encoding);
    out += ',';
    appendField(out, entry.password, store::EntryField::Password, encoding);
    out += ',';
    appendField(out, entry.url, store::EntryField::Url, encoding);
    out += "\r\n";
}

}  // namespace

store::Secret CsvWriter::write(std::span<const store::Entry> entries, CsvEncoding encoding) {
    std::string out;
    out.reserve(roomFor(entries));
    if (encoding == CsvEncoding::Utf8) {
        out.append(kUtf8Bom);
    }
    out.append(kHeader);
    try {
        std::size_t number = 0;
        for (const store::Entry& entry : entries) {
            if (encoding == CsvEncoding::Utf8) {
                requireText(entry, ++number);
            }
            appendRow(out, entry, encoding);
        }
    } catch (...) {
        store::wipe(out);
        throw;
    }
    return store::Secret(std::move(out));
}

}  // namespace kagirio::exchange
