#include "find/TitleFilter.h"

#include <numeric>

#include <QListWidget>

#include "ui/TextBridge.h"

namespace kagirio::find {

void TitleFilter::refresh() {
    titles_ = book_.titles();
    ids_ = book_.entryIds();
    match_.clear();
    prepared_ = false;
}

void TitleFilter::forget() {
    titles_.clear();
    ids_.clear();
    shown_.clear();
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
            book_.visitFindFields(
                [this](const store::Line& title, const store::Line& url, const store::Line& login) {
                    match_.addEntry(title, url, login);
                });
            prepared_ = true;
        }
        shown_ = match_.matching(typed);
    }
    for (const std::size_t position : shown_) {
        list.addItem(ui::toScreen(titles_[position]));
    }
}

}  // namespace kagirio::find
