#include "ui/FileDialog.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QFileDialog>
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

}  // namespace

FileDialog::FileDialog(QString caption, QStringList filters, Purpose purpose)
    : caption_(std::move(caption)), filters_(std::move(filters)), purpose_(purpose) {}

std::optional<Desktop::ChosenFile> FileDialog::choose() const {
    useJapaneseQtTexts();
    QFileDialog dialog(nullptr, caption_);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setNameFilters(filters_);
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
    return Desktop::ChosenFile{dialog.selectedFiles().front(), std::max(filter, 0)};
}

}  // namespace kagirio::ui
