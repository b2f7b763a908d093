#pragma once

#include <QStyledItemDelegate>

namespace kagirio::look {

// Draws the title list's rows as tall as every glyph of the list's font needs, the text at the
// top of the row (textRowHeight), for all rows alike: no item carries a size of its own.
class TitleRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace kagirio::look
