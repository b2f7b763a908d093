#include "cli/Companion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <ostream>
#include <span>
#include <utility>
#include <vector>

#include "cli/CliText.h"
#include "cli/SessionBus.h"
#include "cli/Terminal.h"
#include "exchange/ExchangeError.h"
#include "exchange/Export.h"
#include "exchange/Import.h"
#include "store/Backups.h"
#include "store/Cp932.h"
#include "store/EntryFile.h"
#include "store/FileError.h"
#include "store/FileMerge.h"
#include "store/FolderCheck.h"
#include "store/FolderLock.h"
#include "store/Messages.h"
#include "store/PasswordGenerator.h"
#include "store/ServiceActivation.h"
#include "store/StoreError.h"

namespace kagirio::cli {

std::string defaultDataFolder() {
    const char* const dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && *dataHome != '\0') {
        return std::string(dataHome) + "/kagirio";
    }
    const char* const home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/share/kagirio";
}

std::string launcherBeside() {
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    return failed ? std::string("kagirio") : (self.parent_path() / "kagirio").string();
}

Companion::Companion(exchange::Language language, std::ostream& out, std::ostream& err)
    : language_(language), out_(out), err_(err) {}

int Companion::fail(const std::string& message) {
    err_ << message << '\n';
    return kFailed;
}

int Companion::run(const Arguments& arguments) {
    try {
        switch (arguments.command) {
            case Arguments::Command::Help:
                out_ << usage(language_, arguments.helpFor) << std::flush;
                return out_ ? kSucceeded : fail(outputFailed(language_));
            case Arguments::Command::Version:
                out_ << versionLine() << '\n' << std::flush;
                return out_ ? kSucceeded : fail(outputFailed(language_));
            case Arguments::Command::Generate:
                return generate(arguments.recipe);
            case Arguments::Command::Merge:
                return mergeCopies(arguments);
            case Arguments::Command::SecretService:
                return secretService(arguments);
            default:
                return withBook(arguments);
        }
    } catch (const exchange::ExchangeError& failure) {
        return fail(exchange::describe(failure.fault(), language_));
    } catch (const store::StoreError& failure) {
        return fail(store::describe(failure.report(), language_));
    } catch (const std::exception& failure) {
        return fail(failure.what());  // the library's own words: nothing of ours went wrong
    }
}

int Companion::generate(const store::GeneratorRecipe& recipe) {
    const store::Secret password = store::generatePassword(recipe);
    out_ << password.view() << '\n' << std::flush;
    return out_ ? kSucceeded : fail(outputFailed(language_));
}

int Companion::withBook(const Arguments& arguments) {
    // The file is named from where the command ran; the book is given the data folder.
    const std::string path = std::filesystem::absolute(arguments.file).string();
    // What the file alone decides is said before a password is asked and a key derived.
    checkFile(arguments, path);
    const std::string folder = arguments.folder.value_or(defaultDataFolder());
    if (const store::FolderProblem problem = store::checkDataFolder(folder);
        problem != store::FolderProblem::None) {
        // A folder that cannot serve is a command line to mend, as the program says it too.
        err_ << folderRefused(problem, folder, language_) << '\n';
        return kMisused;
    }
    store::Book book(folder, store::KdfParams::production(), store::FolderLock::Holder::Companion);
    // An import in place whose folder flush failed is made: said, and the command succeeds.
    book.setNotDurableReport([this](const store::Report& report) {
        err_ << store::describe(report, language_) << '\n';
    });
    if (book.folderState() == store::FolderLock::State::TakenByAnotherCopy) {
        return fail(folderInUse(folder, language_));
    }
    // Read only, and why: an import then ends with saving stopped, which alone says no reason.
    if (const std::optional<store::Report> notice = book.folderNotice()) {
        err_ << store::describe(*notice, language_) << '\n';
    }
    book.readPasswordFile();
    if (book.needsFirstStart()) {
        return fail(firstStartPending(language_));
    }
    if (!logIn(book)) {
        return kFailed;
    }
    return arguments.command == Arguments::Command::Export ? exportEntries(book, arguments, path)
                                                           : importEntries(book, arguments, path);
}

