#include "exchange/Import.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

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

// Gathers the rows as they are read.
class Collector {
  public:
    Collector(const store::Lines& presentTitles, const ImportOptions& options,
              std::size_t expectedRows)
        : presentTitles_(presentTitles), options_(options) {
        // Entries are copied, not moved, when the list grows (each copy's password wiped as
        // it goes): room for the rows at once saves that. Not for more than a book holds,
        // though: a file of nothing but line breaks would ask for gigabytes.
        constexpr std::size_t kMostReserved = 100000;
        result_.entries.reserve(std::min(expectedRows, kMostReserved));
    }

    void add(const RowFields& fields, SourceText::Form form, std::size_t row, Counted counted) {
        store::Entry& entry = result_.entries.emplace_back();
        if (auto fault = toEntry(fields, form, row, counted, &entry)) {
            result_.entries.pop_back();
            refuse(std::move(*fault));
        }
    }

    void refuse(Fault fault) { result_.refused.push_back(std::move(fault)); }

    ImportResult finish() {
        if (!result_.refused.empty() && !options_.skipBad) {
            result_.entries.clear();
        }
        std::unordered_set<std::string_view> titles(presentTitles_.begin(), presentTitles_.end());
        for (const store::Entry& entry : result_.entries) {
            if (!titles.insert(entry.title).second) {
                ++result_.sameTitles;
            }
        }
        return std::move(result_);
    }

  private:
    const store::Lines& presentTitles_;
    const ImportOptions& options_;
    ImportResult result_;
};

void readCsv(const SourceText& source, Collector& collector) {
    std::optional<CsvColumns> columns;
    CsvReader::read(source.text(), [&](std::size_t row, std::span<const std::string_view> fields) {
        if (!columns) {
            columns.emplace(fields);
        } else if (fields.size() != columns->count()) {
            collector.refuse(rowFault(Problem::FieldCount, row));
        } else {
            collector.add(columns->fieldsOf(fields), source.form(), row, Counted::Row);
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
            collector.add(fields, SourceText::Form::Utf8, entry, Counted::Entry);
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

// About as many rows as line feeds, or as XML entries as "<Entry".
std::size_t expectedRows(std::string_view text, bool xml) {
    const std::string_view mark = xml ? "<Entry" : "\n";
    std::size_t count = 1;
    for (std::size_t at = text.find(mark); at != std::string_view::npos;
         at = text.find(mark, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

ImportResult importEntries(std::string_view bytes, const store::Lines& presentTitles,
                           const ImportOptions& options) {
    const SourceText source(bytes);
    const bool xml = looksLikeXml(source.text());
    Collector collector(presentTitles, options, expectedRows(source.text(), xml));
    if (xml) {
        readXml(source, collector);
    } else {
        readCsv(source, collector);
    }
    return collector.finish();
}

ImportResult importFile(const std::string& path, const store::Lines& presentTitles,
                        const ImportOptions& options) {
    std::string read;
    const auto outcome = store::files::readHead(path, kMaxImportBytes + 1, &read);
    const store::Secret bytes(std::move(read));
    if (outcome != store::files::ReadOutcome::Read) {
        throw ExchangeError(fileFault(Problem::CannotRead, path));
    }
    if (bytes.view().size() > kMaxImportBytes) {
        throw ExchangeError(fileFault(Problem::TooLarge, path));
    }
    return importEntries(bytes.view(), presentTitles, options);
}

}  // namespace kagirio::exchange
