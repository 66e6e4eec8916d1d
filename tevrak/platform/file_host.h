#pragma once
// The host's open files, as the drive and the whole-file replacement use
// them: each host defines these in its posix/ or windows/ folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tevrak::host {

// What went wrong in a host call, in the drive's own terms.
enum class Fault {
    none,
    missing,   // no such file or folder
    leadsOut,  // the name leads out of the folder it is resolved beneath
    denied,    // this user may not
    readOnly,  // the drive or its medium is read-only
    full,      // the disk or a size limit
    tooMany,   // open files
    isFolder,
    notFile,   // a device, pipe or socket
    exists,    // create-exclusive found the name taken
    busy,      // a lock another program holds
    io,
};

// An open host file; closed when it goes.
class File {
public:
    File() = default;
    explicit File(std::intptr_t handle) : h_(handle) {}
    ~File();
    File(File&& other) noexcept : h_(other.release()) {}
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    explicit operator bool() const { return h_ != invalid; }
    std::intptr_t release();
    // Closes it now; a fault of the close (a write the host kept back) is told.
    Fault close();
    // The host's own handle (a descriptor, a HANDLE), for host code.
    std::intptr_t native() const { return h_; }

    // Up to `n` bytes at `offset`; fewer only at the end.
    Fault readAt(std::int64_t offset, char* to, std::size_t n, std::size_t& got) const;
    // The next bytes, in order; 0 in `got` at the end.
    Fault read(char* to, std::size_t n, std::size_t& got) const;
    // All of `bytes` at `offset`; `done` tells how many made it on a fault.
    Fault writeAt(std::int64_t offset, std::string_view bytes, std::size_t& done) const;
    // All of `bytes` at the file's end of writing so far.
    Fault write(std::string_view bytes) const;
    Fault size(std::int64_t& bytes) const;
    Fault truncate(std::int64_t bytes) const;
    // On the disk when it returns.
    Fault sync() const;
    // The rights (a Folder::Place's) of a file this one replaces.
    Fault keepRights(std::uint32_t rights) const;
    // An exclusive lock on the open file, held by a file of its own (`lock`)
    // that no child program inherits; `busy` when another program has one.
    Fault lockInto(File& lock) const;
    // Lets go a lock taken by lockInto (on the lock's own file).
    void unlock() const;

private:
    static constexpr std::intptr_t invalid = -1;
    std::intptr_t h_ = invalid;
};

// This process's number, which keeps temporary names of two programs apart.
unsigned long processId();

// The host's own code of the last failed call (errno, GetLastError()), for
// messages in the host's words; kept while a failed step is cleaned up.
long lastError();
void setLastError(long code);

}  // namespace tevrak::host
