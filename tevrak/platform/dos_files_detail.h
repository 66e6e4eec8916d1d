#pragma once
// What both hosts' DosFileSystem share: the parsed form of a DOS name.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tevrak/platform/dos_files.h"
#include "tevrak/platform/errors.h"

namespace tevrak {

struct DosFileSystem::Parsed {
    std::filesystem::path root;
    char drive = 'C';
    std::vector<std::string> keys;     // upper-case 8.3 components
    std::vector<std::string> spelled;  // as given, cut to 8.3
};

namespace dos_detail {
char upper(char c);
// "C:\DATA\RUN1": the first `count` keys beneath the drive's root.
std::string folderName(char drive, const std::vector<std::string>& keys, std::size_t count);
// "Path not found", naming that folder.
Failure missingFolder(char drive, const std::vector<std::string>& keys, std::size_t count);
// "Path not found": the drive's own folder is not there.
Failure missingDriveFolder(char drive, const std::filesystem::path& folder);
// Why the host refused to open `dosName`: a read-only drive, a folder or a
// file write-protected, or a file this user may not read.
std::string refusedAccess(std::string_view dosName, bool exists, bool writing, bool readOnlyDrive);
}  // namespace dos_detail

}  // namespace tevrak
