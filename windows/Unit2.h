#pragma once

#include <QWidget>

#include "store/Entry.h"
#include "store/Line.h"
#include "ui/Desktop.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kagirio {

class TForm1;

// The entry editor: one modeless window for adding and changing entries. The caption of its
// submit button is the mode: "決定（Insert）" adds, any other caption changes.
class TForm2 final : public QWidget {
    Q_OBJECT
  public:
    TForm2(ui::Desktop& desktop, TForm1& form1);

    // Add: the add caption, shown, the title field focused; the fields keep what they held.
    void startAdd();
    // Change: shown, filled with the entry, the change caption, and the old title held.
    void startChange(const store::Entry& entry, const store::Line& oldTitle);

  private:
    void Button1Click();  // submit
    void Button2Click();  // cancel
    void FormKeyUp(QKeyEvent& key);

    bool isAddMode() const;
    bool readEntry(store::Entry* entry);
    void refuse(QLineEdit* field, const QString& message);
    void finishSubmit();

    ui::Desktop& desktop_;
    TForm1& form1_;

    QLabel* Label1;
    QLineEdit* Edit1;  // title
    QLabel* Label4;
    QLineEdit* Edit2;  // URL
    QLabel* Label2;
    QLineEdit* Edit3;  // login
    QLabel* Label3;
    QLineEdit* Edit4;  // password
    QPushButton* Button1;
    QPushButton* Button2;
    store::Line Label5 = "0";  // the old title of a change, as stored bytes
};

}  // namespace kagirio
