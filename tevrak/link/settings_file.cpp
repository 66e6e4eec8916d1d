#include "tevrak/link/settings_file.h"

#include <cmath>
#include <cstdint>

#include "tevrak/console/number_text.h"
#include "tevrak/link/link.h"
#include "tevrak/link/link_detail.h"
#include "tevrak/platform/errors.h"

namespace tevrak::link {

namespace {

bool endsNumber(char c) { return c == ' ' || c == ',' || c == '\r' || c == '\n'; }

std::size_t skipBlanks(std::string_view t, std::size_t i) {
    while (i < t.size() && t[i] == ' ') ++i;
    return i;
}

std::size_t numberEnd(std::string_view t, std::size_t i) {
    while (i < t.size() && !endsNumber(t[i])) ++i;
    return i;
}

}  // namespace

// Neither program writes the settings: a laboratory may write-protect them.
void openSettings(LinkSession& s, RandomFile::Access access) {
    s.settingsChannel.close();
    s.settingsChannel.open(s.dev.files, s.settingsFileName, SettingRecord::length, access);
}

std::string SettingRecord::text() const {
    std::string rec(length, ' ');
    std::string number = numberText(value) + " ";
    rec.replace(0, std::min<std::size_t>(number.size(), commentColumn - 1), number, 0, commentColumn - 1);
    std::string c = comment.substr(0, commentLength);
    c.resize(commentLength, ' ');
    rec.replace(commentColumn - 1, commentLength, c);
    rec[length - 2] = '\r';
    rec[length - 1] = '\n';
    return rec;
}

float SettingRecord::valueOf(std::string_view t) {
    std::size_t a = skipBlanks(t, 0);
    return fieldNumber(t.substr(a, numberEnd(t, a) - a));
}

bool SettingRecord::holdsNumber(std::string_view t) {
    std::size_t a = skipBlanks(t, 0);
    return scanNumber(t.substr(a, numberEnd(t, a) - a)).used > 0;
}

bool SettingRecord::readNumberAndItem(std::string_view t, float* value, std::string* item) {
    std::size_t a = skipBlanks(t, 0);
    if (a >= t.size()) return false;
    std::size_t b = numberEnd(t, a);
    *value = fieldNumber(t.substr(a, b - a));
    // The number's own ending blanks and one comma separate it from the item.
    std::size_t i = skipBlanks(t, b);
    if (i < t.size() && t[i] == ',') i = skipBlanks(t, i + 1);
    std::size_t e = i;
    while (e < t.size() && t[e] != ',' && t[e] != '\r' && t[e] != '\n') ++e;
    *item = std::string(t.substr(i, e - i));
    return true;
}

float readSetting(LinkSession& s, int recordNumber) {
    openSettings(s, RandomFile::Access::readOnly);
    return SettingRecord::valueOf(s.settingsChannel.readRecord(recordNumber));
}

void writeSetting(LinkSession& s, int recordNumber, float value, const std::string& comment) {
    // " INF" would read back as 0.
    if (!std::isfinite(value)) throw Failure("Overflow");
    openSettings(s, RandomFile::Access::readWrite);
    s.settingsChannel.writeRecord(recordNumber, SettingRecord{value, comment}.text());
}

namespace {

const char* settingName(int recordNumber) {
    switch (recordNumber) {
        case 3: return " (result factor)";
        case 7: return " (calibration factor)";
        default: return "";
    }
}

// "3 records", "6 records and 4 bytes".
std::string lengthText(std::int64_t bytes) {
    const std::int64_t whole = bytes / SettingRecord::length, rest = bytes % SettingRecord::length;
    std::string text = std::to_string(whole) + (whole == 1 ? " record" : " records");
    if (rest > 0) text += " and " + std::to_string(rest) + (rest == 1 ? " byte" : " bytes");
    return text;
}

// A record whose value the bulk measurement uses. Blanks past the end of
// the file would read as 0, and a calibration factor of 0 makes every
// reading 0 without a word: a record the file does not hold up to the end
// of its value, one without a number, or one whose number makes every
// reading 0, ends the run. (A file ends early
// only at its end, so the unused records need no check: record 7 is
// missing whenever one of them is.)
float usedSetting(LinkSession& s, int k) {
    const float value = readSetting(s, k);
    const std::int64_t length = s.settingsChannel.lengthBytes();
    const std::int64_t start = std::int64_t{SettingRecord::length} * (k - 1);
    const std::string record = "record " + std::to_string(k) + settingName(k);
    if (length <= start) showDamagedSettingsScreen(s, record + " is missing: the file holds " + lengthText(length));
    if (length < start + SettingRecord::commentColumn - 1)
        showDamagedSettingsScreen(s, record + " is cut short: the file holds " + lengthText(length));
    if (!SettingRecord::holdsNumber(s.settingsChannel.readRecord(k)))
        showDamagedSettingsScreen(s, record + " holds no number");
    // A factor of 0, or one too small to keep its digits (the block scale
    // divides it by 7000 again), would store every reading as 0.
    if (value == 0 || std::fpclassify(value) == FP_SUBNORMAL) {
        std::string text = numberText(value);
        if (!text.empty() && text[0] == ' ') text.erase(0, 1);
        showDamagedSettingsScreen(s, record + " is " + text + ": every reading would be 0");
    }
    return value;
}

}  // namespace

void loadInstrumentSettings(LinkSession& s) {
    // Records 1, 2, 4 and 5 are read as the programs always did, though
    // nothing uses their values.
    (void)readSetting(s, 1);
    (void)readSetting(s, 2);
    const float resultFactor = usedSetting(s, 3);
    (void)readSetting(s, 4);
    (void)readSetting(s, 5);
    const float calibrationFactor = usedSetting(s, 7);
    s.resultFactor = resultFactor;
    s.calibrationFactor = calibrationFactor;
}

}  // namespace tevrak::link
