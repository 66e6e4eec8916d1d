#include "tevrak/journal/journal_writer.h"

#include <fcntl.h>
#include <unistd.h>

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

LocalTime hostLocalTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    LocalTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    t.offsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
    return t;
}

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

std::optional<fs::path> journalFolder(const char* setting, const DosFileSystem& files) {
    if (setting && *setting) {
        if (std::string_view(setting) == "off") return std::nullopt;
        return fs::path(setting);
    }
    const std::optional<fs::path> driveC = files.hostFolder('C');
    return (driveC ? *driveC : fs::current_path()) / defaultFolderName;
}

namespace {
// The reason first: a row too short for the path still says what went wrong.
std::string reasonAt(int error, const fs::path& path) { return std::string(std::strerror(error)) + " - " + path.string(); }
}  // namespace

JournalWriter::~JournalWriter() {
    if (fd_ >= 0) ::close(fd_);
}

void JournalWriter::configure(fs::path folder, WallClock clock) {
    turnOff();
    folder_ = std::move(folder);
    clock_ = std::move(clock);
}

void JournalWriter::turnOff() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    openDay_.clear();
    folder_.reset();
}

std::string JournalWriter::fail(std::string why) {
    // The next line opens afresh: the folder may have come back meanwhile.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    openDay_.clear();
    if (!shown_ && !unshown_) unshown_ = why;
    return why;
}

std::string JournalWriter::append(const nlohmann::ordered_json& line, const LocalTime& at) {
    if (!folder_) return {};
    std::string text = torn_ ? "\n" : "";
    text += line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    text += '\n';
    const std::string day = dayFileName(at);
    const fs::path path = *folder_ / day;
    if (fd_ < 0 || day != openDay_) {
        if (fd_ >= 0) ::close(fd_);
        openDay_.clear();
        constexpr int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
        fd_ = ::open(path.c_str(), flags, 0644);
        if (fd_ < 0 && errno == ENOENT) {
            std::error_code ec;
            fs::create_directories(*folder_, ec);
            if (ec) return fail(ec.message() + " - " + folder_->string());
            fd_ = ::open(path.c_str(), flags, 0644);
        }
        if (fd_ < 0) return fail(reasonAt(errno, path));
        openDay_ = day;
    }
    ssize_t written;
    do {
        written = ::write(fd_, text.data(), text.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) return fail(reasonAt(errno, path));
    if (static_cast<std::size_t>(written) != text.size()) {
        torn_ = written > 0 || torn_;
        return fail(reasonAt(ENOSPC, path));
    }
    torn_ = false;
    return {};
}

std::optional<std::string> JournalWriter::failureToShow() {
    if (shown_ || !unshown_) return std::nullopt;
    shown_ = true;
    return std::exchange(unshown_, std::nullopt);
}

}  // namespace tevrak::journal
