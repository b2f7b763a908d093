#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "store/Line.h"
#include "store/WipingAllocator.h"

namespace kagirio::store {

// The line behaviour every stored file shares: text with CR LF breaks, read whole and split.
// Reading past the last line gives the empty string; removing past the end changes nothing.
// Lines are wiped when removed or when the list dies, since they may hold passwords.
class LineList {
  public:
    LineList() = default;
    LineList(const LineList&) = delete;
    LineList& operator=(const LineList&) = delete;
    LineList(LineList&& other) noexcept;
    LineList& operator=(LineList&&) noexcept;
    ~LineList();

    // A copy, made only where one is meant: a change is made on a copy and kept once saved.
    LineList clone() const;

    // Splits a file's text into lines: CR LF, a lone CR and a lone LF each end a line; the
    // text ends at its first NUL byte; a final line break does not make an extra empty line.
    static LineList fromText(std::string_view text);
    // Every line followed by CR LF; the empty list gives the empty text.
    std::string text() const;
    // The same text written straight into a buffer of textSize() bytes, so it can be built
    // where it is used (a save seals it in place) and nowhere else.
    std::size_t textSize() const { return textSize_; }
    void writeText(char* out) const;

    std::size_t count() const { return lines_.size(); }
    const Line& at(std::size_t index) const;  // the empty line at or past the end
    void append(Line line);
    void removeAt(std::size_t index);  // nothing happens at or past the end
    void clear();

  private:
    std::vector<Line, WipingAllocator<Line>> lines_;
    // The length of text(), kept as lines come and go: a save asks for it before it writes,
    // and counting through every line again cost as much as writing them.
    std::size_t textSize_ = 0;
};

}  // namespace kagirio::store
