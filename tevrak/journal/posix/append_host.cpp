// The journal's appends on a POSIX host: an O_APPEND descriptor opened
// beneath the folder, one write(2) a line.
#include "tevrak/journal/append_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tevrak/platform/dos_files.h"
#include "tevrak/platform/host_fd.h"
#include "tevrak/platform/posix/beneath.h"

namespace tevrak::journal::host {

namespace {

int fdOf(const AppendFile& file) { return static_cast<int>(file.handle()); }

Refusal refusalOf(int error) {
    if (error == ENOENT) return {Refusal::Kind::missing, std::strerror(error)};
    if (leadsOutOfFolder(error)) return {Refusal::Kind::linkOut, {}};
    // A FIFO without a reader answers a non-blocking open so.
    if (error == ENXIO) return {Refusal::Kind::notAFile, {}};
    return {Refusal::Kind::other, std::strerror(error)};
}

HostFd openFolder(const std::filesystem::path& folder) {
    return HostFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

void AppendFile::reset() {
    if (handle_ != none) ::close(static_cast<int>(handle_));
    handle_ = none;
}

// Not blocking, and no controlling terminal: a FIFO or a device planted in
// the day file's place must neither hang the program nor take its lines.
AppendFile openAppend(const std::filesystem::path& base, const std::filesystem::path& relative, Refusal& refusal) {
    const HostFd folder = openFolder(base);
    if (!folder) {
        refusal = refusalOf(errno);
        return {};
    }
    constexpr int flags = O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK;
    HostFd fd(openBeneathFolder(folder.get(), relative.string(), O_RDWR | flags, 0644));
    // A file this user may only write is written all the same.
    if (!fd && errno == EACCES) fd = HostFd(openBeneathFolder(folder.get(), relative.string(), O_WRONLY | flags, 0644));
    if (!fd) {
        refusal = refusalOf(errno);
        return {};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        refusal = refusalOf(errno);
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        refusal = {Refusal::Kind::notAFile, {}};
        return {};
    }
    return AppendFile(fd.release());
}

std::optional<Refusal> makeFoldersBeneath(const std::filesystem::path& base, const std::filesystem::path& relative) {
    HostFd here = openFolder(base);
    if (!here) return refusalOf(errno);
    for (const std::filesystem::path& part : relative) {
        if (part.empty() || part == ".") continue;
        if (::mkdirat(here.get(), part.c_str(), 0777) != 0 && errno != EEXIST) return refusalOf(errno);
        HostFd next(openBeneathFolder(here.get(), part.string(), O_PATH | O_DIRECTORY));
        if (!next) return refusalOf(errno);
        here = std::move(next);
    }
    return std::nullopt;
}

std::size_t writeOnce(const AppendFile& file, std::string_view bytes, std::string& reason) {
    ssize_t written;
    do {
        written = ::write(fdOf(file), bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        reason = std::strerror(errno);
        return 0;
    }
    if (static_cast<std::size_t>(written) != bytes.size()) reason = std::strerror(ENOSPC);
    return static_cast<std::size_t>(written);
}

std::optional<char> lastByte(const AppendFile& file) {
    struct stat st {};
    char last = 0;
    if (::fstat(fdOf(file), &st) != 0 || st.st_size == 0) return std::nullopt;
    if (::pread(fdOf(file), &last, 1, st.st_size - 1) != 1) return std::nullopt;
    return last;
}

// The name is looked up as the next open would follow it: a link within
// the folder to the file open still leads to it.
bool nameLeadsTo(const AppendFile& file, const std::filesystem::path& path) {
    struct stat open {}, named {};
    if (::fstat(fdOf(file), &open) != 0) return true;
    if (open.st_nlink == 0) return false;
    if (::stat(path.c_str(), &named) != 0) return errno != ENOENT && errno != ENOTDIR;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace tevrak::journal::host
