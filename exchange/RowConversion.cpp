#include "exchange/RowConversion.h"

#include <array>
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

std::string_view orUnfilled(std::string_view text) {
    return text.empty() ? std::string_view(store::kUnfilledMarker) : text;
}

}  // namespace

std::optional<Fault> toEntry(const RowFields& fields, SourceText::Form form, std::size_t row,
                             Counted counted, store::Entry* entry) {
    Fault fault = rowFault(Problem::NoTitle, row, counted);
    if (fields.title.empty() || fields.password.empty()) {
        fault.problem = fields.title.empty() ? Problem::NoTitle : Problem::NoPassword;
        return fault;
    }
    const std::array<std::tuple<store::EntryField, std::string_view, store::Line*>, 4> parts{{
        {store::EntryField::Title, fields.title, &entry->title},
        {store::EntryField::Url, orUnfilled(fields.url), &entry->url},
        {store::EntryField::Login, orUnfilled(fields.login), &entry->login},
        {store::EntryField::Password, fields.password, &entry->password},
    }};
    for (const auto& [field, text, line] : parts) {
        store::cp932::EncodeFailure failure;
        std::optional<store::Line> converted = toLine(text, form, &failure);
        if (!converted) {
            fault.problem = Problem::NotCp932;
            fault.field = field;
            fault.character = failure.character;
            fault.lookalike = failure.lookalike;
            return fault;
        }
        line->swap(*converted);
        store::wipe(*converted);
    }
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
