#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "ui/Desktop.h"

namespace kagirio::ui {

// The desktop's file dialog, modal, for a file to read or to write. It opens in the folder
// of the last file chosen in this run (while that folder is there), else in the user's home. Its
// own texts (buttons, labels, the question before a file is replaced) are Qt's, in Japanese where
// Qt's Japanese translation is installed (Debian package qt6-translations-l10n).
class FileDialog {
  public:
    enum class Purpose { Read, Write };

    FileDialog(QString caption, QStringList filters, Purpose purpose);

    // The chosen file and filter; nullopt when the user cancels. A file to write gets the
    // chosen filter's extension when none was typed; an existing one only after the dialog
    // asked whether to replace it.
    std::optional<Desktop::ChosenFile> choose() const;

  private:
    QString caption_;
    QStringList filters_;
    Purpose purpose_;
};

}  // namespace kagirio::ui
