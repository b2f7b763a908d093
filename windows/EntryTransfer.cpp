#include "windows/EntryTransfer.h"

#include <algorithm>
#include <span>
#include <vector>

#include <QFile>
#include <QFileInfo>

#include "exchange/ExchangeError.h"
#include "exchange/Export.h"
#include "exchange/Import.h"
#include "exchange/Messages.h"
#include "store/Cp932.h"
#include "ui/OffThread.h"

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

// Lines of a list, at most kRowsListed of them, then how many more there are.
template <typename Item, typename Line>
QString listed(const std::vector<Item>& items, Line line) {
    QString shown;
    const std::size_t count = std::min(items.size(), kRowsListed);
    for (std::size_t i = 0; i < count; ++i) {
        shown += u'\n' + text(line(items[i]));
    }
    if (items.size() > count) {
        shown += QStringLiteral("\n…ほか %1 件").arg(items.size() - count);
    }
    return shown;
}

// The refused rows under the line that says nothing came in.
QString refusedRows(const std::vector<exchange::Fault>& refused) {
    return text(exchange::nothingImported(kJapanese)) +
           listed(refused, [](const exchange::Fault& fault) {
               return exchange::describe(fault, kJapanese);
           });
}

// How many entries the titles and logins shown before a file is read as Shift_JIS.
constexpr std::size_t kEntriesShown = 5;

// The first titles and logins of a file as they would be stored when read as Shift_JIS, so
// the user can see whether that is what the file holds: a file in another encoding shows
// wrong characters ("ÉtÉ" of Windows-1252 as "ﾉtﾉ").
QString shiftJisQuestion(const exchange::ImportResult& result) {
    QString shown = QStringLiteral(
        "このファイルは UTF-8 ではありません。シフトJIS として読むと、最初の項目は次のように"
        "保存されます。\n");
    const std::size_t count = std::min(result.entries.size(), kEntriesShown);
    for (std::size_t i = 0; i < count; ++i) {
        shown += QStringLiteral("\nタイトル「%1」 ログイン「%2」")
                     .arg(text(store::cp932::decode(result.entries[i].title)),
                          text(store::cp932::decode(result.entries[i].login)));
    }
    for (std::size_t i = 0; count == 0 && i < std::min(result.refused.size(), kEntriesShown); ++i) {
        shown += QStringLiteral("\nタイトル「%1」").arg(text(result.refused[i].title));
    }
    return shown + QStringLiteral("\n\nシフトJIS として読み込みますか？");
}

// The rows that cannot come in, each with its title and every character the store cannot
// keep, and the choice between the others and none.
QString partialQuestion(const exchange::ImportResult& result) {
    return QStringLiteral("次の %1 件は読み込めません。").arg(result.refused.size()) +
           listed(result.refused,
                  [](const exchange::Fault& fault) {
                      return exchange::describeWithTitle(fault, kJapanese);
                  }) +
           QStringLiteral(
               "\n\n読み込める %1 件だけを読み込みますか？"
               "（「いいえ」では何も読み込みません）")
               .arg(result.entries.size());
}

QString lossQuestion(const std::vector<exchange::Loss>& losses) {
    QString shown = text(exchange::lossSummary(kJapanese));
    for (const exchange::Loss& loss : losses) {
        shown += u'\n' + text(exchange::lossLine(loss, kJapanese));
    }
    return shown + QStringLiteral("\n\nこのまま読み込みますか？");
}

QString importReport(const exchange::ImportResult& result) {
    QString shown =
        text(exchange::importSummary(result.entries.size(), result.sameTitles, kJapanese));
    if (!result.renamed.empty()) {
        shown += QStringLiteral("\n\n") +
                 text(exchange::renamedSummary(result.renamed.size(), kJapanese)) +
                 listed(result.renamed, [](const exchange::Renamed& renamed) {
                     return exchange::renamedLine(renamed, kJapanese);
                 });
    }
    return shown;
}

}  // namespace

EntryTransfer::EntryTransfer(ui::Desktop& desktop, ui::Runtime& runtime, store::Book& book,
                             QWidget& window)
    : desktop_(desktop), book_(book), offThread_(new ui::OffThread(desktop, runtime, window)) {}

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
                              exchange::exportEntries(entries, form.format, form.encoding), replace,
                              book_.folder());
    desktop_.showMessage(text(exchange::exportSummary(entries.size(), kJapanese)));
}

void EntryTransfer::importEntries(std::function<void()> imported) {
    if (offThread_->busy()) {
        return;
    }
    const std::optional<QString> path = desktop_.chooseFileToRead(
        QStringLiteral("読み込み"),
        {QStringLiteral("CSV・KeePass XML (*.csv *.xml)"), QStringLiteral("すべてのファイル (*)")});
    if (!path) {
        return;
    }
    // A pipe would keep the worker waiting until someone writes to it, and a device such as
    // /dev/zero would never end.
    exchange::refuseIfNotRegularFile(localPath(*path));
    startReading(localPath(*path), std::move(imported));
}

void EntryTransfer::drop() {
    offThread_->drop();
}

// Read once: a file that does not say it is CP932 is read again from memory as CP932 when it
// is not UTF-8, never from disk a second time (it may have changed meanwhile).
EntryTransfer::Reading EntryTransfer::read(const std::string& path, const store::Lines& titles) {
    const store::Secret bytes = exchange::readImportFile(path);
    try {
        return Reading{exchange::importEntries(bytes.view(), titles, {.skipBad = true}), false};
    } catch (const exchange::ExchangeError& failure) {
        if (failure.fault().problem != exchange::Problem::NotSaidCp932) {
            throw;
        }
    }
    return Reading{
        exchange::importEntries(bytes.view(), titles,
                                {.skipBad = true, .encoding = exchange::SourceEncoding::Cp932}),
        true};
}

// The worker gets copies: the path and the titles the new entries must not repeat.
void EntryTransfer::startReading(std::string path, std::function<void()> imported) {
    store::Lines titles = book_.titles();
    offThread_->run([path, titles] { return read(path, titles); },
                    [this, path, titles, imported = std::move(imported)](Reading reading) {
                        // An entry added meanwhile may have taken a title the file gives.
                        if (book_.titles() != titles) {
                            startReading(path, imported);
                            return;
                        }
                        take(reading, imported);
                    });
}

bool EntryTransfer::userTakes(const Reading& reading) {
    const exchange::ImportResult& result = reading.result;
    if (reading.asShiftJis && !desktop_.confirmDefaultNo(shiftJisQuestion(result))) {
        return false;
    }
    if (!result.refused.empty()) {
        if (result.entries.empty()) {
            desktop_.showError(refusedRows(result.refused));
            return false;
        }
        if (!desktop_.confirmDefaultNo(partialQuestion(result))) {
            return false;
        }
    }
    return result.losses.empty() || desktop_.confirmDefaultNo(lossQuestion(result.losses));
}

void EntryTransfer::take(const Reading& reading, std::function<void()> imported) {
    if (!userTakes(reading)) {
        return;
    }
    const exchange::ImportResult& result = reading.result;
    if (!result.entries.empty()) {
        book_.add(std::span<const store::Entry>(result.entries));
    }
    desktop_.showMessage(importReport(result));
    if (!result.entries.empty()) {
        imported();
    }
}

}  // namespace kagirio::windows
