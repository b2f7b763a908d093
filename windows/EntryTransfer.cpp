#include "windows/EntryTransfer.h"

#include <algorithm>
#include <span>
#include <vector>

#include <QFile>
#include <QFileInfo>

#include "exchange/Export.h"
#include "exchange/Import.h"
#include "exchange/Messages.h"

namespace kagirio::windows {

namespace {

constexpr auto kJapanese = exchange::Language::Japanese;
// How many refused rows a box lists; a file with many more is better read in its editor.
constexpr std::size_t kRowsListed = 10;

// The export's file types, in this order.
struct ExportForm {
    const char16_t* filter;
    exchange::ExportFormat format;
    exchange::CsvEncoding encoding;
};
constexpr ExportForm kExportForms[] = {
    {u"CSV（UTF-8） (*.csv)", exchange::ExportFormat::Csv, exchange::CsvEncoding::Utf8},
    {u"CSV（シフトJIS） (*.csv)", exchange::ExportFormat::Csv, exchange::CsvEncoding::Cp932},
    {u"KeePass XML (*.xml)", exchange::ExportFormat::KeePassXml, exchange::CsvEncoding::Utf8},
};

QStringList exportFilters() {
    QStringList filters;
    for (const ExportForm& form : kExportForms) {
        filters << QString::fromUtf16(form.filter);
    }
    return filters;
}

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The refused rows under the line that says nothing came in, at most kRowsListed of them.
QString refusedRows(const std::vector<exchange::Fault>& refused) {
    QString shown = text(exchange::nothingImported(kJapanese));
    const std::size_t listed = std::min(refused.size(), kRowsListed);
    for (std::size_t i = 0; i < listed; ++i) {
        shown += u'\n' + text(exchange::describe(refused[i], kJapanese));
    }
    if (refused.size() > listed) {
        shown += QStringLiteral("\n…ほか %1 件").arg(refused.size() - listed);
    }
    return shown;
}

}  // namespace

EntryTransfer::EntryTransfer(ui::Desktop& desktop, store::Book& book)
    : desktop_(desktop), book_(book) {}

void EntryTransfer::exportEntries() {
    if (!desktop_.confirmDefaultNo(text(exchange::kExportWarning) +
                                   QStringLiteral("\n\n書き出しますか？"))) {
        return;
    }
    const std::optional<ui::Desktop::ChosenFile> chosen =
        desktop_.chooseFileToWrite(QStringLiteral("書き出し"), exportFilters());
    if (!chosen) {
        return;
    }
    // The dialog asked before a file there was replaced; one that turns up since is kept.
    const bool replace = QFileInfo::exists(chosen->path);
    const ExportForm& form =
        kExportForms[std::clamp(chosen->filter, 0, static_cast<int>(std::size(kExportForms)) - 1)];
    const std::vector<store::Entry> entries = book_.entries();
    exchange::writeExportFile(localPath(chosen->path),
                              exchange::exportEntries(entries, form.format, form.encoding),
                              replace);
    desktop_.showMessage(text(exchange::exportSummary(entries.size(), kJapanese)));
}

bool EntryTransfer::importEntries() {
    const std::optional<QString> path = desktop_.chooseFileToRead(
        QStringLiteral("読み込み"),
        {QStringLiteral("CSV・KeePass XML (*.csv *.xml)"), QStringLiteral("すべてのファイル (*)")});
    if (!path) {
        return false;
    }
    const exchange::ImportResult result =
        exchange::importFile(localPath(*path), book_.titles(), {});
    if (!result.refused.empty()) {
        desktop_.showError(refusedRows(result.refused));
        return false;
    }
    if (!result.entries.empty()) {
        book_.add(std::span<const store::Entry>(result.entries));
    }
    desktop_.showMessage(
        text(exchange::importSummary(result.entries.size(), result.sameTitles, kJapanese)));
    return !result.entries.empty();
}

}  // namespace kagirio::windows
