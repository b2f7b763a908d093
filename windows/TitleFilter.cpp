#include "windows/TitleFilter.h"

#include <QListWidget>

#include "windows/CaptionFit.h"
#include "windows/TextBridge.h"

namespace kagirio::windows {

namespace {
// rowHeight: textRowHeight of the list's font, worked out once per filling.
void addTitle(QListWidget& list, const store::Line& title, int rowHeight) {
    auto* item = new QListWidgetItem(toScreen(title));
    item->setData(Qt::UserRole, toBytes(title));
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    item->setSizeHint(QSize(0, rowHeight));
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
    const int rowHeight = textRowHeight(list.font());
    if (typed.isEmpty()) {
        for (const store::Line& title : titles_) {
            addTitle(list, title, rowHeight);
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
        addTitle(list, titles_[position], rowHeight);
    }
}

}  // namespace kagirio::windows
