#include "store/Settings.h"

#include "store/Cp932.h"
#include "store/FileSystem.h"
#include "store/IntegerText.h"
#include "store/StoreError.h"

namespace kagirio::store {

namespace {

constexpr std::size_t kDelayLine = 1;
const Line kAutoClearOff = "0";
// Two short lines are all that is read; a file edited by hand into megabytes must not stall the
// start (nor fill the error box with a megabyte of line 2).
constexpr std::size_t kMostBytesRead = 64 * 1024;

}  // namespace

void Settings::load() {
    lines_.clear();
    std::string bytes;
    if (files::readHead(kFileName, kMostBytesRead, &bytes) != files::ReadOutcome::Read) {
        throw StoreError(messages::cannotOpen(kFileName));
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
        throw StoreError(messages::notAnInteger(cp932::decode(text)));
    }
    return *delay;
}

}  // namespace kagirio::store
