#pragma once
// A file replaced whole or not at all: the new bytes go to a fresh file
// beside the old one, which is synced and renamed over the old name, so
// that a crash leaves the old file or the new one, never a torn one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tevrak/platform/folder_host.h"

namespace tevrak {

// `bytes` become the file `name` of `folder`, with `rights` (those of the
// file replaced, which the host's defaults must not narrow). A leading
// dot keeps the fresh file's name out of the DOS listings meanwhile; it
// is removed again when a step fails.
host::Fault replaceWholeFile(const host::Folder& folder, const std::string& name, std::string_view bytes,
                             std::optional<std::uint32_t> rights);

}  // namespace tevrak
