#include "tevrak/link/settings_file.h"

#include <cmath>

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

void loadInstrumentSettings(LinkSession& s) {
    // Records 1, 2, 4 and 5 are read as the programs always did, though
    // nothing uses their values.
    (void)readSetting(s, 1);
    (void)readSetting(s, 2);
    s.resultFactor = readSetting(s, 3);
    (void)readSetting(s, 4);
    (void)readSetting(s, 5);
    s.calibrationFactor = readSetting(s, 7);
}

}  // namespace tevrak::link
