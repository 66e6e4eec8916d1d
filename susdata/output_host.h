#pragma once
// What susdata's outputs need of the host beyond tevrak's folders and
// files: what a name given to -o is, writes the host's way (a console in
// its own characters), the end of the program from outside, which removes
// the temporaries of outputs not yet complete, and a few look-ups. Each
// host defines these in susdata/posix/ or susdata/windows/.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tevrak/platform/errors.h"
#include "tevrak/platform/file_host.h"
#include "tevrak/platform/folder_host.h"

namespace susdata::host {

// What -o names.
struct Target {
    enum class Kind { none, file, folder, direct } kind = Kind::none;
    // file: the rights its replacement keeps; none where the host gives
    // a new file its folder's.
    std::optional<std::uint32_t> rights;
    // direct: a device, FIFO, socket or console, open for writing; it is
    // written into as it is, never replaced. Failure naming `name` when it
    // cannot be opened (a FIFO nobody reads is refused, not waited on).
    tevrak::host::File direct;
};
Target targetOf(const std::filesystem::path& path, const std::string& name);

// This process's standard output, on a handle of its own.
tevrak::host::File standardOutput();

// All of `bytes` to `file`; Failure naming `name` and the host's reason.
void writeAll(const tevrak::host::File& file, std::string_view bytes, const std::string& name);

// The failure of the last host call on `name`, in the host's words.
tevrak::Failure failure(const std::string& name);

// True when both names lead to the same existing file.
bool sameFile(const std::string& a, const std::string& b);

// The width of the terminal standard output shows, or 0 when it is none.
int terminalColumns();

// At least `files` more files may be open at once, as far as the host lets.
void allowOpenFiles(std::size_t files);

// The temporaries of outputs not yet complete, for an end from outside:
// slot `slot` names the private folder `folderName` of `parent`, and the
// file `fileName` in `folder`, open as `file` while it is written (or
// nullptr). The names and the file stay put while the slot is armed.
// Armed, held and disarmed within a tevrak::EndHeld, so that no end comes
// between.
constexpr int temporarySlots = 5;  // the outputs of one run: magic's five tables at most
void armTemporary(int slot, const tevrak::host::Folder& parent, const std::string& folderName,
                  const tevrak::host::Folder& folder, const std::string& fileName);
void holdTemporaryFile(int slot, const tevrak::host::File* file);
void disarmTemporary(int slot);
// From then on an end from outside (a hangup, interrupt, term or broken
// pipe; the console's Ctrl-C, Ctrl-Break or closed window) first removes
// the armed temporaries, then ends the program as it would have; a
// signal that is ignored stays ignored.
void removeTemporariesWhenKilled();

}  // namespace susdata::host
