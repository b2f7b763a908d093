#pragma once

#include <string>
#include <string_view>

namespace kagirio::exchange {

// The mark a UTF-8 file may begin with; a file written for spreadsheet programs does.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The text of a file being read, told by its bytes: a BOM means UTF-8 or UTF-16 (little- or
// big-endian); without one the text is UTF-8 when it is valid UTF-8, else CP932 when every
// byte decodes as such. UTF-16 is turned into UTF-8; CP932 stays as it is, so its bytes reach
// the store unchanged. Throws ExchangeError (NotText) for anything else.
class SourceText {
  public:
    enum class Form { Utf8, Cp932 };

    explicit SourceText(std::string_view bytes);
    SourceText(const SourceText&) = delete;
    SourceText& operator=(const SourceText&) = delete;
    ~SourceText();

    std::string_view text() const { return text_; }  // without the BOM
    Form form() const { return form_; }

  private:
    std::string converted_;  // the UTF-8 form of UTF-16 text, wiped at the end
    std::string_view text_;
    Form form_ = Form::Utf8;
};

}  // namespace kagirio::exchange