// An export's file that exists without --force, an import's file that cannot be read. The
// export checks again as it writes: the file may come meanwhile.
void Companion::checkFile(const Arguments& arguments, const std::string& path) const {
    if (arguments.command == Arguments::Command::Export) {
        std::error_code failed;
        const auto status = std::filesystem::symlink_status(path, failed);
        if (!arguments.force && std::filesystem::exists(status)) {
            throw exchange::ExchangeError(exchange::fileFault(exchange::Problem::FileExists, path));
        }
        return;
    }
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    const bool readable = file >= 0 && ::fstat(file, &status) == 0 && !S_ISDIR(status.st_mode);
    if (file >= 0) {
        ::close(file);
    }
    if (!readable) {
        throw exchange::ExchangeError(exchange::fileFault(exchange::Problem::CannotRead, path));
    }
}

// The master password, asked only when there is one; an older plain data file that could not
// be sealed is reported and read all the same.
bool Companion::logIn(store::Book& book) {
    std::optional<store::Secret> typed = store::Secret();
    if (book.hasPassword() && !askPassword(passwordPrompt(language_), &typed)) {
        return false;
    }
    std::optional<store::Report> report;
    if (!typed || !book.logInHere(std::move(*typed), &report)) {
        fail(wrongPassword(language_));
        return false;
    }
    if (report) {
        err_ << store::describe(*report, language_) << '\n';
    }
    return true;
}

bool Companion::askPassword(const std::string& prompt, std::optional<store::Secret>* typed) {
    PasswordLine line = readMasterPassword(prompt);
    if (line.outcome != PasswordLine::Outcome::Read) {
        fail(line.outcome == PasswordLine::Outcome::TooLong
                 ? passwordLineTooLong(kMaxPasswordLineBytes, language_)
                 : passwordNotRead(language_));
        return false;
    }
    // The terminal gives UTF-8; the store keeps the password's CP932 bytes.
    std::optional<store::Line> stored = store::cp932::encode(line.password.view());
    *typed =
        stored ? std::optional<store::Secret>(store::Secret(std::move(*stored))) : std::nullopt;
    return true;
}

// What the files alone decide is said before a password is asked. A wrong password ends the
// merge: git then reports the conflict as it would without a driver.
int Companion::mergeCopies(const Arguments& arguments) {
    const std::string& ours = arguments.mergeFiles[1];
    const std::string& theirs = arguments.mergeFiles[2];
    // OURS named data.dat is a data folder's book (a conflict copy merged by hand): its folder
    // is held from before it is read, as the companion holds it for an import, and the version
    // replaced goes into its backups. A git merge driver's files have names of git's own.
    std::optional<store::FolderLock> lock;
    std::optional<store::Backups> backups;
    if (std::filesystem::path(ours).filename() == store::EntryFile::kFileName) {
        const std::filesystem::path folder = std::filesystem::absolute(ours).parent_path();
        lock.emplace(folder, store::FolderLock::Holder::Companion);
        if (lock->state() == store::FolderLock::State::TakenByAnotherCopy) {
            return fail(folderInUse(folder.string(), language_));
        }
        if (!lock->held()) {
            throw store::StoreError(
                store::faultFor(store::Problem::CannotLockFolder, lock->reason().value()));
        }
        backups.emplace(folder);
    }
    store::FileMerge merge(ours, theirs);
    if (!openCopies(merge, ours, theirs)) {
        return kFailed;
    }
    const store::MergeReport report = merge.merge();
    try {
        merge.writeOurs(backups ? &*backups : nullptr);
    } catch (const store::NotDurableError& failure) {
        err_ << store::describe(failure.report(), language_) << '\n';  // the merge is in place
    }
    err_ << mergeSummary(report, language_) << '\n';
    if (!report.sharedTitles.empty()) {
        err_ << sharedTitlesSummary(language_) << '\n';
        for (const store::WipingString& title : report.sharedTitles) {
            err_ << sharedTitleLine(title, language_) << '\n';
        }
    }
    return kSucceeded;
}

