/*
 * Fills a list widget with the stored titles that match a typed text, working through positions in
 * the title snapshot refresh() takes, so refresh() has to follow each change of the book.
 */
#include "windows/TitleFilter.h"

#include <numeric>

#include <QListWidget>

#include "windows/TextBridge.h"

namespace kagirio::windows {

void TitleFilter::refresh() {
    titles_ = book_.titles();
    match_.clear();
    prepared_ = false;
}

void TitleFilter::fill(QListWidget& list, const QString& typed) {
    list.clear();
    if (typed.isEmpty()) {
        shown_.resize(titles_.size());
        std::iota(shown_.begin(), shown_.end(), std::size_t{0});
    } else {
        if (!prepared_) {
            // The matcher is fed on the first non-empty text after a refresh(), and later texts
            // reuse it.
            for (const store::Entry& entry : book_.entries()) {
                match_.addEntry(entry.title, entry.url, entry.login);
            }
            prepared_ = true;
        }
        shown_ = match_.matching(typed);
    }
    for (const std::size_t position : shown_) {
        list.addItem(toScreen(titles_[position]));
    }
}

}  // namespace kagirio::windows
