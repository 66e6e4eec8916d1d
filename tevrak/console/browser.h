#pragma once
// The directory browser with which brolix picks an existing .SUS file: a
// grid of the SUS files and sub-directories of one directory, walked with
// the cursor keys, with the parent directory and a change of drive.
#include <array>
#include <string>
#include <vector>

#include "tevrak/platform/devices.h"

namespace tevrak {

// Shows the directory of pathName ("0" or "" stand for C:\) and returns
// when the operator has chosen a SUS file with Enter: pathName is then its
// full name (C:\DATA\ROCK1.SUS) and fileName its bare name (ROCK1). There
// is no way out but choosing a file.
void browseForDataFile(Devices& dev, std::string& pathName, std::string& fileName, const std::string& header);

// The lines of the sorted directory listing of `path` (ending in a
// backslash): headings, the "." and ".." entries below a root, one line
// per entry with the name in columns 1 to 8, the extension in 10 to 12 and
// "<DIR>" on folders, and the totals. Entries are sorted by name.
std::vector<std::string> directoryListing(const DosFileSystem& files, const std::string& path);

inline const std::string parentCell = "  ..  ";
inline const std::string changeDriveCell = "CH DRIVE";

// The cells of a listing, four to a row, in reading order: the parent cell
// first unless at a drive's root, the SUS files and directories the
// listing names, "CH DRIVE" last. Every row but the last is full.
struct DirectoryGrid {
    std::vector<std::array<std::string, 4>> rows;
    int lastRow = 1;  // position of "CH DRIVE", from 1
    int lastCol = 1;
    const std::string& cell(int row, int col) const {
        return rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
    }
};

DirectoryGrid gridFromListing(const std::vector<std::string>& lines, bool withParent);

// Grid rows shown at once: screen rows 5 to 25. A longer grid scrolls.
inline constexpr int visibleGridRows = 21;

}  // namespace tevrak
