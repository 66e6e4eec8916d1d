/*
 * Folds Win32 error codes into the few Fault values that callers act on; a code with no case of
 * its own ends as io.
 */
#pragma once
// Windows' error codes in the drive's terms, for the Windows folder and file primitives.
#include <windows.h>

#include "tevrak/platform/file_host.h"

namespace tevrak::host {

inline Fault faultOf(DWORD err) {
    switch (err) {
        case ERROR_SUCCESS: return Fault::none;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_FILE_TOO_LARGE: return Fault::full;
        case ERROR_WRITE_PROTECT: return Fault::readOnly;
        case ERROR_ACCESS_DENIED:
        // A file that another program holds open or has locked counts as denied, just like one
        // without access rights.
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return Fault::denied;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return Fault::missing;
        case ERROR_TOO_MANY_OPEN_FILES: return Fault::tooMany;
        case ERROR_DIRECTORY: return Fault::isFolder;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return Fault::exists;
        default: return Fault::io;
    }
}

// Call it straight after the failed Win32 call: a later call, even CloseHandle, may overwrite the
// thread's last error.
inline Fault lastFault() { return faultOf(GetLastError()); }

inline HANDLE handleOf(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace tevrak::host
