/*
 * Turns a left-button release over the label into a click.
 */
#include "look/ClickLabel.h"

#include <QMouseEvent>

namespace kagirio::look {

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Qt also delivers the release here after a drag off the label, hence the bounds test.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

}  // namespace kagirio::look
