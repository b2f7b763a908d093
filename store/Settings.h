#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "store/LineList.h"

namespace kagirio::store {

// "setting.ini": a plain list of lines, never written by the program. Line 2 is the auto-clear
// delay in milliseconds; the exact text "0" switches auto-clear off. Line 4 is the idle time in
// whole minutes after which the program locks; "0" switches that off. Lines 1 and 3 are free
// text (labels for the values below them).
class Settings {
  public:
    static inline const std::string kFileName = "setting.ini";

    // folder: the data folder the file lies in.
    explicit Settings(const std::filesystem::path& folder);

    // Empties the held lines, then reads the file's first 64 KiB (what follows is not read).
    // Throws StoreError "ファイル setting.ini は開けません" when it cannot be read; the lines
    // then stay empty.
    void load();

    bool autoClearOn() const;  // line 2 is not exactly "0" (an empty line 2 counts as on)
    // Line 2 as a signed 32-bit integer. Throws StoreError "'%s' は整数ではありません", %s being
    // at most the first 40 characters of line 2 (then followed by "…").
    std::int32_t autoClearDelay() const;
    // The delay as the timer takes it: an unsigned 32-bit count, so -1 is a very long wait.
    std::uint32_t autoClearInterval() const { return static_cast<std::uint32_t>(autoClearDelay()); }

    // What a missing (or empty) line 4 means: every file written before it existed has none.
    static constexpr std::uint32_t kDefaultAutoLockMinutes = 15;
    static constexpr std::uint32_t kMostAutoLockMinutes = 24 * 60;
    // Line 4 in minutes, 0 for never. Throws StoreError "'%s' は整数ではありません" (as for line
    // 2) when it is not a whole number from 0 to kMostAutoLockMinutes in decimal digits.
    std::uint32_t autoLockMinutes() const;

  private:
    const Line& line(std::size_t index) const { return lines_.at(index); }

    std::string path_;
    LineList lines_;
};

}  // namespace kagirio::store
