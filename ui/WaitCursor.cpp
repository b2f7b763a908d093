#include "ui/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace kagirio::ui {

WaitCursor::WaitCursor() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

WaitCursor::~WaitCursor() {
    QGuiApplication::restoreOverrideCursor();
}

}  // namespace kagirio::ui