// One password is tried on both; THEIRS's own is asked for only when THEIRS does not open with
// it, and a wrong one is not asked again.
bool Companion::openCopies(store::FileMerge& merge, const std::string& ours,
                           const std::string& theirs) {
    using Side = store::FileMerge::Side;
    using Trial = store::FileMerge::Trial;
    const auto named = [&](Side side) { return side == Side::Ours ? ours : theirs; };
    if (const std::optional<Side> side = merge.notABook()) {
        fail(notABook(named(*side), language_));
        return false;
    }
    if (merge.neitherSealed()) {
        fail(neitherSealed(language_));
        return false;
    }
    std::optional<store::Secret> typed;
    if (!askPassword(passwordPrompt(language_), &typed)) {
        return false;
    }
    Trial trial = typed ? merge.tryPassword(typed->view()) : Trial::Wrong;
    std::string wrong = wrongPassword(language_);
    if (trial == Trial::TheirsApart) {
        err_ << theirsSealedApart(theirs, language_) << '\n';
        if (!askPassword(passwordPromptFor(theirs, language_), &typed)) {
            return false;
        }
        trial = typed ? merge.tryTheirs(typed->view()) : Trial::Wrong;
        wrong = wrongPasswordFor(theirs, language_);
    }
    if (trial == Trial::Wrong) {
        fail(wrong);
    } else if (trial == Trial::Damaged) {
        fail(notABook(named(*merge.damaged()), language_));
    }
    return trial == Trial::Opened;
}

int Companion::secretService(const Arguments& arguments) {
    switch (arguments.serviceAction) {
        case Arguments::ServiceAction::On:
            return turnServiceOn(arguments);
        case Arguments::ServiceAction::Off:
            return turnServiceOff();
        case Arguments::ServiceAction::Status:
            break;
    }
    return serviceStatus();
}

// The file names the data folder by its real path, so the program finds it the same whichever
// name it is started with; and the launcher installed beside this companion, which the bus runs.
int Companion::turnServiceOn(const Arguments& arguments) {
    const std::string given = arguments.folder.value_or(defaultDataFolder());
    if (const store::FolderProblem problem = store::checkDataFolder(given);
        problem != store::FolderProblem::None) {
        err_ << folderRefused(problem, given, language_) << '\n';
        return kMisused;
    }
    const std::string folder = std::filesystem::canonical(given).string();
    const std::string launcher = launcherBeside();
    if (::access(launcher.c_str(), X_OK) != 0 || std::filesystem::is_directory(launcher)) {
        return fail(launcherMissing(launcher, language_));
    }
    const store::ServiceActivation activation = store::ServiceActivation::forUser();
    switch (activation.turnOn(launcher, folder)) {
        case store::ServiceActivation::TurnedOn::Written:
            break;
        case store::ServiceActivation::TurnedOn::LauncherUnquotable:
            return fail(servicePathRefused(launcher, language_));
        case store::ServiceActivation::TurnedOn::FolderUnquotable:
            return fail(servicePathRefused(folder, language_));
        case store::ServiceActivation::TurnedOn::AnotherProgramsFile:
            return fail(serviceAnotherProgramsFile(
                activation.file(), store::programOfExec(activation.status().exec), language_));
    }
    err_ << serviceTurnedOn(folder, activation.file(), language_) << '\n';
    // A program that provides the store now keeps it: the file serves only once it is gone.
    const SecretStoreOwner owner = secretStoreOwner();
    if (owner.bus == SecretStoreOwner::Bus::Owned && owner.program != "kagirio") {
        err_ << serviceOwnedNow(owner.program.empty() ? "?" : owner.program, language_) << '\n';
    }
    return kSucceeded;
}

