#include "exchange/Import.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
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

// Where an entry's new title is looked for: the titles taken so far, the book's and those of
// the entries before it.
class TakenTitles {
  public:
    explicit TakenTitles(const store::Lines& present) : taken_(present.begin(), present.end()) {}

    bool take(const store::Line& title) { return taken_.insert(title).second; }

    // The title for an entry whose own is taken: its groups' path before it when that is
    // free, else the first free "title (n)" or "path/title (n)", n from 2. nullopt when no
    // such title fits a line of the store.
    std::optional<store::Line> freeTitle(const store::Line& title, std::string_view group) {
        store::Line base = title;
        if (!group.empty()) {
            if (auto path = store::cp932::encode(std::string(group) + "/"); path && fits(*path)) {
                base = *path + title;
                if (fits(base) && take(base)) {
                    return base;
                }
            }
        }
        // Numbers once tried stay taken: a file of many rows of one title goes on from the
        // last number, not from 2 each time.
        std::size_t& next = nextNumber_.try_emplace(base, 2).first->second;
        for (;; ++next) {
            store::Line numbered = base + " (" + std::to_string(next) + ")";
            if (!fits(numbered)) {
                return std::nullopt;
            }
            if (take(numbered)) {
                ++next;
                return numbered;
            }
        }
    }

  private:
    // A group's name may hold what a title cannot.
    static bool fits(std::string_view title) {
        return title.size() <= store::kMaxTitleBytes &&
               title.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
    }

    std::unordered_set<store::Line> taken_;
    std::unordered_map<store::Line, std::size_t> nextNumber_;  // by the title numbered
};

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

    void add(const RowFields& fields, SourceText::Form form, std::size_t row, Counted counted,
             std::span<const Loss> lost = {}) {
        store::Entry& entry = result_.entries.emplace_back();
        if (auto fault = toEntry(fields, form, row, counted, &entry)) {
            result_.entries.pop_back();
            refuse(std::move(*fault));
            return;
        }
        taken_.push_back(
            Taken{row, counted, std::string(fields.group), {lost.begin(), lost.end()}});
    }

    void refuse(Fault fault) { result_.refused.push_back(std::move(fault)); }

    ImportResult finish() {
        if (!result_.refused.empty() && !options_.skipBad) {
            result_.entries.clear();
            taken_.clear();
        }
        giveOwnTitles();
        for (const Taken& taken : taken_) {
            for (const Loss& loss : taken.lost) {
                count(loss);
            }
        }
        return std::move(result_);
    }

  private:
    // What is kept of an entry taken, beside the entry itself.
    struct Taken {
        std::size_t row;
        Counted counted;
        std::string group;
        std::vector<Loss> lost;
    };

    // Every entry reachable by its title: one whose title is taken comes in under another.
    // One that fits nowhere is refused after all, keeping the rest out unless skipBad.
    void giveOwnTitles() {
        TakenTitles titles(presentTitles_);
        std::vector<std::size_t> unplaced;
        for (std::size_t i = 0; i < result_.entries.size(); ++i) {
            store::Entry& entry = result_.entries[i];
            if (titles.take(entry.title)) {
                continue;
            }
            if (auto title = titles.freeTitle(entry.title, taken_[i].group)) {
                result_.renamed.push_back(Renamed{entry.title, *title});
                entry.title = std::move(*title);
            } else {
                unplaced.push_back(i);
            }
        }
        for (auto i = unplaced.rbegin(); i != unplaced.rend(); ++i) {
            Fault fault = rowFault(Problem::TooLong, taken_[*i].row, taken_[*i].counted);
            fault.title = store::cp932::decode(result_.entries[*i].title);
            refuse(std::move(fault));
            result_.entries.erase(result_.entries.begin() + static_cast<std::ptrdiff_t>(*i));
            taken_.erase(taken_.begin() + static_cast<std::ptrdiff_t>(*i));
        }
        if (!unplaced.empty()) {
            std::stable_sort(result_.refused.begin(), result_.refused.end(),
                             [](const Fault& a, const Fault& b) { return a.row < b.row; });
        }
        if (!unplaced.empty() && !options_.skipBad) {
            result_.entries.clear();
            result_.renamed.clear();
            taken_.clear();
        }
        result_.sameTitles = result_.renamed.size();
    }

    void count(const Loss& loss) {
        for (Loss& counted : result_.losses) {
            if (counted.what == loss.what && counted.column == loss.column) {
                ++counted.entries;
                return;
            }
        }
        result_.losses.push_back(Loss{loss.what, loss.column, 1});
    }

    const store::Lines& presentTitles_;
    const ImportOptions& options_;
    ImportResult result_;
    std::vector<Taken> taken_;  // beside result_.entries, one for one
};

void readCsv(const SourceText& source, Collector& collector) {
    std::optional<CsvColumns> columns;
    CsvReader::read(source.text(), [&](std::size_t row, std::span<const std::string_view> fields) {
        if (!columns) {
            columns.emplace(fields);
        } else if (fields.size() != columns->count()) {
            collector.refuse(rowFault(Problem::FieldCount, row));
        } else {
            collector.add(columns->fieldsOf(fields), source.form(), row, Counted::Row,
                          columns->lostOf(fields));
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
        KeePassXmlReader::read(
            utf8, [&](std::size_t entry, const RowFields& fields, std::span<const Lost> lost) {
                std::vector<Loss> losses;
                for (const Lost what : lost) {
                    losses.push_back(Loss{what, {}, 1});
                }
                collector.add(fields, SourceText::Form::Utf8, entry, Counted::Entry, losses);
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
    const SourceText source(bytes, options.encoding);
    const bool xml = looksLikeXml(source.text());
    Collector collector(presentTitles, options, expectedRows(source.text(), xml));
    if (xml) {
        readXml(source, collector);
    } else {
        readCsv(source, collector);
    }
    return collector.finish();
}

store::Secret readImportFile(const std::string& path) {
    std::string read;
    const auto outcome = store::files::readHead(path, kMaxImportBytes + 1, &read);
    store::Secret bytes(std::move(read));
    if (outcome != store::files::ReadOutcome::Read) {
        throw ExchangeError(fileFault(Problem::CannotRead, path));
    }
    if (bytes.view().size() > kMaxImportBytes) {
        throw ExchangeError(fileFault(Problem::TooLarge, path));
    }
    return bytes;
}

ImportResult importFile(const std::string& path, const store::Lines& presentTitles,
                        const ImportOptions& options) {
    const store::Secret bytes = readImportFile(path);
    return importEntries(bytes.view(), presentTitles, options);
}

void refuseIfNotRegularFile(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        throw ExchangeError(fileFault(Problem::NotRegularFile, path));
    }
}

}  // namespace kagirio::exchange
