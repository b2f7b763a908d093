#pragma once

#include <utility>
#include <vector>

#include <QClipboard>
#include <QLineEdit>
#include <QObject>
#include <QPointer>

class QMimeData;

namespace kagirio::ui {

// What the program's secret fields put on the clipboard or the primary selection: a whole
// value, a part of it, a mere selection, from any window. Every such copy is a secret copy:
// marked for clipboard managers not to keep (x-kde-passwordManagerHint "secret"), holding
// characters of its own that are overwritten when the clipboard lets it go. Each copy is
// known by the clipboard's data object itself, not by its text, so taking it off touches
// nothing else, however alike: a text copied elsewhere stays.
class CopyWatch final : public QObject {
    Q_OBJECT
  public:
    explicit CopyWatch(QObject* parent = nullptr);

    // Puts a text on the clipboard as a secret copy and records it as ours.
    void copySecret(const QString& text);
    // Clears the clipboard and the selection where either still holds one of our copies, and
    // forgets them all.
    void takeOff();

  private:
    friend class WatchedField;
    void putSecret(const QString& text, QClipboard::Mode mode);
    void onChanged(QClipboard::Mode mode);

    int handlingField_ = 0;  // a watched field is handling an event: what it copies is ours
    bool putting_ = false;   // our own copy is being put in place of the field's
    std::vector<std::pair<QClipboard::Mode, QPointer<const QMimeData>>> copies_;
};

// A line edit whose copies a CopyWatch knows: whatever reaches the clipboard while the field
// handles an event (a key, a click that selects) or while its context menu is up (whose
// "Copy" runs once the menu is answered, after the field's event is over) is its copy, and
// is replaced at once by a secret copy of the same text.
class WatchedField final : public QLineEdit {
    Q_OBJECT
  public:
    WatchedField(CopyWatch& watch, QWidget* parent);

  protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    CopyWatch& watch_;
};

}  // namespace kagirio::ui
