#include "exchange/CsvReader.h"

#include <deque>
#include <vector>

#include "exchange/ExchangeError.h"
#include "store/Secret.h"

namespace kagirio::exchange {

namespace {

bool endsField(char c) {
    return c == ',' || c == '\r' || c == '\n';
}

// One pass over the text. A field is a view into the text itself, unless it held doubled
// quotes: then it is kept, unquoted, in a string of the row's, wiped when the row is done.
class Parser {
  public:
    Parser(std::string_view text, const CsvReader::RowHandler& handleRow)
        : text_(text), handleRow_(handleRow) {}
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    ~Parser() { forgetUnquoted(); }

    void run() {
        while (at_ < text_.size()) {
            readRow();
        }
    }

  private:
    void readRow() {
        ++row_;
        fields_.clear();
        bool quoted = false;
        bool more = true;
        while (more) {
            const bool opensQuote = at_ < text_.size() && text_[at_] == '"';
            quoted = quoted || opensQuote;
            more = opensQuote ? readQuoted() : readPlain();
        }
        const bool empty = fields_.size() == 1 && fields_[0].empty() && !quoted;
        if (!empty) {
            handleRow_(row_, fields_);
        }
        forgetUnquoted();
    }

    // Reads up to a comma (true: another field follows) or the end of the row (false).
    bool readPlain() {
        std::size_t stop = at_;
        while (stop < text_.size() && !endsField(text_[stop])) {
            ++stop;
        }
        fields_.push_back(text_.substr(at_, stop - at_));
        at_ = stop;
        return endOfField();
    }

    bool readQuoted() {
        ++at_;  // the opening quote
        std::string* unquoted = nullptr;
        std::size_t start = at_;
        for (;;) {
            const std::size_t quote = text_.find('"', at_);
            if (quote == std::string_view::npos) {
                broken();
            }
            at_ = quote + 1;
            if (at_ < text_.size() && text_[at_] == '"') {
                // A doubled quote: from here on the field is gathered apart from the text.
                if (unquoted == nullptr) {
                    unquoted = &unquoted_.emplace_back();
                }
                unquoted->append(text_.substr(start, at_ - start));
                start = ++at_;
                continue;
            }
            if (at_ < text_.size() && !endsField(text_[at_])) {
                broken();
            }
            const std::string_view last = text_.substr(start, quote - start);
            if (unquoted != nullptr) {
                unquoted->append(last);
            }
            fields_.push_back(unquoted != nullptr ? std::string_view(*unquoted) : last);
            return endOfField();
        }
    }

    // Past the comma or line break that ends a field; true when a comma said more follows.
    bool endOfField() {
        if (at_ >= text_.size()) {
            return false;
        }
        const char c = text_[at_++];
        if (c == ',') {
            return true;
        }
        if (c == '\r' && at_ < text_.size() && text_[at_] == '\n') {
            ++at_;
        }
        return false;
    }

    void forgetUnquoted() {
        for (std::string& field : unquoted_) {
            store::wipe(field);
        }
        unquoted_.clear();
    }

    [[noreturn]] void broken() const { throw ExchangeError(rowFault(Problem::BrokenQuotes, row_)); }

    const std::string_view text_;
    const CsvReader::RowHandler& handleRow_;
    std::vector<std::string_view> fields_;
    // Stable while the row is read, so views into them stay valid.
    std::deque<std::string> unquoted_;
    std::size_t at_ = 0;
    std::size_t row_ = 0;
};

}  // namespace

void CsvReader::read(std::string_view text, const RowHandler& handleRow) {
    Parser(text, handleRow).run();
}

}  // namespace kagirio::exchange
