/*
 * Gathers text in a buffer and writes it out when the next piece would not fit; a piece larger
 * than the buffer follows directly after it. take and close drop what is still buffered, so flush
 * has to come before them.
 */
#include <cstring>
#include <optional>

#include "susdata/output.h"
#include "susdata/output_host.h"
#include "tevrak/platform/end_held.h"

namespace susdata {

tevrak::Failure systemFailure(const std::string& name, int err) {
    return tevrak::Failure(name + ": " + std::strerror(err));
}

void FileSink::writeOut(std::string_view bytes) {
    if (bytes.empty()) return;
    std::optional<tevrak::EndHeld> held;
    if (held_) held.emplace();
    host::writeAll(file_, bytes, name_);
}

void FileSink::write(std::string_view text) {
    if (buf_.size() + text.size() > bufferSize) {
        flush();
        if (text.size() > bufferSize) {
            writeOut(text);
            return;
        }
    }
    buf_.append(text);
}

void FileSink::flush() {
    try {
        writeOut(buf_);
    } catch (const tevrak::Failure&) {
        // Emptied on failure too, so that a later flush does not write the same bytes again.
        buf_.clear();
        throw;
    }
    buf_.clear();
}

tevrak::host::File FileSink::take() {
    buf_.clear();
    return std::move(file_);
}

void FileSink::close() {
    buf_.clear();
    file_.close();
}

}  // namespace susdata
