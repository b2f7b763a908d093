#include "windows/FindField.h"

#include <QLineEdit>
#include <QListWidget>

#include "ui/TextBridge.h"

namespace kagirio::windows {

namespace {
// The title list, and the same list with the field below it.
constexpr QRect kListPlace(96, 8, 233, 121);
constexpr QRect kListPlaceAboveField(96, 8, 233, 99);
constexpr QRect kFieldPlace(96, 109, 233, 20);
}  // namespace

FindField::FindField(QWidget& window, QListWidget& list, const store::Book& book)
    : window_(window), list_(list), field_(new QLineEdit(&window)), filter_(book) {
    list_.setGeometry(kListPlace);
    field_->setObjectName(QStringLiteral("findField"));
    field_->setGeometry(kFieldPlace);
    field_->setPlaceholderText(QStringLiteral("タイトル・URL・ログイン名で検索"));
    field_->hide();
}

void FindField::open() {
    list_.setGeometry(kListPlaceAboveField);
    field_->show();
    field_->setFocus();
    field_->selectAll();
}

void FindField::close() {
    field_->clear();
    field_->hide();
    list_.setGeometry(kListPlace);
}

// Emptied by a ui::wipe, not a clear, which would keep the text in the field's undo history.
void FindField::forget() {
    filter_.forget();
    ui::wipeField(*field_);
    close();
}

bool FindField::isOpen() const {
    return field_->isVisible();
}

// The window's own focus, as its keys see it: the window may not be the active one.
bool FindField::hasKeys() const {
    return isOpen() && window_.focusWidget() == field_;
}

void FindField::refresh() {
    filter_.refresh();
    fillList();
}

void FindField::fillList() {
    filter_.fill(list_, field_->text());
}

}  // namespace kagirio::windows
