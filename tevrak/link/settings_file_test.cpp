/*
 * Checks the settings records twice over: as plain 50-byte texts, and through the file on the test
 * drive. The record tests need no session. The file tests share a fixture that gives each a fresh
 * drive and session; they write with writeSetting, then compare what is read back or the raw bytes
 * of dorel.SAV. The last one compares with data/dorel.SAV in the source tree, so a change of the
 * record format must change that file too.
 */
#include "tevrak/link/settings_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tevrak/link/link.h"
#include "tevrak/platform/errors.h"
#include "tevrak/testing/test_devices.h"

namespace tevrak::link {
namespace {

// A number that is not negative keeps a blank in the place of the sign, so 1 starts in byte 2 and
// -2.5 in byte 1. The long comment is cut to its first 23 characters, and the value must survive
// the way back.
TEST(SettingRecord, LayoutOfTheFiftyBytes) {
    struct Case {
        float value;
        const char* comment;
        const char* valueField;    // bytes 1-25
        const char* commentField;  // bytes 26-48
    };
    const Case cases[] = {
        {1.0f, "result factor", " 1                       ", "result factor          "},
        {-2.5f, "", "-2.5                     ", "                       "},
        {0.007f, "calibration factor", " .007                    ", "calibration factor     "},
        {1.234568e12f, "a comment longer than twenty-three", " 1.234568E+12            ", "a comment longer than t"},
        {0.0f, "x", " 0                       ", "x                      "},
    };
    for (const auto& c : cases) {
        std::string rec = SettingRecord{c.value, c.comment}.text();
        ASSERT_EQ(rec.size(), 50u);
        EXPECT_EQ(rec.substr(0, 25), c.valueField) << c.comment;
        EXPECT_EQ(rec.substr(25, 23), c.commentField) << c.comment;
        EXPECT_EQ(rec.substr(48), "\r\n");
        EXPECT_EQ(SettingRecord::valueOf(rec), c.value) << c.comment;
    }
}

// In " , 5" the comma ends the number before it has begun, so the 5 is not taken. " 0  x" and
// "text" both give 0, and only holdsNumber tells them apart.
TEST(SettingRecord, ValueIsTheFirstNumber) {
    struct Case {
        const char* text;
        float value;
        bool number;  // holdsNumber
    };
    const Case cases[] = {
        {"   12.5 comment 99", 12.5f, true}, {"3,4", 3.0f, true},   {"-7\r\n", -7.0f, true},
        {"1 2", 1.0f, true},                 {" 0  x", 0.0f, true}, {"", 0.0f, false},
        {"     \r\n", 0.0f, false},          {"text", 0.0f, false}, {" , 5", 0.0f, false},
        {" 1E-03 x", 0.001f, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingRecord::valueOf(c.text), c.value) << c.text;
        EXPECT_EQ(SettingRecord::holdsNumber(c.text), c.number) << c.text;
    }

    float v = 0;
    std::string item;
    // The item stops at the comma inside the comment, so "note, more" gives "note".
    ASSERT_TRUE(SettingRecord::readNumberAndItem(SettingRecord{5, "note, more"}.text(), &v, &item));
    EXPECT_EQ(v, 5.0f);
    EXPECT_EQ(item, "note");
    EXPECT_FALSE(SettingRecord::readNumberAndItem(std::string(50, ' '), &v, &item));
}

class SettingsFileTest : public ::testing::Test {
protected:
    // Must stay ahead of `s`, which is built from its devices.
    TestDevices td;
    LinkSession s{td.devices, ProgramKind::brolix};
};

// Records are written out of order. The seventh ends the file at 7 * 50 = 350 bytes and the third
// starts at 2 * 50 = 100; the second, never written, reads as 0.
TEST_F(SettingsFileTest, WriteThenReadAnyRecord) {
    writeSetting(s, 3, 1.25f, "result factor");
    writeSetting(s, 1, 2.0f, "first");
    writeSetting(s, 7, 0.007f, "calibration factor");
    std::string file = td.driveC.read("dorel.SAV");
    ASSERT_EQ(file.size(), 350u);
    EXPECT_EQ(file.substr(100, 50), (SettingRecord{1.25f, "result factor"}.text()));
    EXPECT_EQ(readSetting(s, 3), 1.25f);
    EXPECT_EQ(readSetting(s, 2), 0.0f);
    EXPECT_EQ(readSetting(s, 7), 0.007f);
    EXPECT_TRUE(s.settingsChannel.isOpen());  // stays open after a read
}

// writeSetting refuses the value before it opens the file, so the earlier record stays as it was.
TEST_F(SettingsFileTest, AValueThatIsNotFiniteIsNotWritten) {
    writeSetting(s, 1, 2.0f, "first");
    const std::string before = td.driveC.read("dorel.SAV");
    for (float v : {INFINITY, -INFINITY, NAN}) EXPECT_THROW(writeSetting(s, 1, v, "x"), Failure) << v;
    EXPECT_EQ(td.driveC.read("dorel.SAV"), before);
}

// Each record holds its own number plus 100, so a factor taken from the wrong record would show.
TEST_F(SettingsFileTest, LoadTakesRecordsThreeAndSeven) {
    for (int k = 1; k <= 7; ++k) writeSetting(s, k, 100.0f + float(k), "r");
    s.resultFactor = 1;
    s.calibrationFactor = 0;
    loadInstrumentSettings(s);
    EXPECT_EQ(s.resultFactor, 103.0f);
    EXPECT_EQ(s.calibrationFactor, 107.0f);
}

// The sample settings file of the demo is exactly what writeSetting writes.
TEST_F(SettingsFileTest, SampleFileIsWrittenByWriteSetting) {
    writeSetting(s, 1, 1.0f, "instrument number");
    writeSetting(s, 2, 0.0f, "reserved");
    writeSetting(s, 3, 1.0f, "result factor");
    writeSetting(s, 4, 0.0f, "reserved");
    writeSetting(s, 5, 0.0f, "reserved");
    writeSetting(s, 6, 0.0f, "reserved");
    writeSetting(s, 7, 0.007f, "calibration factor");
    s.settingsChannel.close();
    // Opened as binary so that the CR LF endings are compared as stored.
    std::ifstream in(std::filesystem::path(TEVRAK_SOURCE_DIR) / "data" / "dorel.SAV", std::ios::binary);
    ASSERT_TRUE(in) << "data/dorel.SAV is missing";
    std::ostringstream shipped;
    shipped << in.rdbuf();
    EXPECT_EQ(shipped.str(), td.driveC.read("dorel.SAV"));
}

}  // namespace
}  // namespace tevrak::link
