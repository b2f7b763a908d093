#include "store/Backups.h"

#include <errno.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <utility>

#include "store/FileError.h"
#include "store/SealedText.h"
#include "store/StoreError.h"

namespace kagirio::store {

namespace {

// '#' stands for a digit.
constexpr std::string_view kNameShape = "data-########-######-###.dat";
constexpr long long kMillisecondsPerSecond = 1000;
constexpr int kLastYearNamed = 9999;

// A moment as the local calendar shows it, in milliseconds: the local date and time counted as
// if they were UTC, so that one millisecond more is always the next name, whatever the time
// zone does meanwhile.
using CalendarTime = long long;

CalendarTime localCalendarNow() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct tm local {};
    ::localtime_r(&now.tv_sec, &local);
    return static_cast<CalendarTime>(::timegm(&local)) * kMillisecondsPerSecond +
           now.tv_nsec / 1000000;
}

int digitsAt(std::string_view name, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        value = value * 10 + (name[i] - '0');
    }
    return value;
}

// Out-of-range fields (a hand-made "data-20250231-...") are carried over as the calendar does.
CalendarTime timeOf(std::string_view name) {
    struct tm fields {};
    fields.tm_year = digitsAt(name, 5, 4) - 1900;
    fields.tm_mon = digitsAt(name, 9, 2) - 1;
    fields.tm_mday = digitsAt(name, 11, 2);
    fields.tm_hour = digitsAt(name, 14, 2);
    fields.tm_min = digitsAt(name, 16, 2);
    fields.tm_sec = digitsAt(name, 18, 2);
    return static_cast<CalendarTime>(::timegm(&fields)) * kMillisecondsPerSecond +
           digitsAt(name, 21, 3);
}

std::optional<std::string> nameAt(CalendarTime time) {
    const time_t seconds = static_cast<time_t>(time / kMillisecondsPerSecond);
    struct tm fields {};
    if (time < 0 || ::gmtime_r(&seconds, &fields) == nullptr ||
        fields.tm_year + 1900 > kLastYearNamed) {
        return std::nullopt;
    }
    std::array<char, 64> name{};
    std::snprintf(name.data(), name.size(), "data-%04d%02d%02d-%02d%02d%02d-%03d.dat",
                  fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                  fields.tm_min, fields.tm_sec, static_cast<int>(time % kMillisecondsPerSecond));
    return std::string(name.data());
}

// Now, or the next millisecond after the newest backup when that is not earlier; never a name
// that is there already.
std::string nextName(const std::vector<std::string>& taken) {
    const CalendarTime now = localCalendarNow();
    CalendarTime time = now;
    const auto newest = std::max_element(taken.begin(), taken.end());
    if (newest != taken.end()) {
        time = std::max(time, timeOf(*newest) + 1);
    }
    std::optional<std::string> name = nameAt(time);
    if (!name) {  // past the year 9999 by a hand-made name: the clock's own time
        time = now;
        name = nameAt(time);
    }
    while (std::find(taken.begin(), taken.end(), *name) != taken.end()) {
        name = nameAt(++time);
    }
    return *name;
}

// The backups there are; the folder is made when there is none yet.
std::vector<std::string> backupNames() {
    std::optional<std::vector<std::string>> names = files::namesIn(Backups::kFolderName);
    if (!names) {
        files::makePrivateFolder(Backups::kFolderName);
        return {};
    }
    std::erase_if(*names, [](const std::string& name) { return !Backups::isBackupName(name); });
    return *names;
}

std::string reasonFor(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return "権限がありません";
        case ENOTDIR:
            return "フォルダーではありません";
        default:
            return messages::platformReason(error);
    }
}

// A copy where no second name can be had: through a temporary file, so a copy cut short by a
// crash never passes for a backup. One that is in place but could not be flushed goes again.
void copy(const std::string& target, const std::string& backup) {
    const std::optional<std::string> bytes =
        files::readStart(target, std::numeric_limits<std::size_t>::max());
    if (!bytes) {
        throw FileError(messages::cannotOpen(target), ENOENT);
    }
    try {
        files::writeAtomically(backup, *bytes);
    } catch (const FileError&) {
        files::removeFile(backup);
        throw;
    }
}

}  // namespace

bool Backups::isBackupName(std::string_view name) {
    if (name.size() != kNameShape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool fits =
            kNameShape[i] == '#' ? name[i] >= '0' && name[i] <= '9' : name[i] == kNameShape[i];
        if (!fits) {
            return false;
        }
    }
    return true;
}

files::OldVersionStep Backups::step() {
    return {[this](const std::string& target) { keep(target); }, [this] { forget(); }};
}

void Backups::keep(const std::string& target) {
    made_.reset();
    try {
        // Nothing there yet, or an older version's plain file, which holds the passwords in the
        // clear: nothing is kept.
        const std::optional<std::string> start = files::readStart(target, sealed::kHeaderSize);
        if (!start || !sealed::hasMark(*start)) {
            return;
        }
        names_ = backupNames();
        const std::string backup = kFolderName + "/" + nextName(names_);
        // A second name shares the file's mode and owner: only a file private to us gets one.
        if (!files::isOwnPrivateFile(target) || !files::linkFile(target, backup)) {
            copy(target, backup);
        }
        made_ = backup;
        // No flush of its own: a journaling file system commits the name with the folder
        // flush of the save that follows, which must wait for every earlier change of names.
        // Flushing backups/ as well cost a quarter of every save.
    } catch (const FileError& failure) {
        throw StoreError(messages::backupFailed(reasonFor(failure.error())));
    }
}

void Backups::forget() noexcept {
    if (made_) {
        files::removeFile(*made_);
        made_.reset();
    }
}

// Only what goes is looked at: a name of the form that is not the user's own regular file (a
// folder, a link, another user's file) stays and counts as one of the ten.
void Backups::prune() {
    if (!made_) {
        return;
    }
    std::vector<std::string> kept = std::move(names_);
    names_.clear();
    kept.push_back(std::exchange(made_, std::nullopt)->substr(kFolderName.size() + 1));
    std::sort(kept.begin(), kept.end());
    for (std::size_t i = 0; i + kKept < kept.size(); ++i) {
        const std::string oldest = kFolderName + "/" + kept[i];
        if (files::isOwnRegularFile(oldest)) {
            files::removeFile(oldest);
        }
    }
}

}  // namespace kagirio::store
