#include "exchange/Import.h"

#include <unordered_set>
#include <utility>
#include <variant>

#include "exchange/CsvColumns.h"
#include "exchange/CsvReader.h"
#include "exchange/ExchangeError.h"
#include "exchange/KeePassXmlReader.h"
#include "exchange/RowConversion.h"
#include "exchange/SourceText.h"
#include "store/Cp932.h"
#include "store/FileSystem.h"
#include "store/Secret.h"

namespace kagirio::exchange {

namespace {

// Gathers the rows as they are read, and the titles seen so far.
class Collector {
  public:
    Collector(const store::Lines& presentTitles, const ImportOptions& options)
        : titles_(presentTitles.begin(), presentTitles.end()), options_(options) {}

    void add(std::variant<store::Entry, Fault> row) {
        if (auto* fault = std::get_if<Fault>(&row)) {
            result_.refused.push_back(std::move(*fault));
            return;
        }
        const store::Entry& entry = std::get<store::Entry>(row);
        if (!titles_.insert(entry.title).second) {
            ++result_.sameTitles;
        }
        result_.entries.push_back(entry);
    }

    void refuse(Fault fault) { result_.refused.push_back(std::move(fault)); }

    ImportResult finish() {
        if (!result_.refused.empty() && !options_.skipBad) {
            result_.entries.clear();
            result_.sameTitles = 0;
        }
        return std::move(result_);
    }

  private:
    std::unordered_set<store::Line> titles_;
    const ImportOptions& options_;
    ImportResult result_;
};

void readCsv(const SourceText& source, Collector& collector) {
    std::optional<CsvColumns> columns;
    CsvReader::read(source.text(), [&](std::size_t row, std::span<const std::string> fields) {
        if (!columns) {
            columns.emplace(fields);
        } else if (fields.size() != columns->count()) {
            collector.refuse(rowFault(Problem::FieldCount, row));
        } else {
            collector.add(toEntry(columns->fieldsOf(fields), source.form(), row, Counted::Row));
        }
    });
    if (!columns) {
        throw ExchangeError(fileFault(Problem::NoHeader));
    }
}

void readXml(const SourceText& source, Collector& collector) {
    std::string decoded;
    if (source.form() == SourceText::Form::Cp932) {
        decoded = store::cp932::decode(source.text());
    }
    const std::string_view utf8 =
        source.form() == SourceText::Form::Cp932 ? std::string_view(decoded) : source.text();
    try {
        KeePassXmlReader::read(utf8, [&](std::size_t entry, const RowFields& fields) {
            collector.add(toEntry(fields, SourceText::Form::Utf8, entry, Counted::Entry));
        });
    } catch (...) {
        store::wipe(decoded);
        throw;
    }
    store::wipe(decoded);
}

bool looksLikeXml(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] == '<';
}

}  // namespace

ImportResult importEntries(std::string_view bytes, const store::Lines& presentTitles,
                           const ImportOptions& options) {
    const SourceText source(bytes);
    Collector collector(presentTitles, options);
    if (looksLikeXml(source.text())) {
        readXml(source, collector);
    } else {
        readCsv(source, collector);
    }
    return collector.finish();
}

ImportResult importFile(const std::string& path, const store::Lines& presentTitles,
                        const ImportOptions& options) {
    store::Secret bytes;
    std::string read;
    if (store::files::readWhole(path, &read) != store::files::ReadOutcome::Read) {
        throw ExchangeError(fileFault(Problem::CannotRead, path));
    }
    bytes = store::Secret(std::move(read));
    return importEntries(bytes.view(), presentTitles, options);
}

}  // namespace kagirio::exchange
