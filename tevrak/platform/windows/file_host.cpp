// Open files on Windows: handles, positioned reads and writes, and a lock
// on one byte far past any data.
#include "tevrak/platform/file_host.h"

#include <algorithm>

#include "tevrak/platform/windows/host_faults.h"

namespace tevrak::host {

namespace {

OVERLAPPED at(std::int64_t offset) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(offset & 0xffffffff);
    o.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return o;
}

// Windows' locks are mandatory, and one on the records would refuse the
// program's own writes through another handle.
OVERLAPPED lockByte() { return at(std::int64_t{0x7fffffff} << 32); }

DWORD chunkOf(std::size_t n) { return static_cast<DWORD>(std::min<std::size_t>(n, 1 << 20)); }

}  // namespace

Fault File::close() {
    if (h_ == invalid) return Fault::none;
    const HANDLE h = handleOf(release());
    return !h || CloseHandle(h) ? Fault::none : lastFault();
}

Fault File::readAt(std::int64_t offset, char* to, std::size_t n, std::size_t& got) const {
    for (got = 0; got < n;) {
        OVERLAPPED o = at(offset + static_cast<std::int64_t>(got));
        DWORD r = 0;
        if (!ReadFile(handleOf(h_), to + got, chunkOf(n - got), &r, &o)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return lastFault();
        }
        if (r == 0) break;
        got += r;
    }
    return Fault::none;
}

Fault File::read(char* to, std::size_t n, std::size_t& got) const {
    DWORD r = 0;
    if (!ReadFile(handleOf(h_), to, chunkOf(n), &r, nullptr) && GetLastError() != ERROR_HANDLE_EOF) return lastFault();
    got = r;
    return Fault::none;
}

Fault File::writeAt(std::int64_t offset, std::string_view bytes, std::size_t& done) const {
    for (done = 0; done < bytes.size();) {
        OVERLAPPED o = at(offset + static_cast<std::int64_t>(done));
        DWORD n = 0;
        if (!WriteFile(handleOf(h_), bytes.data() + done, chunkOf(bytes.size() - done), &n, &o) || n == 0)
            return n == 0 && GetLastError() == ERROR_SUCCESS ? Fault::full : lastFault();
        done += n;
    }
    return Fault::none;
}

Fault File::write(std::string_view bytes) const {
    for (std::size_t done = 0; done < bytes.size();) {
        DWORD n = 0;
        if (!WriteFile(handleOf(h_), bytes.data() + done, chunkOf(bytes.size() - done), &n, nullptr)) return lastFault();
        done += n;
    }
    return Fault::none;
}

Fault File::size(std::int64_t& bytes) const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handleOf(h_), &size)) return lastFault();
    bytes = size.QuadPart;
    return Fault::none;
}

Fault File::truncate(std::int64_t bytes) const {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = bytes;
    return SetFileInformationByHandle(handleOf(h_), FileEndOfFileInfo, &end, sizeof end) ? Fault::none : lastFault();
}

Fault File::sync() const { return FlushFileBuffers(handleOf(h_)) ? Fault::none : lastFault(); }

// The new file takes the rights of the folder it is made in.
Fault File::keepRights(std::uint32_t) const { return Fault::none; }

// On a handle of its own to the same open file, so it outlives closing the
// data file, and it goes with the process.
Fault File::lockInto(File& lock) const {
    HANDLE dup = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handleOf(h_), GetCurrentProcess(), &dup, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return lastFault();
    File own(reinterpret_cast<std::intptr_t>(dup));
    OVERLAPPED o = lockByte();
    if (!LockFileEx(dup, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o)) {
        const DWORD err = GetLastError();
        return err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING ? Fault::busy : faultOf(err);
    }
    lock = std::move(own);
    return Fault::none;
}

void File::unlock() const {
    OVERLAPPED o = lockByte();
    UnlockFileEx(handleOf(h_), 0, 1, 0, &o);
}

unsigned long processId() { return GetCurrentProcessId(); }

long lastError() { return static_cast<long>(GetLastError()); }
void setLastError(long code) { SetLastError(static_cast<DWORD>(code)); }

}  // namespace tevrak::host
