#pragma once

#include <functional>

#include <QObject>

class QKeyEvent;
class QWidget;

namespace kagirio::ui {

// Lets a window see every key before the control that has the focus: each key press and
// release aimed at the window or any of its children goes to the window's handlers once,
// then on to the control unchanged. Releases Qt makes up for
// auto-repeat are not passed on to the handler: a held key is released once.
class KeyPreview final : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<void(QKeyEvent&)>;

    KeyPreview(QWidget* window, Handler onPress, Handler onRelease);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool isFirstReceiver(QObject* watched) const;

    QWidget* window_;
    Handler onPress_;
    Handler onRelease_;
};

}  // namespace kagirio::ui
