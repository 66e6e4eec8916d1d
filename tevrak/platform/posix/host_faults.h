/*
 * Sorts errno values into the few faults that callers tell apart, so that folder, file and lock
 * failures read alike.
 */
#pragma once
// errno in the drive's terms, for the POSIX folder and file primitives.
#include <cerrno>

#include "tevrak/platform/file_host.h"

namespace tevrak::host {

inline Fault faultOf(int err) {
    switch (err) {
        case 0: return Fault::none;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return Fault::full;
        case EACCES:
        case EPERM: return Fault::denied;
        case EROFS: return Fault::readOnly;
        case ENOENT: return Fault::missing;
        case EMFILE:
        case ENFILE: return Fault::tooMany;
        case EISDIR: return Fault::isFolder;
        case EEXIST: return Fault::exists;
        case EWOULDBLOCK: return Fault::busy;
        case EXDEV:
        case ELOOP: return Fault::leadsOut;
        // Codes without a case of their own end here, such as ENOTDIR and ENOTEMPTY.
        default: return Fault::io;
    }
}

}  // namespace tevrak::host
