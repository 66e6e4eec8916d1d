/*
 * Lets the operator walk folders on a text screen until a .SUS file is chosen. Each round of
 * browseForDataFile lists the current path as text lines, parses those lines into a grid of cells,
 * and lets GridView move a highlight over them until Enter. The text of the highlighted cell then
 * decides what happens: go up, go down, ask for a drive, or return the file. The listing's column
 * layout is therefore a contract between directoryListing and gridFromListing, and the cell texts
 * are one between gridFromListing and the browsing loop.
 */
#include "tevrak/console/browser.h"

#include "tevrak/console/text_field.h"

#include <algorithm>
#include <cstdint>

#include "tevrak/console/line_input.h"
#include "tevrak/platform/cp437.h"

namespace tevrak {

namespace {

std::string upperText(std::string s) {
    for (char& c : s) c = upperCase(c);
    return s;
}

// Text already as wide as the field or wider comes back whole, so a large number pushes the line
// out but loses no digits.
std::string rightAligned(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// A path ends in a backslash; a bare drive letter is its root.
void normalizePath(std::string& path) {
    // "A" becomes "A:\" here, and "C:\DATA" gets its backslash on the next line. An empty path
    // becomes "\", which usableDrivePath refuses.
    if (path.size() == 1) path += ":\\";
    if (path.empty() || path.back() != '\\') path += '\\';
}

// The directory as the directory line shows it: no trailing backslash.
std::string withoutLastChar(const std::string& s) { return s.empty() ? s : s.substr(0, s.size() - 1); }

// Cuts the last directory off: C:\DATA\OLD\ gives C:\DATA\ .
std::string parentOf(const std::string& path) {
    if (path.size() < 2) return path;
    auto cut = path.rfind('\\', path.size() - 2);
    if (cut == std::string::npos) return path;
    std::string p = path.substr(0, cut + 1);
    if (p.size() == 2) p += '\\';
    return p;
}

// A drive answer is used only when it names an existing folder on a drive.
bool usableDrivePath(const DosFileSystem& files, const std::string& path) {
    if (path.size() < 3 || !isLetter(path[0]) || path[1] != ':' || path[2] != '\\')
        return false;
    return files.hasDrive(path[0]) && files.isDirectory(path);
}

// The grid on screen rows 5 to 25 and the highlight on it.
class GridView {
public:
    // Both references are kept, so the grid must outlive the view.
    GridView(Screen& screen, const DirectoryGrid& grid) : s_(screen), g_(grid) {}

    // Draws the grid in the colours in force and highlights the first cell.
    void start() {
        drawCells();
        show(true);
    }

    // Moves the highlight on a cursor key; other keys and moves that would
    // leave the grid change nothing.
    void move(const Key& k) {
        int r = row_, c = col_;
        if (k == keys::down) {
            if (r >= g_.lastRow) return;
            ++r;
            // The last row may be shorter: from column 4 above a last row of 3 cells, the
            // highlight lands on column 3.
            if (r == g_.lastRow && c > g_.lastCol) c = g_.lastCol;
        } else if (k == keys::up) {
            if (r <= 1) return;
            --r;
        } else if (k == keys::left) {
            if (c <= 1) return;
            --c;
        } else if (k == keys::right) {
            bool room = (r < g_.lastRow && c < 4) || (r == g_.lastRow && c < g_.lastCol);
            if (!room) return;
            ++c;
        } else if (k == keys::end) {
            r = g_.lastRow;
            c = g_.lastCol;
        } else if (k == keys::home) {
            r = 1;
            c = 1;
        } else {
            return;
        }
        // The old cell must lose its highlight before row_ and col_ change, because show draws the
        // cell they point at.
        show(false);
        row_ = r;
        col_ = c;
        // Scrolls just far enough to bring the row back: with first_ at 0, moving down to row 22
        // sets first_ to 1, and the row appears on screen row 4 + 22 - 1 = 25. Going up, the row
        // becomes the top one, on screen row 5.
        if (row_ <= first_) {
            scrollTo(row_ - 1);
        } else if (row_ > first_ + visibleGridRows) {
            scrollTo(row_ - visibleGridRows);
        }
        show(true);
    }

    const std::string& current() const { return g_.cell(row_, col_); }

private:
    static int columnOf(int c) { return 20 * c - 19; }
    int screenRowOf(int r) const { return 4 + r - first_; }

    void drawCells() {
        int last = std::min(g_.lastRow, first_ + visibleGridRows);
        for (int r = first_ + 1; r <= last; ++r) {
            for (int c = 1; c <= 4; ++c) {
                s_.locate(screenRowOf(r), columnOf(c));
                s_.write(g_.cell(r, c));
            }
        }
    }

    // A grid longer than the screen scrolls so that the highlight stays on it.
    void scrollTo(int first) {
        first_ = first;
        // Blanking in the normal colours wipes the old cells and the old highlight; rows 1 to 4
        // with the directory line stay.
        s_.color(7, 0);
        const std::string blank(Screen::columns, ' ');
        for (int row = 5; row <= Screen::rows; ++row) {
            s_.locate(row, 1);
            s_.write(blank);
        }
        drawCells();
    }

    void show(bool highlighted) {
        if (highlighted) {
            s_.color(0, 11);
        } else {
            s_.color(7, 0);
        }
        s_.locate(screenRowOf(row_), columnOf(col_));
        s_.write(current());
    }

    Screen& s_;
    const DirectoryGrid& g_;
    int row_ = 1;
    int col_ = 1;
    int first_ = 0;  // grid rows above the screen
};

}  // namespace

std::vector<std::string> directoryListing(const DosFileSystem& files, const std::string& path) {
    std::vector<DosEntry> entries = files.list(path);
    std::string shown = path.size() == 3 ? path : withoutLastChar(path);
    std::vector<std::string> lines;
    lines.push_back(" Volume in drive " + path.substr(0, 1) + " has no label");
    lines.push_back(" Directory of " + shown);
    lines.push_back("");
    // Ten characters, the same width as the size field of a file, so that both kinds of line end
    // in the same column.
    const std::string dirMark = "     <DIR>";
    if (path.size() > 3) {
        lines.push_back(fixedField(".", 12) + dirMark);
        lines.push_back(fixedField("..", 12) + dirMark);
    }
    std::uintmax_t total = 0;
    int fileCount = 0;
    for (const DosEntry& e : entries) {
        // Name, blank and extension take 12 columns; gridFromListing cuts the line at these same
        // places.
        std::string line = fixedField(e.name, 8) + " " + fixedField(e.extension, 3);
        if (e.directory) {
            line += dirMark;
        } else {
            const std::uintmax_t size = e.size;
            total += size;
            ++fileCount;
            line += rightAligned(std::to_string(size), 10);
        }
        lines.push_back(line);
    }
    lines.push_back(rightAligned(std::to_string(fileCount), 9) + " file(s)" + rightAligned(std::to_string(total), 15) +
                    " bytes");
    return lines;
}

DirectoryGrid gridFromListing(const std::vector<std::string>& lines, bool withParent) {
    DirectoryGrid g;
    // row and col give the cell filled last, and count the cells so far, the parent cell included.
    int row = 1, col = 0, count = 0;
    auto put = [&](int r, int c, std::string text) {
        while (static_cast<int>(g.rows.size()) < r) g.rows.emplace_back();
        g.rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] = std::move(text);
    };
    put(1, 1, "");
    if (withParent) {
        put(1, 1, parentCell);
        col = 1;
        count = 1;
    }
    for (const std::string& line : lines) {
        // Headings and totals begin with a blank, and the "." and ".." entries with a dot, so the
        // first character is enough to drop them.
        if (line.empty() || line[0] == ' ' || line[0] == '.') continue;
        std::string ext = fixedField(line.size() > 9 ? line.substr(9, 3) : std::string(), 3);
        // This comes before the folder test, so a folder with the extension LIS is left out too.
        if (ext == "LIS") continue;
        bool directory = line.find('<') != std::string::npos;
        if (ext != "SUS" && !directory) continue;
        std::string name = line.substr(0, 9);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        ++count;
        ++col;
        if (!directory) {
            put(row, col, name);
        } else {
            // The extension keeps its padding to three characters: X with AB gives "X.AB  <DIR>"
            // with two blanks.
            put(row, col, name + (ext == "   " ? std::string() : "." + ext) + " <DIR>");
        }
        // The fourth cell closes the row; col goes to 0 so that the next entry lands in column 1.
        if (count % 4 == 0) {
            ++row;
            col = 0;
        }
    }
    ++col;
    if (col == 5) {
        col = 1;
        ++row;
    }
    put(row, col, changeDriveCell);
    g.lastRow = row;
    g.lastCol = col;
    return g;
}

void browseForDataFile(Devices& dev, std::string& pathName, std::string& fileName, const std::string& header) {
    Screen& s = dev.screen;
    std::string path;
    s.clear();
    s.writeLine(header);
    if (pathName == "0" || pathName.empty()) {
        path = "C:\\";
        s.writeLine();
        s.writeLine("DIRECTORY " + path.substr(0, 2));
    } else {
        path = pathName.substr(0, pathName.rfind('\\'));
        s.locate(3, 1);
        s.write("DIRECTORY  " + path);
    }
    for (;;) {
        normalizePath(path);
        DirectoryGrid grid = gridFromListing(directoryListing(dev.files, path), path.size() > 3);
        GridView view(s, grid);
        view.start();
        Key k;
        for (;;) {
            k = dev.keyboard.waitKey();
            if (k == keys::enter) break;
            view.move(k);
        }
        const std::string cell = view.current();
        // The highlight's colours are still in force after the last move and would otherwise
        // colour the coming text and the caller's.
        s.color(7, 0);
        if (cell == parentCell) {
            path = parentOf(path);
            s.clear();
            s.locate(2, 1);
            s.writeLine("DIRECTORY  " + withoutLastChar(path));
        } else if (cell.find('<') != std::string::npos) {
            // Removes the six characters of " <DIR>" to get the folder's name back from the cell.
            path += cell.substr(0, cell.size() - 6) + "\\";
            s.clear();
            s.writeLine(header);
            s.locate(3, 1);
            s.writeLine("DIRECTORY  " + withoutLastChar(path));
        } else if (cell == changeDriveCell) {
            s.clear();
            s.writeLine();
            for (;;) {
                path = upperText(inputText(dev, "DRIVE"));
                normalizePath(path);
                if (usableDrivePath(dev.files, path)) break;
                // Drive letters are the host's folders: say which there are.
                std::string drives;
                for (char d : dev.files.driveLetters()) drives += std::string(drives.empty() ? "" : ", ") + d + ":";
                s.writeLine("No such drive or folder; the drives are " + drives + " (TEVRAK_DRIVE_x)");
            }
            s.clear();
            s.writeLine(header);
            s.writeLine();
            s.writeLine("DIRECTORY " + path.substr(0, 2));
        } else {
            // The caller's two strings are written only here, so they stay as they were until a
            // file is chosen.
            fileName = cell;
            pathName = path + cell + ".SUS";
            return;
        }
    }
}

}  // namespace tevrak
