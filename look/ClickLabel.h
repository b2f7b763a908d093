#pragma once

#include <QLabel>

namespace kagirio::look {

// A label that reports a click, for the panel and the picture that act like buttons.
class ClickLabel final : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace kagirio::look
