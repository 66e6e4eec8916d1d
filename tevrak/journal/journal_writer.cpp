#include "tevrak/journal/journal_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "tevrak/platform/cp437.h"

namespace tevrak::journal {

namespace fs = std::filesystem;

std::string isoTime(const LocalTime& t) {
    const int offset = t.offsetMinutes < 0 ? -t.offsetMinutes : t.offsetMinutes;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond, t.offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

std::string dayFileName(const LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d.jsonl", t.year, t.month, t.day);
    return text;
}

std::string journalText(std::string_view bytes) { return utf8FromCp437(bytes); }

std::optional<JournalPlace> journalPlace(const char* setting, const DosFileSystem& files) {
    if (setting && *setting) {
        if (std::string_view(setting) == "off") return std::nullopt;
        return JournalPlace{fs::path(setting), std::nullopt};
    }
    const std::optional<fs::path> driveC = files.hostFolder('C');
    const fs::path c = driveC ? *driveC : fs::current_path();
    return JournalPlace{c / defaultFolderName, c};
}

void JournalWriter::configure(JournalPlace place, WallClock clock) {
    turnOff();
    folder_ = std::move(place.folder);
    within_ = std::move(place.within);
    clock_ = std::move(clock);
}

void JournalWriter::noteDropped(const std::string& why) {
    removed_ = false;
    if (why == dropping_) return;
    dropping_ = why;
    notice_ = "Journal not written: " + why;
}

void JournalWriter::noteWritten(const fs::path& path) {
    if (!dropping_.empty()) {
        notice_ = "Journal written again - " + path.string();
    } else if (removed_) {
        notice_ = "Journal begun anew: the day file was removed - " + path.string();
    }
    dropping_.clear();
    removed_ = false;
}

}  // namespace tevrak::journal
