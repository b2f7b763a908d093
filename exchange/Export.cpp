#include "exchange/Export.h"

#include "exchange/ExchangeError.h"
#include "exchange/KeePassXmlWriter.h"
#include "store/FileSystem.h"

namespace kagirio::exchange {

store::Secret exportEntries(std::span<const store::Entry> entries, ExportFormat format,
                            CsvEncoding encoding) {
    return format == ExportFormat::Csv ? CsvWriter::write(entries, encoding)
                                       : KeePassXmlWriter::write(entries);
}

void writeExportFile(const std::string& path, const store::Secret& bytes, bool overwrite) {
    if (overwrite) {
        store::files::writeAtomically(path, bytes.view());
    } else if (!store::files::createAtomically(path, bytes.view())) {
        throw ExchangeError(fileFault(Problem::FileExists, path));
    }
}

}  // namespace kagirio::exchange
