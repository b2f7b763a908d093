#include "store/LineList.h"

#include <algorithm>
#include <utility>

#include "store/Secret.h"

namespace kagirio::store {

namespace {

const Line kNoLine;

constexpr char kCr = '\r';
constexpr char kLf = '\n';

}  // namespace

LineList::LineList(LineList&& other) noexcept
    : lines_(std::move(other.lines_)), textSize_(std::exchange(other.textSize_, 0)) {
    other.lines_.clear();
}

LineList& LineList::operator=(LineList&& other) noexcept {
    if (this != &other) {
        clear();
        lines_ = std::move(other.lines_);
        textSize_ = std::exchange(other.textSize_, 0);
        other.lines_.clear();
    }
    return *this;
}

LineList::~LineList() {
    clear();
}

LineList LineList::clone() const {
    LineList copy;
    copy.lines_ = lines_;
    copy.textSize_ = textSize_;
    return copy;
}

LineList LineList::fromText(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    LineList list;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            list.append(Line(text.substr(start)));
            break;
        }
        list.append(Line(text.substr(start, end - start)));
        const bool crLf = text[end] == kCr && end + 1 < text.size() && text[end + 1] == kLf;
        start = end + (crLf ? 2 : 1);
    }
    return list;
}

std::string LineList::text() const {
    // Sized up front: a growing string would leave copies of the entries in freed memory.
    std::string text(textSize(), '\0');
    writeText(text.data());
    return text;
}

void LineList::writeText(char* out) const {
    for (const Line& line : lines_) {
        out = std::copy(line.begin(), line.end(), out);
        *out++ = kCr;
        *out++ = kLf;
    }
}

const Line& LineList::at(std::size_t index) const {
    return index < lines_.size() ? lines_[index] : kNoLine;
}

void LineList::append(Line line) {
    textSize_ += line.size() + 2;
    lines_.push_back(std::move(line));
    wipe(line);
}

void LineList::removeAt(std::size_t index) {
    if (index >= lines_.size()) {
        return;
    }
    textSize_ -= lines_[index].size() + 2;
    wipe(lines_[index]);
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
}

void LineList::clear() {
    for (Line& line : lines_) {
        wipe(line);
    }
    lines_.clear();
    textSize_ = 0;
}

}  // namespace kagirio::store
