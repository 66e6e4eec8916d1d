#pragma once
// A file replaced whole or not at all, as every whole-file rewrite here is
// (tivan.sav, susdata's outputs): the new bytes go to a fresh file, which
// is synced and renamed over the old name, and the folder is synced so
// that the rename survives a crash. The old file or the new one is there,
// never a torn one.
#include <sys/types.h>

#include <optional>
#include <string>

#include "tevrak/platform/host_fd.h"

namespace tevrak {

// A fresh file in the folder `folder`, named `prefix` and a unique ending
// (the name in `*name`), opened for writing with `mode` less the umask; it
// never follows a link or takes an existing file. Closed with errno set
// when it cannot be made.
HostFd createFreshFile(int folder, const std::string& prefix, mode_t mode, std::string* name);

// The written fresh file `file` (`freshName` in `freshFolder`) becomes
// `name` in `folder`: given `mode` first (the rights of the file it
// replaces, which the umask must not narrow), synced, closed, renamed and
// the folder synced. 0, or the errno of the step that failed; the fresh
// file is then removed.
int commitWholeFile(HostFd file, int freshFolder, const std::string& freshName, int folder, const std::string& name,
                    std::optional<mode_t> mode);

}  // namespace tevrak
