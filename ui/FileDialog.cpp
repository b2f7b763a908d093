#include "ui/FileDialog.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

namespace kagirio::ui {

namespace {

// Qt's own texts in Japanese, taken in once, when the first dialog needs them: no other
// window of ours shows a text of Qt's, so the start does not pay for them.
void useJapaneseQtTexts() {
    static bool tried = false;
    if (tried) {
        return;
    }
    tried = true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;  // the dialog speaks English then, and works the same
    }
}

// "csv" of "CSV（UTF-8） (*.csv)".
QString extensionOf(const QString& filter) {
    static const QRegularExpression kPattern(QStringLiteral("\\(\\*\\.([^ )]+)"));
    const QRegularExpressionMatch match = kPattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The folder of the last file chosen in a dialog of this run, for export and import alike.
QString& lastFolder() {
    static QString folder;
    return folder;
}

// Where a dialog opens: the last folder chosen while it is still there, else the user's home.
// Never the program's current folder, which is the data folder when no other was named: an
// export left there would sit beside data.dat unencrypted, and travel with it when the folder
// is synchronised.
QString startFolder() {
    const QString& last = lastFolder();
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

}  // namespace

FileDialog::FileDialog(QString caption, QStringList filters, Purpose purpose)
    : caption_(std::move(caption)), filters_(std::move(filters)), purpose_(purpose) {}

std::optional<Desktop::ChosenFile> FileDialog::choose() const {
    useJapaneseQtTexts();
    QFileDialog dialog(nullptr, caption_);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setNameFilters(filters_);
    dialog.setDirectory(startFolder());
    if (purpose_ == Purpose::Write) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(extensionOf(filters_.value(0)));
        QObject::connect(
            &dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog](const QString& filter) { dialog.setDefaultSuffix(extensionOf(filter)); });
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const auto filter = static_cast<int>(filters_.indexOf(dialog.selectedNameFilter()));
    const QString path = dialog.selectedFiles().front();
    lastFolder() = QFileInfo(path).absolutePath();
    return Desktop::ChosenFile{path, std::max(filter, 0)};
}

}  // namespace kagirio::ui
