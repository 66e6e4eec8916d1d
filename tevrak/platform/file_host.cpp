// What an open host file is on every host: an owner of its handle.
#include "tevrak/platform/file_host.h"

#include <utility>

namespace tevrak::host {

File::~File() { close(); }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        h_ = other.release();
    }
    return *this;
}

std::intptr_t File::release() { return std::exchange(h_, invalid); }

}  // namespace tevrak::host
