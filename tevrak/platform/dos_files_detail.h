#pragma once
// What both hosts' DosFileSystem share: the parsed form of a DOS name.
#include <filesystem>
#include <string>
#include <vector>

#include "tevrak/platform/dos_files.h"

namespace tevrak {

struct DosFileSystem::Parsed {
    std::filesystem::path root;
    char drive = 'C';
    std::vector<std::string> keys;     // upper-case 8.3 components
    std::vector<std::string> spelled;  // as given, cut to 8.3
};

namespace dos_detail {
char upper(char c);
}  // namespace dos_detail

}  // namespace tevrak
