#include "store/Settings.h"

#include <gtest/gtest.h>

#include "ExpectError.h"
#include "TempFolder.h"
#include "store/StoreError.h"

namespace kagirio::store {
namespace {

using testing::expectError;

class SettingsTest : public testing::TempFolder {};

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
    };
    for (const Case& c : cases) {
        writeFile(Settings::kFileName, c.file);
        Settings settings;
        settings.load();
        EXPECT_EQ(settings.autoClearOn(), c.autoClearOn) << c.file;
        EXPECT_EQ(settings.autoClearInterval(), c.interval) << c.file;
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
    };
    for (const Case& c : cases) {
        writeFile(Settings::kFileName, c.file);
        Settings settings;
        settings.load();
        EXPECT_TRUE(settings.autoClearOn());
        expectError([&] { settings.autoClearDelay(); }, c.message);
    }
}

TEST_F(SettingsTest, AnUnreadableFileLeavesNoLines) {
    writeFile(Settings::kFileName, "label\r\n0\r\n");
    Settings settings;
    settings.load();
    ASSERT_FALSE(settings.autoClearOn());

    std::filesystem::remove(Settings::kFileName);
    std::filesystem::create_directory(Settings::kFileName);  // exists, but does not read
    expectError([&] { settings.load(); }, "ファイル setting.ini は開けません");
    EXPECT_TRUE(settings.autoClearOn());
    EXPECT_THROW(settings.autoClearDelay(), StoreError);
}

TEST_F(SettingsTest, AMissingFileCannotBeOpened) {
    Settings settings;
    expectError([&] { settings.load(); }, "ファイル setting.ini は開けません");
    EXPECT_TRUE(settings.autoClearOn());
}

}  // namespace
}  // namespace kagirio::store
