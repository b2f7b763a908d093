#include "store/Settings.h"

#include <gtest/gtest.h>

#include <string>

#include "ExpectError.h"
#include "TempFolder.h"
#include "store/Cp932.h"
#include "store/StoreError.h"

namespace kagirio::store {
namespace {

using testing::expectError;

class SettingsTest : public testing::TempFolder {};

std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

TEST_F(SettingsTest, LineTwoIsTheDelayAndZeroSwitchesItOff) {
    struct Case {
        std::string file;
        bool autoClearOn;
        std::uint32_t interval;
    };
    const Case cases[] = {
        {"消去までの時間\r\n3000\r\n", true, 3000},
        {"label\r\n0\r\n", false, 0},
        {"label\r\n00\r\n", true, 0},  // the timer never fires, yet auto-clear counts as on
        {"label\r\n-1\r\nlater lines are not read\r\n", true, 4294967295u},
        {"label\n$10", true, 16},
        // The first 64 KiB are read: line 2 ends on its last byte.
        {std::string(65536 - 8, 'a') + "\r\n3000\r\n", true, 3000},
    };
    for (const Case& c : cases) {
        writeFile(Settings::kFileName, c.file);
        Settings settings(folder());
        settings.load();
        EXPECT_EQ(settings.autoClearOn(), c.autoClearOn) << c.file.substr(0, 40);
        EXPECT_EQ(settings.autoClearInterval(), c.interval) << c.file.substr(0, 40);
    }
}

TEST_F(SettingsTest, ANonIntegerIsReportedWithItsText) {
    struct Case {
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {"only one line\r\n", "'' は整数ではありません"},
        {"label\r\n3000 \r\n", "'3000 ' は整数ではありません"},
        {"label\r\n\x82\x52\x95\x62\r\n", "'３秒' は整数ではありません"},  // CP932 on disk
        // At most 40 characters are quoted, "…" marking a cut.
        {"label\r\n" + std::string(40, 'x'), "'" + std::string(40, 'x') + "' は整数ではありません"},
        {"label\r\n" + std::string(41, 'x'),
         "'" + std::string(40, 'x') + "…' は整数ではありません"},
        {"label\r\n" + repeated("\x82\x52", 41),
         "'" + repeated("３", 40) + "…' は整数ではありません"},
        // Nothing past the first 64 KiB is read: line 2 lies beyond it.
        {std::string(65536, 'a') + "\r\n3000\r\n", "'' は整数ではありません"},
    };
    for (const Case& c : cases) {
        writeFile(Settings::kFileName, c.file);
        Settings settings(folder());
        settings.load();
        EXPECT_TRUE(settings.autoClearOn());
        expectError([&] { settings.autoClearDelay(); }, c.message);
    }
}

// A line 2 of a megabyte (a file edited by hand, or not a settings file at all) is reported at
// once and briefly: the error box it goes to is laid out on the window's thread.
TEST_F(SettingsTest, LineFourIsTheAutoLockInWholeMinutesAndFifteenWhenMissing) {
    struct Case {
        std::string lines;  // after line 2
        std::uint32_t minutes;
    };
    const Case cases[] = {
        {"", 15},  // every file written before
        {"自動ロック\r\n", 15},
        {"label\r\n\r\n", 15},
        {"label\r\n0\r\n", 0},
        {"label\r\n1\r\n", 1},
        {"label\r\n1440\r\nlater lines are not read\r\n", 1440},
        {"label\r\n0015", 15},
    };
    for (const Case& c : cases) {
        writeFile(Settings::kFileName, "label\r\n3000\r\n" + c.lines);
        Settings settings(folder());
        settings.load();
        EXPECT_EQ(settings.autoLockMinutes(), c.minutes) << c.lines;
    }
}

TEST_F(SettingsTest, ALineFourThatIsNoWholeNumberOfMinutesIsReportedWithItsText) {
    for (const std::string line4 :
         {"1441", "99999999999999999999", "-1", "+5", " 5", "5 ", "$F", "1.5", "abc", "\x82\x54"}) {
        writeFile(Settings::kFileName, "label\r\n3000\r\nlabel\r\n" + line4 + "\r\n");
        Settings settings(folder());
        settings.load();
        const std::string shown = line4 == "\x82\x54" ? "５" : line4;
        expectError([&] { settings.autoLockMinutes(); }, "'" + shown + "' は整数ではありません");
        EXPECT_EQ(settings.autoClearInterval(), 3000u);  // line 2 is read all the same
    }
}

TEST_F(SettingsTest, TheInstalledFileClearsAfterThirtySecondsAndLocksAfterFifteenMinutes) {
    std::filesystem::copy_file(KAGIRIO_INSTALLED_SETTINGS, Settings::kFileName);
    const std::string bytes = readFile(Settings::kFileName);
    // CP932 with CR LF, as every file of the program.
    EXPECT_TRUE(bytes.ends_with(*cp932::encode("\r\n自動ロック（分、0 で無効）\r\n15\r\n")));
    Settings settings(folder());
    settings.load();
    EXPECT_EQ(settings.autoClearInterval(), 30000u);
    EXPECT_EQ(settings.autoLockMinutes(), 15u);
}

TEST_F(SettingsTest, AMegabyteLineIsReportedShort) {
    writeFile(Settings::kFileName, "label\r\n" + std::string(1 << 20, '1') + "\r\n");
    Settings settings(folder());
    settings.load();
    expectError([&] { settings.autoClearDelay(); },
                "'" + std::string(40, '1') + "…' は整数ではありません");
}

TEST_F(SettingsTest, AnUnreadableFileLeavesNoLines) {
    writeFile(Settings::kFileName, "label\r\n0\r\n");
    Settings settings(folder());
    settings.load();
    ASSERT_FALSE(settings.autoClearOn());

    std::filesystem::remove(Settings::kFileName);
    std::filesystem::create_directory(Settings::kFileName);  // exists, but does not read
    expectError([&] { settings.load(); }, "ファイル setting.ini は開けません");
    EXPECT_TRUE(settings.autoClearOn());
    EXPECT_THROW(settings.autoClearDelay(), StoreError);
}

TEST_F(SettingsTest, AMissingFileCannotBeOpened) {
    Settings settings(folder());
    expectError([&] { settings.load(); }, "ファイル setting.ini は開けません");
    EXPECT_TRUE(settings.autoClearOn());
}

}  // namespace
}  // namespace kagirio::store