int Companion::turnServiceOff() {
    const store::ServiceActivation activation = store::ServiceActivation::forUser();
    const store::ServiceActivation::TurnedOff off = activation.turnOff();
    using Outcome = store::ServiceActivation::TurnedOff::Outcome;
    switch (off.outcome) {
        case Outcome::Removed:
            err_ << serviceTurnedOff(off.folder, language_) << '\n';
            break;
        case Outcome::WasOff:
            err_ << serviceWasOff(language_) << '\n';
            break;
        case Outcome::AnotherProgramsFile:
            // Off is what was asked, and off it is: the file is not ours to remove.
            err_ << serviceLeftToAnotherProgram(activation.file(),
                                                store::programOfExec(activation.status().exec),
                                                language_)
                 << '\n';
            break;
        case Outcome::NotRemoved:
            throw store::FileError(
                store::fileFault(store::Problem::WriteFailed, activation.file(), off.cause.error));
    }
    return kSucceeded;
}

int Companion::serviceStatus() {
    const store::ServiceActivation activation = store::ServiceActivation::forUser();
    const store::ServiceActivation::Status status = activation.status();
    switch (status.holder) {
        case store::ServiceActivation::Holder::Us:
            out_ << (status.folder.empty()
                         ? serviceStatusChangedByHand(activation.file(), language_)
                         : serviceStatusOn(status.folder, activation.file(), language_))
                 << '\n';
            break;
        case store::ServiceActivation::Holder::Nobody:
            out_ << serviceStatusOff(language_) << '\n';
            break;
        case store::ServiceActivation::Holder::AnotherProgram:
            out_ << serviceStatusOthers(activation.file(), store::programOfExec(status.exec),
                                        language_)
                 << '\n';
            break;
    }
    const SecretStoreOwner owner = secretStoreOwner();
    if (owner.bus == SecretStoreOwner::Bus::Owned) {
        out_ << serviceBusOwner(owner.program, owner.pid, language_) << '\n';
    } else if (owner.bus == SecretStoreOwner::Bus::Free) {
        out_ << serviceBusFree(language_) << '\n';
    }
    out_ << std::flush;
    return out_ ? kSucceeded : fail(outputFailed(language_));
}

int Companion::exportEntries(const store::Book& book, const Arguments& arguments,
                             const std::string& path) {
    const std::vector<store::Entry> entries = book.entries();
    const store::Secret bytes =
        exchange::exportEntries(entries, arguments.format, arguments.encoding);
    err_ << exchange::exportWarning(language_) << '\n';
    exchange::writeExportFile(path, bytes, arguments.force, book.folder());
    err_ << exchange::exportSummary(entries.size(), language_) << '\n';
    return kSucceeded;
}

int Companion::importEntries(store::Book& book, const Arguments& arguments,
                             const std::string& path) {
    const exchange::ImportResult result = exchange::importFile(
        path, book.titles(), {.skipBad = arguments.skipBad, .encoding = arguments.sourceEncoding});
    if (!result.refused.empty() && !arguments.skipBad) {
        err_ << exchange::nothingImported(language_) << '\n';
        for (const exchange::Fault& fault : result.refused) {
            err_ << exchange::describe(fault, language_) << '\n';
        }
        return kFailed;
    }
    if (!result.losses.empty()) {
        err_ << exchange::lossSummary(language_) << '\n';
        for (const exchange::Loss& loss : result.losses) {
            err_ << "  " << exchange::lossLine(loss, language_) << '\n';
        }
        if (!arguments.allowLoss) {
            return fail(lossRefused(language_));
        }
    }
    if (!result.entries.empty()) {
        book.add(std::span<const store::Entry>(result.entries));
    }
    err_ << exchange::importSummary(result.entries.size(), result.sameTitles, language_) << '\n';
    if (!result.renamed.empty()) {
        err_ << exchange::renamedSummary(result.renamed.size(), language_) << '\n';
        for (const exchange::Renamed& renamed : result.renamed) {
            err_ << "  " << exchange::renamedLine(renamed, language_) << '\n';
        }
    }
    if (!result.refused.empty()) {
        err_ << exchange::skippedSummary(result.refused.size(), language_) << '\n';
        for (const exchange::Fault& fault : result.refused) {
            err_ << exchange::describe(fault, language_) << '\n';
        }
    }
    return kSucceeded;
}

}  // namespace kagirio::cli
