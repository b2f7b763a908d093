#include "exchange/CsvReader.h"

#include <vector>

#include "exchange/ExchangeError.h"
#include "store/Secret.h"

namespace kagirio::exchange {

namespace {

// One pass over the text; fields are gathered in a buffer reused from row to row.
class Parser {
  public:
    Parser(std::string_view text, const CsvReader::RowHandler& handleRow)
        : text_(text), handleRow_(handleRow) {}
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    ~Parser() {
        for (std::string& field : fields_) {
            store::wipe(field);
        }
    }

    void run() {
        while (at_ < text_.size()) {
            readRow();
        }
    }

  private:
    void readRow() {
        ++row_;
        fieldCount_ = 0;
        bool more = true;
        while (more) {
            std::string& field = nextField();
            more = at_ < text_.size() && text_[at_] == '"' ? readQuoted(field) : readPlain(field);
        }
        const bool empty = fieldCount_ == 1 && fields_[0].empty() && !quotedSeen_;
        if (!empty) {
            handleRow_(row_, std::span<const std::string>(fields_.data(), fieldCount_));
        }
        quotedSeen_ = false;
    }

    std::string& nextField() {
        if (fieldCount_ == fields_.size()) {
            fields_.emplace_back();
        }
        std::string& field = fields_[fieldCount_++];
        store::wipe(field);
        return field;
    }

    // Reads up to a comma (true: another field follows) or the end of the row (false).
    bool readPlain(std::string& field) {
        const std::size_t end = text_.find_first_of(",\r\n", at_);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
        field.append(text_.substr(at_, stop - at_));
        at_ = stop;
        return endOfField();
    }

    bool readQuoted(std::string& field) {
        quotedSeen_ = true;
        ++at_;  // the opening quote
        for (;;) {
            const std::size_t quote = text_.find('"', at_);
            if (quote == std::string_view::npos) {
                broken();
            }
            field.append(text_.substr(at_, quote - at_));
            at_ = quote + 1;
            if (at_ < text_.size() && text_[at_] == '"') {
                field += '"';
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '\r' &&
                text_[at_] != '\n') {
                broken();
            }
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

    [[noreturn]] void broken() const { throw ExchangeError(rowFault(Problem::BrokenQuotes, row_)); }

    const std::string_view text_;
    const CsvReader::RowHandler& handleRow_;
    std::vector<std::string> fields_;
    std::size_t fieldCount_ = 0;
    std::size_t at_ = 0;
    std::size_t row_ = 0;
    bool quotedSeen_ = false;
};

}  // namespace

void CsvReader::read(std::string_view text, const RowHandler& handleRow) {
    Parser(text, handleRow).run();
}

}  // namespace kagirio::exchange
