// Export and import of 10,000 entries beside the floor under them: the same number of bytes
// written plainly (a fresh file, flushed, renamed over the old one, the folder flushed). An
// export builds its text and writes it the same way; an import reads a file, tells its
// encoding and form, and turns every row into an entry. Each in the three forms: CSV in UTF-8,
// CSV in CP932, KeePass XML.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <QByteArray>
#include <QXmlStreamReader>

#include "ScratchFolder.h"
#include "exchange/Export.h"
#include "exchange/Import.h"
#include "store/Cp932.h"
#include "store/Entry.h"

namespace kagirio::exchange {
namespace {

constexpr int kEntries = 10000;

struct Form {
    const char* file;
    ExportFormat format;
    CsvEncoding encoding;
};

constexpr std::array<Form, 3> kForms{{
    {"export.csv", ExportFormat::Csv, CsvEncoding::Utf8},
    {"export-cp932.csv", ExportFormat::Csv, CsvEncoding::Cp932},
    {"export.xml", ExportFormat::KeePassXml, CsvEncoding::Utf8},
}};

// Japanese and Latin titles, logins and passwords of the lengths people give them.
const std::vector<store::Entry>& entries() {
    static const std::vector<store::Entry> all = [] {
        const std::array<std::string, 5> words{"会社のアカウント", "ネット銀行", "メール（個人）",
                                               "Online Shop", "ガス・電気の契約"};
        std::vector<store::Entry> made;
        made.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i) {
            const std::string n = std::to_string(i);
            made.push_back(store::Entry{*store::cp932::encode(words[i % words.size()] + " " + n),
                                        "https://site" + n + ".example/login?a=1&b=2",
                                        i % 3 == 0 ? "*" : "user" + n + "@example.jp",
                                        "Pa\"ss,w0rd-" + n + "-x7Qp!"});
        }
        return made;
    }();
    return all;
}

void writeFlushRename(const std::string& name, const std::string& bytes) {
    const std::string temporary = name + ".plain";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), name.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), "plain write");
    }
    const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::fsync(folder) != 0 || ::close(folder) != 0) {
        throw std::system_error(errno, std::generic_category(), "folder flush");
    }
}

void countEntries(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_Export(benchmark::State& state) {
    const Form& form = kForms[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        writeExportFile(form.file, exportEntries(entries(), form.format, form.encoding), true,
                        std::filesystem::current_path());
    }
    state.SetLabel(form.file);
    countEntries(state);
}

void BM_PlainWriteOfTheExportedBytes(benchmark::State& state) {
    const Form& form = kForms[static_cast<std::size_t>(state.range(0))];
    const std::string bytes(exportEntries(entries(), form.format, form.encoding).size(), 'x');
    for (auto _ : state) {
        writeFlushRename(std::string("plain-") + form.file, bytes);
    }
    state.SetLabel(form.file);
    countEntries(state);
}

void BM_Import(benchmark::State& state) {
    const Form& form = kForms[static_cast<std::size_t>(state.range(0))];
    writeExportFile(form.file, exportEntries(entries(), form.format, form.encoding), true,
                    std::filesystem::current_path());
    const store::Lines present;
    // A Shift_JIS file comes in only when the user names its encoding.
    const ImportOptions options{.encoding = form.encoding == CsvEncoding::Cp932
                                                ? SourceEncoding::Cp932
                                                : SourceEncoding::Detect};
    for (auto _ : state) {
        const ImportResult result = importFile(form.file, present, options);
        if (result.entries.size() != kEntries) {
            state.SkipWithError("the import did not give every entry back");
        }
    }
    state.SetLabel(form.file);
    countEntries(state);
}

// What Qt's XML reader alone takes to go through the exported KeePass XML file, token by
// token, without looking at anything: the floor under an XML import.
void BM_XmlReaderAlone(benchmark::State& state) {
    const Form& form = kForms[2];
    const store::Secret bytes = exportEntries(entries(), form.format, form.encoding);
    const QByteArray xml(bytes.view().data(), static_cast<qsizetype>(bytes.size()));
    for (auto _ : state) {
        QXmlStreamReader reader(xml);
        while (!reader.atEnd()) {
            reader.readNext();
        }
        benchmark::DoNotOptimize(reader.hasError());
    }
    state.SetLabel(form.file);
    countEntries(state);
}

// Files are written and read in a folder of our own; the clock on the wall, since the writes
// wait for the disk.
BENCHMARK(BM_Export)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteOfTheExportedBytes)
    ->DenseRange(0, 2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlReaderAlone)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kagirio::exchange

int main(int argc, char** argv) {
    return kagirio::bench::runInScratchFolder(argc, argv);
}
