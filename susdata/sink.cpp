/*
 * Collects text in a buffer for a file descriptor, and puts the output's name into failures of
 * system calls.
 */
#include <cstring>

#include "susdata/output.h"

namespace susdata {

tevrak::Failure systemFailure(const std::string& name, int err) {
    return tevrak::Failure(name + ": " + std::strerror(err));
}

void FdSink::write(std::string_view text) {
    if (buf_.size() + text.size() > bufferSize) {
        flush();
        if (text.size() > bufferSize) {
            writeAll(fd_, text, name_);
            return;
        }
    }
    buf_.append(text);
}

void FdSink::flush() {
    try {
        writeAll(fd_, buf_, name_);
    } catch (const tevrak::Failure&) {
        // Dropped before rethrowing, so a later flush cannot send these bytes again.
        buf_.clear();
        throw;
    }
    buf_.clear();
}

}  // namespace susdata
