#include "exchange/RowConversion.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <QList>
#include <QString>
#include <QStringDecoder>
#include <optional>
#include <tuple>
#include <utility>

#include "store/Cp932.h"
#include "store/EntryCheck.h"

namespace kagirio::exchange {

namespace {

std::optional<store::Line> toLine(std::string_view text, SourceText::Form form,
                                  store::cp932::EncodeFailure* failure) {
    if (form == SourceText::Form::Cp932) {
        return store::Line(text);
    }
    return store::cp932::encode(text, failure);
}

// Every character of UTF-8 text that the store cannot keep, in order, each once (of a
// password the first only).
void findUnstorable(std::string_view utf8, store::EntryField field,
                    const store::cp932::EncodeFailure& first, std::vector<Unstorable>* found) {
    const std::size_t before = found->size();
    // A BOM at the start of a field is a character like any other, not a mark to drop.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    const QString text =
        decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    for (const char32_t c : text.toUcs4()) {
        store::cp932::EncodeFailure failure;
        if (store::cp932::encode(store::cp932::utf8Of(c), &failure)) {
            continue;
        }
        // A password's characters are never shown: one is enough to say it holds some.
        const bool seen = std::any_of(found->begin(), found->end(), [&](const Unstorable& u) {
            return u.field == field && (u.character == c || field == store::EntryField::Password);
        });
        if (!seen) {
            found->push_back(Unstorable{field, c, failure.lookalike});
        }
    }
    // Whatever a character alone encodes to, the field as a whole was refused: never let it
    // pass for an empty one.
    if (found->size() == before) {
        found->push_back(Unstorable{field, first.character, first.lookalike});
    }
}

// The row's title as it reads, to name the row by in a list of refused ones.
std::string readableTitle(std::string_view title, SourceText::Form form) {
    std::string readable =
        form == SourceText::Form::Cp932 ? store::cp932::decode(title) : std::string(title);
    std::replace_if(
        readable.begin(), readable.end(),
        [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
    return readable;
}

}  // namespace

std::optional<Fault> toEntry(const RowFields& fields, SourceText::Form form, std::size_t row,
                             Counted counted, store::Entry* entry) {
    Fault fault = rowFault(Problem::NoTitle, row, counted);
    fault.title = readableTitle(fields.title, form);
    if (fields.title.empty() || fields.password.empty()) {
        fault.problem = fields.title.empty() ? Problem::NoTitle : Problem::NoPassword;
        return fault;
    }
    const std::array<std::tuple<store::EntryField, std::string_view, store::Line*>, 4> parts{{
        {store::EntryField::Title, fields.title, &entry->title},
        {store::EntryField::Url, fields.url, &entry->url},
        {store::EntryField::Login, fields.login, &entry->login},
        {store::EntryField::Password, fields.password, &entry->password},
    }};
    std::vector<Unstorable> unstorable;
    for (const auto& [field, text, line] : parts) {
        store::cp932::EncodeFailure failure;
        std::optional<store::Line> converted = toLine(text, form, &failure);
        if (!converted) {
            findUnstorable(text, field, failure, &unstorable);
            continue;
        }
        line->swap(*converted);
        store::wipe(*converted);
    }
    if (!unstorable.empty()) {
        fault.problem = Problem::NotCp932;
        fault.field = unstorable.front().field;
        fault.character = unstorable.front().character;
        fault.lookalike = unstorable.front().lookalike;
        fault.others.assign(unstorable.begin() + 1, unstorable.end());
        return fault;
    }
    store::markUnfilled(*entry);
    if (const auto entryFault = store::findEntryFault(*entry)) {
        switch (entryFault->fault) {
            case store::FieldFault::LineBreak:
                fault.problem = Problem::LineBreak;
                break;
            case store::FieldFault::Nul:
                fault.problem = Problem::Nul;
                break;
            case store::FieldFault::TooLong:
                fault.problem = Problem::TooLong;
                break;
        }
        fault.field = entryFault->field;
        return fault;
    }
    return std::nullopt;
}

}  // namespace kagirio::exchange
