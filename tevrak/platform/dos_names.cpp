// DOS names and the text files read through them: the same on every host.
#include <algorithm>
#include <cstdlib>

#include "tevrak/platform/cp437.h"
#include "tevrak/platform/dos_files_detail.h"
#include "tevrak/platform/errors.h"
#include "tevrak/platform/host_settings.h"

namespace fs = std::filesystem;

namespace tevrak {

// Turns the names a program types, such as "d:data\run1.dat", into a drive's folder plus a list of
// upper-case 8.3 keys, which the host's lookup then matches one folder at a time. Parsing and the
// check of host names share one component splitter, so a typed name and a listed file meet in the
// same key. The drive queries read the map of drives that parsing also uses, and the wording of
// several refusals is built here for the host code. The text reader's item and line calls rest on
// its one-byte look-ahead, and text is written through the whole-file replace.
char dos_detail::upper(char c) { return upperCase(c); }

namespace {

using dos_detail::upper;


std::string upperText(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper(c);
    return out;
}

// Characters the old file system accepted in names.
bool validNameChar(char c) {
    // A plain char may be signed, so the test for the upper half of the code page needs the cast.
    // Dot, blank and separators are refused here, so callers split and trim first.
    auto u = static_cast<unsigned char>(c);
    if (u >= 128) return true;
    if (isLetterOrDigit(c)) return true;
    return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// The names the PC kept for its devices, whatever the extension: DOS opened
// the device, and Windows makes a file of such a name that other programs
// cannot open. They name no file on any host, so that both keep the same
// files and screens.
bool isDeviceName(std::string_view name) {
    const std::string u = upperText(name);
    for (std::string_view device : {"CON", "NUL", "AUX", "PRN"})
        if (u == device) return true;
    // COM1 to COM9 and LPT1 to LPT9 match; COM0 and COM10 are ordinary names.
    return u.size() == 4 && (u.starts_with("COM") || u.starts_with("LPT")) && u[3] >= '1' && u[3] <= '9';
}

// Device is kept apart from invalid so that parse can word that refusal differently; dosNameOf
// rejects both alike.
enum class NameCheck { valid, invalid, device };

// Why the old file system refused a component of a name.
std::string refusalOf(std::string_view comp) {
    // Called after componentKey has answered invalid; it looks at the component again to find
    // words for the message.
    const auto dot = comp.find('.');
    if (dot != std::string_view::npos && comp.find('.', dot + 1) != std::string_view::npos)
        return "more than one dot in the name";
    std::string_view name = comp.substr(0, dot);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.empty()) return "no name before the dot";
    for (char c : comp) {
        if (c == ' ') return "a blank in the name";
        if (c != '.' && !validNameChar(c)) return std::string("the character \"") + c + "\" in the name";
    }
    return "not a DOS name";
}

// Splits one path component into an 8.3 key. `spelled` keeps the letter
// case as given, for creating.
NameCheck componentKey(std::string_view comp, std::string* key, std::string* spelled) {
    auto dot = comp.find('.');
    std::string_view name = comp.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : comp.substr(dot + 1);
    // The extension starts after the first dot, so a dot within it means a second one: "A.B.C" is
    // refused.
    if (ext.find('.') != std::string_view::npos) return NameCheck::invalid;
    // Trailing blanks were padding in the old directory entries.
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    while (!ext.empty() && ext.back() == ' ') ext.remove_suffix(1);
    if (name.empty()) return NameCheck::invalid;
    for (char c : name)
        if (!validNameChar(c)) return NameCheck::invalid;
    for (char c : ext)
        if (!validNameChar(c)) return NameCheck::invalid;
    // Tested after the padding is trimmed and without the extension, so "con .txt" is caught too.
    if (isDeviceName(name)) return NameCheck::device;
    // Longer parts are cut, not refused: "measurement.data" gets the key "MEASUREM.DAT". Typed
    // names that differ only past the eighth letter therefore mean the same file.
    name = name.substr(0, 8);
    ext = ext.substr(0, 3);
    std::string s(name);
    if (!ext.empty()) {
        s += '.';
        s += ext;
    }
    if (spelled) *spelled = s;
    if (key) *key = upperText(s);
    return NameCheck::valid;
}

}  // namespace

std::string DosFileSystem::driveLetters() const {
    std::string letters;
    // The map is ordered, so the letters come out ascending. A mapped drive whose folder is absent
    // is left out.
    for (const auto& [letter, path] : drives_)
        if (hasDrive(letter)) letters += letter;
    return letters;
}

DosFileSystem DosFileSystem::fromEnvironment() {
    std::map<char, fs::path> drives;
    for (char d = 'A'; d <= 'Z'; ++d) {
        if (auto v = hostSetting(std::string("DRIVE_") + d)) drives[d] = fs::path(*v);
    }
    // Names without a drive letter go to C, so C must be mapped even when no setting names it.
    if (!drives.count('C')) drives['C'] = fs::current_path();
    return DosFileSystem(std::move(drives));
}

// Gives the mapping as it stands, whether or not the folder exists; hasDrive checks that.
std::optional<fs::path> DosFileSystem::hostFolder(char letter) const {
    auto it = drives_.find(upper(letter));
    if (it == drives_.end()) return std::nullopt;
    return it->second;
}

bool DosFileSystem::hasDrive(char letter) const {
    auto it = drives_.find(upper(letter));
    if (it == drives_.end()) return false;
    // With an error code, a folder that cannot be examined counts as absent instead of throwing.
    std::error_code ec;
    return fs::is_directory(it->second, ec);
}

bool DosFileSystem::dosNameOf(std::string_view hostName, std::string* key) {
    // Twelve is 8 + 1 + 3. Unlike a typed name, a host name is never shortened: one that is too
    // long has no DOS name, so it cannot pass for another file's key.
    if (hostName.empty() || hostName.size() > 12) return false;
    if (hostName.find(' ') != std::string_view::npos) return false;
    auto dot = hostName.find('.');
    std::string_view name = hostName.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : hostName.substr(dot + 1);
    if (name.empty() || name.size() > 8 || ext.size() > 3) return false;
    // "README." would get the same key as "README", so the form with the bare dot is refused.
    if (dot != std::string_view::npos && ext.empty()) return false;
    std::string k;
    if (componentKey(hostName, &k, nullptr) != NameCheck::valid) return false;
    if (key) *key = k;
    return true;
}

DosFileSystem::Parsed DosFileSystem::parse(std::string_view dosName, bool allowTrailingSeparator) const {
    Parsed p;
    std::string_view rest = dosName;
    char drive = 'C';
    if (rest.size() >= 2 && rest[1] == ':') {
        if (!isLetter(rest[0])) throw Failure("Bad file name");
        drive = upper(rest[0]);
        rest.remove_prefix(2);
    }
    auto it = drives_.find(drive);
    if (it == drives_.end())
        throw Failure("Path not found", std::string("drive ") + drive + ": is not mapped (TEVRAK_DRIVE_" + drive +
                                            ", or DRIVE_" + drive + "= in tevrak.ini)");
    p.root = it->second;
    p.drive = drive;
    if (rest.empty()) {
        if (!allowTrailingSeparator) throw Failure("Bad file name");
        return p;
    }
    bool trailing = rest.back() == '\\' || rest.back() == '/';
    if (trailing && !allowTrailingSeparator) throw Failure("Bad file name");
    std::size_t start = 0;
    // A trailing separator leaves start equal to the size; that last round sees an empty component
    // and ends the loop.
    while (start <= rest.size()) {
        std::size_t end = rest.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view comp = rest.substr(start, end - start);
        start = end + 1;
        // Skipping empty components makes "C:\DATA" and "C:DATA" the same: there is no current
        // folder, and each name starts at the root.
        if (comp.empty() || comp == ".") continue;
        if (comp == "..") {
            // There is nothing above a drive's root.
            if (p.keys.empty()) throw Failure("Path not found");
            // Resolved on the text alone: "A\..\B" becomes B, and A need not exist. Both lists
            // shrink together because locate indexes them alike.
            p.keys.pop_back();
            p.spelled.pop_back();
            continue;
        }
        std::string key, spelled;
        switch (componentKey(comp, &key, &spelled)) {
            case NameCheck::valid: break;
            case NameCheck::invalid: throw Failure("Bad file name", std::string(dosName) + ": " + refusalOf(comp));
            case NameCheck::device:
                throw Failure("Bad file name", std::string(dosName) + " names a device, not a file");
        }
        p.keys.push_back(key);
        p.spelled.push_back(spelled);
    }
    return p;
}

// Names the first count keys: with DATA and OLD, 1 gives "C:\DATA" and 0 gives "C:\".
std::string dos_detail::folderName(char drive, const std::vector<std::string>& keys, std::size_t count) {
    std::string name = std::string(1, drive) + ":";
    for (std::size_t i = 0; i < count && i < keys.size(); ++i) name += "\\" + keys[i];
    return count == 0 ? name + "\\" : name;
}

Failure dos_detail::missingFolder(char drive, const std::vector<std::string>& keys, std::size_t count) {
    return Failure("Path not found", "the folder " + folderName(drive, keys, count) + " does not exist");
}

Failure dos_detail::missingDriveFolder(char drive, const fs::path& folder) {
    return Failure("Path not found", std::string("drive ") + drive + ": is the folder " + folder.string() +
                                         ", which does not exist");
}

std::string dos_detail::refusedAccess(std::string_view dosName, bool exists, bool writing, bool readOnlyDrive) {
    const std::string name = upperText(dosName);
    if (readOnlyDrive) return name + ": the drive is read-only";
    if (!exists) return name + " cannot be made: its folder is write-protected";
    return name + (writing ? " is write-protected (read-only)" : " may not be read");
}

// ---- TextReader ----

int TextReader::get() {
    int c = peek();
    // The end is not stepped over, so further calls keep returning -1.
    if (c >= 0) ++pos_;
    return c;
}

bool TextReader::atEnd() { return peek() < 0; }

// Reads one item up to a comma or line end: "  12,,7" gives "12", "" and "7". Only leading blanks
// are dropped.
std::string TextReader::readItem() {
    while (peek() == ' ') get();
    if (peek() < 0) throw Failure("Input past end of file");
    std::string item;
    for (int c; (c = get()) >= 0;) {
        if (c == ',') return item;
        if (c == '\r' || c == '\n') {
            // CR LF is one line end; left unread, the LF would yield an extra empty item.
            if (c == '\r' && peek() == '\n') get();
            return item;
        }
        // Excess characters are still consumed, so the next item starts after the separator.
        if (item.size() < maxTextLength) item += static_cast<char>(c);
    }
    return item;
}

std::string TextReader::readLine() {
    // Thrown only when nothing is left; a last line without a line end is returned normally.
    if (peek() < 0) throw Failure("Input past end of file");
    std::string line;
    for (int c; (c = get()) >= 0;) {
        if (c == '\n') return line;
        if (c == '\r') {
            if (peek() == '\n') get();
            return line;
        }
        if (line.size() < maxTextLength) line += static_cast<char>(c);
    }
    return line;
}

void writeTextFile(const DosFileSystem& files, std::string_view dosName, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& l : lines) {
        bytes += l;
        bytes += "\r\n";
    }
    // The text is complete before the single replace call; an empty list makes an empty file.
    files.replaceFile(dosName, bytes);
}

}  // namespace tevrak
