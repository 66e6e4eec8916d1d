#pragma once
// A file replaced whole or not at all, as every whole-file rewrite here is
// (tivan.sav, susdata's outputs): the new bytes go to a fresh file, which
// is synced and renamed over the old name, and the folder is synced so
// that the rename survives a crash. The old file or the new one is there,
// never a torn one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tevrak/platform/folder_host.h"

namespace tevrak {

// A fresh file in `folder`, named `prefix` and an ending no other program
// or call takes (the name in `name`), open for writing; it never follows a
// link or takes an existing file.
host::Fault createFreshFile(const host::Folder& folder, const std::string& prefix, host::File& file,
                            std::string& name);

// The written fresh file `file` (`freshName` in `freshFolder`) becomes
// `name` in `folder`: given `rights` first (those of the file it replaces,
// which the host's defaults must not narrow), synced, closed and renamed.
// On a fault the fresh file is removed, and host::lastError() tells the
// host's reason.
host::Fault commitWholeFile(host::File file, const host::Folder& freshFolder, const std::string& freshName,
                            const host::Folder& folder, const std::string& name, std::optional<std::uint32_t> rights);

// `bytes` become the file `name` of `folder` so. A leading dot keeps the
// fresh file's name out of the DOS listings meanwhile.
host::Fault replaceWholeFile(const host::Folder& folder, const std::string& name, std::string_view bytes,
                             std::optional<std::uint32_t> rights);

}  // namespace tevrak
