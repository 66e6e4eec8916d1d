// The journal's day files on a POSIX host: one write(2) a line on an
// O_APPEND descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include <nlohmann/json.hpp>

#include "tevrak/journal/journal_writer.h"
#include "tevrak/platform/host_fd.h"
#include "tevrak/platform/posix/beneath.h"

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

namespace {
// The reason first: a row too short for the path still says what went wrong.
std::string reasonAt(int error, const fs::path& path) { return std::string(std::strerror(error)) + " - " + path.string(); }
}  // namespace

JournalWriter::~JournalWriter() {
    if (fd_ >= 0) ::close(fd_);
}

void JournalWriter::turnOff() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    openDay_.clear();
    folder_.reset();
    within_.reset();
}

std::string JournalWriter::fail(std::string why) {
    // The next line opens afresh: the folder may have come back meanwhile.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    openDay_.clear();
    noteDropped(why);
    return why;
}

std::string JournalWriter::append(const nlohmann::ordered_json& line, const LocalTime& at) {
    if (!folder_) return {};
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    text += '\n';
    const std::string day = dayFileName(at);
    const fs::path path = *folder_ / day;
    if (fd_ >= 0 && day == openDay_) {
        // The day file (or its folder) removed meanwhile: lines written to
        // it now would be lost, so a new one is begun, and that is said.
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && st.st_nlink == 0) {
            ::close(fd_);
            fd_ = -1;
            removed_ = true;
        }
    }
    if (fd_ < 0 || day != openDay_) {
        if (std::string why = openDayFile(day, path); !why.empty()) return fail(why);
    }
    text.insert(0, torn_ ? "\n" : "");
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
    noteWritten(path);
    return {};
}

namespace {

// Makes `relative` (one or more components) beneath the folder `base`; each
// component is resolved beneath the one before, so no link leads out.
bool makeFoldersBeneath(int base, const fs::path& relative) {
    HostFd here(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    for (const fs::path& part : relative) {
        if (part.empty() || part == ".") continue;
        if (::mkdirat(here.get(), part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        HostFd next(openBeneathFolder(here.get(), part.string(), O_PATH | O_DIRECTORY));
        if (!next) return false;
        here = std::move(next);
    }
    return true;
}

}  // namespace

// The day file, opened beneath its folder (and the default folder beneath
// drive C:'s), not blocking, and only when it is a regular file: a FIFO or
// a device planted there must neither hang the program nor take its lines.
std::string JournalWriter::openDayFile(const std::string& day, const fs::path& path) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    openDay_.clear();
    const fs::path base = within_ ? *within_ : *folder_;
    const fs::path folderInBase = within_ ? folder_->lexically_relative(*within_) : fs::path();
    const std::string relative = (folderInBase / day).lexically_normal().string();
    // Read too, for the last byte of a file an earlier run left torn; a
    // file this user may only write is written all the same.
    auto open = [&](const HostFd& dir) {
        if (!dir) return HostFd();
        constexpr int flags = O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK;
        HostFd fd(openBeneathFolder(dir.get(), relative, O_RDWR | flags, 0644));
        if (!fd && errno == EACCES) fd = HostFd(openBeneathFolder(dir.get(), relative, O_WRONLY | flags, 0644));
        return fd;
    };
    HostFd baseFd(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    HostFd fd = open(baseFd);
    if (!fd && errno == ENOENT) {
        if (within_) {
            if (!baseFd || !makeFoldersBeneath(baseFd.get(), folderInBase)) return reasonAt(errno, *folder_);
        } else {
            std::error_code ec;
            fs::create_directories(*folder_, ec);
            if (ec) return ec.message() + " - " + folder_->string();
            baseFd = HostFd(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        fd = open(baseFd);
    }
    if (!fd && leadsOutOfFolder(errno)) return "a link that leads out of the journal's folder - " + path.string();
    // A FIFO without a reader answers a non-blocking open so.
    if (!fd && errno == ENXIO) return "not a regular file - " + path.string();
    if (!fd) return reasonAt(errno, path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return reasonAt(errno, path);
    if (!S_ISREG(st.st_mode)) return "not a regular file - " + path.string();
    // A line torn in an earlier run (a full disk) is ended before the next.
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd.get(), &last, 1, st.st_size - 1) == 1 && last != '\n') torn_ = true;
    fd_ = fd.release();
    openDay_ = day;
    return {};
}

}  // namespace tevrak::journal
