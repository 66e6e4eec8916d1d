#pragma once
// The data files and journals susdata reads, opened the host's way. Each
// host defines these in susdata/posix/ or susdata/windows/.
#include <cstddef>
#include <string>

#include "tevrak/platform/host_fd.h"

namespace susdata::host {

// The file for reading, as it is (binary); Failure naming it unless it can
// be opened and is a regular file (a FIFO is refused at once, not waited on).
tevrak::HostFd openInput(const std::string& name);

// Up to `n` bytes of `in`, 0 at its end; Failure naming `name`.
std::size_t readInput(const tevrak::HostFd& in, char* to, std::size_t n, const std::string& name);

}  // namespace susdata::host
