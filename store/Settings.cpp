#include "store/Settings.h"

#include <utility>

#include "store/Cp932.h"
#include "store/FileSystem.h"
#include "store/IntegerText.h"
#include "store/StoreError.h"

namespace kagirio::store {

namespace {

constexpr std::size_t kDelayLine = 1;
constexpr std::size_t kAutoLockLine = 3;
const Line kAutoClearOff = "0";
// Four short lines are all that is read; a file edited by hand into megabytes must not stall the
// start (nor fill the error box with a megabyte of line 2).
constexpr std::size_t kMostBytesRead = 64 * 1024;

StoreError notAnInteger(const Line& text) {
    Fault refused = fault(Problem::NotAnInteger);
    refused.text = cp932::decode(text);
    return StoreError(std::move(refused));
}

}  // namespace

Settings::Settings(const std::filesystem::path& folder) : path_((folder / kFileName).string()) {}

void Settings::load() {
    lines_.clear();
    std::string bytes;
    if (files::readHead(path_, kMostBytesRead, &bytes) != files::ReadOutcome::Read) {
        throw StoreError(fileFault(Problem::CannotOpen, kFileName));
    }
    lines_ = LineList::fromText(bytes);
}

bool Settings::autoClearOn() const {
    return line(kDelayLine) != kAutoClearOff;
}

std::int32_t Settings::autoClearDelay() const {
    const Line& text = line(kDelayLine);
    const auto delay = parseInteger(text);
    if (!delay) {
        throw notAnInteger(text);
    }
    return *delay;
}

std::uint32_t Settings::autoLockMinutes() const {
    const Line& text = line(kAutoLockLine);
    if (text.empty()) {
        return kDefaultAutoLockMinutes;
    }
    const auto refused = [&text] { return notAnInteger(text); };
    // Digits only: a sign, a space or a hexadecimal form is not how anyone writes minutes by
    // hand, and a typo must not pass for a setting.
    std::uint32_t minutes = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') {
            throw refused();
        }
        minutes = minutes * 10 + static_cast<std::uint32_t>(digit - '0');
        if (minutes > kMostAutoLockMinutes) {
            throw refused();
        }
    }
    return minutes;
}

}  // namespace kagirio::store
