#include "windows/TitleFilter.h"

#include <QListWidget>

#include "windows/TextBridge.h"

namespace kagirio::windows {

namespace {
constexpr int kTitleRowHeight = 12;

void addTitle(QListWidget& list, const store::Line& title) {
    auto* item = new QListWidgetItem(toScreen(title));
    item->setData(Qt::UserRole, toBytes(title));
    item->setSizeHint(QSize(0, kTitleRowHeight));
    list.addItem(item);
}
}  // namespace

void TitleFilter::refresh() {
    titles_ = book_.titles();
    match_.clear();
    prepared_ = false;
}

void TitleFilter::fill(QListWidget& list, const QString& typed) {
    list.clear();
    if (typed.isEmpty()) {
        for (const store::Line& title : titles_) {
            addTitle(list, title);
        }
        return;
    }
    if (!prepared_) {
        for (const store::Entry& entry : book_.entries()) {
            match_.addEntry(entry.title, entry.url, entry.login);
        }
        prepared_ = true;
    }
    for (const std::size_t position : match_.matching(typed)) {
        addTitle(list, titles_[position]);
    }
}

}  // namespace kagirio::windows
