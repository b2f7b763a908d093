#include "look/TitleRowDelegate.h"

#include "look/CaptionFit.h"

namespace kagirio::look {

// The width is left to the list, which lays its rows out across its whole breadth.
QSize TitleRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(0, textRowHeight(option.font));
}

void TitleRowDelegate::initStyleOption(QStyleOptionViewItem* option,
                                       const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->displayAlignment = Qt::AlignLeft | Qt::AlignTop;
}

}  // namespace kagirio::look
