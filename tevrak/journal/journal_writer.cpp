#include "tevrak/journal/journal_writer.h"

#include <cstdio>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "tevrak/platform/cp437.h"

namespace tevrak::journal {

namespace fs = std::filesystem;

std::string isoTime(const LocalTime& t) {
    // The sign is printed apart, so the division works on the magnitude: -330 gives '-', 330 / 60
    // = 5 and 330 % 60 = 30, hence "-05:30".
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

JournalWriter::~JournalWriter() = default;

void JournalWriter::configure(JournalPlace place, WallClock clock) {
    // Closes the old place's day file first; otherwise the next append on the same date would
    // still write there.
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

void JournalWriter::turnOff() {
    closeDayFile();
    folder_.reset();
    within_.reset();
}

void JournalWriter::closeDayFile() {
    file_.reset();
    openDay_.clear();
}

std::string JournalWriter::fail(std::string why) {
    // The next line opens afresh: the folder may have come back meanwhile.
    closeDayFile();
    noteDropped(why);
    return why;
}

std::string JournalWriter::append(const nlohmann::ordered_json& line, const LocalTime& at) {
    if (!folder_) return {};
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    text += '\n';
    const std::string day = dayFileName(at);
    const fs::path path = *folder_ / day;
    // The day file removed, moved away or replaced meanwhile: lines written
    // to it now would be lost, so a new one is begun, and that is said.
    if (file_ && day == openDay_ && !host::nameLeadsTo(file_, path)) {
        closeDayFile();
        removed_ = true;
    }
    if (!file_ || day != openDay_) {
        if (std::string why = openDayFile(day, path); !why.empty()) return fail(why);
    }
    text.insert(0, torn_ ? "\n" : "");
    std::string reason;
    const std::size_t written = host::writeOnce(file_, text, reason);
    if (written != text.size()) {
        torn_ = written > 0 || torn_;
        return fail(reason + " - " + path.string());
    }
    torn_ = false;
    noteWritten(path);
    return {};
}

namespace {

// The reason first: a row too short for the path still says what went wrong.
std::string said(const host::Refusal& refusal, const fs::path& path) {
    switch (refusal.kind) {
        case host::Refusal::Kind::linkOut: return "a link that leads out of the journal's folder - " + path.string();
        case host::Refusal::Kind::notAFile: return "not a regular file - " + path.string();
        case host::Refusal::Kind::missing:
        case host::Refusal::Kind::other: break;
    }
    return refusal.reason + " - " + path.string();
}

}  // namespace

// The day file, opened beneath its folder (and the default folder beneath
// drive C:'s), and only when it is a file on the disk: a FIFO or a device
// planted there must neither hang the program nor take its lines.
std::string JournalWriter::openDayFile(const std::string& day, const fs::path& path) {
    closeDayFile();
    const fs::path base = within_ ? *within_ : *folder_;
    const fs::path folderInBase = within_ ? folder_->lexically_relative(*within_) : fs::path();
    const fs::path relative = (folderInBase / day).lexically_normal();
    host::Refusal refusal;
    host::AppendFile file = host::openAppend(base, relative, refusal);
    if (!file && refusal.kind == host::Refusal::Kind::missing) {
        if (within_) {
            if (const auto made = host::makeFoldersBeneath(base, folderInBase))
                return said(*made, made->kind == host::Refusal::Kind::linkOut ? path : *folder_);
        } else {
            std::error_code ec;
            fs::create_directories(*folder_, ec);
            if (ec) return ec.message() + " - " + folder_->string();
        }
        file = host::openAppend(base, relative, refusal);
    }
    if (!file) return said(refusal, path);
    // A line torn in an earlier run (a full disk) is ended before the next.
    if (const std::optional<char> last = host::lastByte(file); last && *last != '\n') torn_ = true;
    file_ = std::move(file);
    openDay_ = day;
    return {};
}

}  // namespace tevrak::journal
