#include "windows/TitleFilter.h"

#include <QListWidget>

#include "windows/TextBridge.h"

namespace kagirio::windows {

namespace {
constexpr int kTitleRowHeight = 12;
}  // namespace

void TitleFilter::take(const store::Book& book) {
    match_.clear();
    titles_.clear();
    for (const store::Entry& entry : book.entries()) {
        match_.addEntry(entry.title, entry.url, entry.login);
        titles_.push_back(entry.title);
    }
}

void TitleFilter::fill(QListWidget& list, const QString& typed) const {
    list.clear();
    for (const std::size_t position : match_.matching(typed)) {
        const store::Line& title = titles_[position];
        auto* item = new QListWidgetItem(toScreen(title));
        item->setData(Qt::UserRole, toBytes(title));
        item->setSizeHint(QSize(0, kTitleRowHeight));
        list.addItem(item);
    }
}

}  // namespace kagirio::windows
