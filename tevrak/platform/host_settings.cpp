/*
 * Finds the settings file, checks it line by line and answers what a setting is and where it came
 * from. loadHostSettings fills the file-wide `loaded`, which hostSetting and settingSource then
 * read; until it has run, they know the environment alone. In both, a TEVRAK_ variable wins over
 * the file. Names are passed to them in upper case without TEVRAK_, the form in which the parser
 * stores its keys.
 */
#include "tevrak/platform/host_settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tevrak/platform/errors.h"

namespace tevrak {

namespace fs = std::filesystem;

namespace {

const char* const settingsFileName = "tevrak.ini";
// Text for the error message; isKnown decides, and the two must agree.
const char* const knownNames = "DRIVE_A to DRIVE_Z, COM1, COM2, PRN, JOURNAL";

std::optional<SettingsFile> loaded;

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return std::string(s.substr(first, last - first + 1));
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool isDriveName(const std::string& name) {
    return name.size() == 7 && name.rfind("DRIVE_", 0) == 0 && name[6] >= 'A' && name[6] <= 'Z';
}

bool isKnown(const std::string& name) {
    return isDriveName(name) || name == "COM1" || name == "COM2" || name == "PRN" || name == "JOURNAL";
}

const char* environment(const std::string& name) {
    const char* v = std::getenv(("TEVRAK_" + name).c_str());
    // A variable set to nothing counts as unset, so the file or the default still applies.
    return v && *v ? v : nullptr;
}

}  // namespace

std::vector<fs::path> settingsFilePlaces() {
    std::vector<fs::path> places;
    std::error_code ec;
    // Asked of the environment alone, since no file is read yet: a DRIVE_C line in a file does not
    // change where files are looked for.
    const char* driveC = environment("DRIVE_C");
    places.push_back((driveC ? fs::path(driveC) : fs::current_path(ec)) / settingsFileName);
#ifdef _WIN32
    if (const char* appData = std::getenv("APPDATA"); appData && *appData)
        places.push_back(fs::path(appData) / "tevrak" / settingsFileName);
#else
    // A relative XDG_CONFIG_HOME is passed over and HOME is tried.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        places.push_back(fs::path(config) / "tevrak" / settingsFileName);
    else if (const char* home = std::getenv("HOME"); home && *home)
        places.push_back(fs::path(home) / ".config" / "tevrak" / settingsFileName);
#endif
    return places;
}

SettingsFile parseSettingsFile(const fs::path& path, std::string_view text) {
    SettingsFile file{path, {}};
    std::map<std::string, int> lineOf;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // Notepad's UTF-8 mark
    int number = 0;
    while (!text.empty()) {
        ++number;
        const auto nl = text.find('\n');
        std::string_view raw = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const std::string line = trimmed(raw);
        auto broken = [&](const std::string& why) {
            return Failure("Bad settings file",
                           path.string() + " line " + std::to_string(number) + ": \"" + line + "\": " + why);
        };
        if (line.empty() || line[0] == ';' || line[0] == '#' || upper(line) == "[TEVRAK]") continue;
        // Splits at the first '=', so a value may hold more of them: `prn = |lp -o a=b` gives PRN
        // and `|lp -o a=b`.
        const auto eq = line.find('=');
        if (eq == std::string::npos) throw broken("not NAME=value");
        const std::string name = upper(trimmed(std::string_view(line).substr(0, eq)));
        const std::string value = trimmed(std::string_view(line).substr(eq + 1));
        if (!isKnown(name)) throw broken(std::string("no such setting (the settings are ") + knownNames + ")");
        if (value.empty()) throw broken("no value");
        if (auto it = lineOf.find(name); it != lineOf.end())
            throw broken("set before, on line " + std::to_string(it->second));
        // With the error_code, a look-up that fails counts as no folder instead of throwing a
        // filesystem error, which runOnHost does not catch.
        if (std::error_code ec; isDriveName(name) && !fs::is_directory(fs::path(value), ec))
            throw broken("no such folder");
        lineOf[name] = number;
        file.values[name] = value;
    }
    return file;
}

std::optional<fs::path> loadHostSettings() {
    // Cleared first, so a load that throws leaves no settings from an earlier one.
    loaded.reset();
    for (const fs::path& place : settingsFilePlaces()) {
        std::error_code ec;
        if (!fs::exists(place, ec)) continue;
        std::ifstream in(place, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // The first file that exists is final: if it cannot be read, no later place is tried. A
        // folder is tested for by itself, because opening one as a stream can succeed.
        if (!in || fs::is_directory(place, ec)) throw Failure("Bad settings file", place.string() + ": cannot be read");
        loaded = parseSettingsFile(place, text.str());
        return place;
    }
    return std::nullopt;
}

std::string settingSource(std::string_view name) {
    const std::string key(name);
    // Must test in the same order as hostSetting, or it would name a source whose value is not in
    // use.
    if (environment(key)) return "TEVRAK_" + key;
    if (loaded && loaded->values.count(key)) return key + "= in " + loaded->path.string();
    return "the default; set TEVRAK_" + key + " or " + key + "= in " + settingsFileName;
}

// Looks at the variable only, as parseSettingsFile has already checked the drive folders named in
// the file.
void checkDriveC() {
    const char* folder = environment("DRIVE_C");
    if (std::error_code ec; folder && !fs::is_directory(fs::path(folder), ec))
        throw Failure("Path not found",
                      std::string("drive C: is TEVRAK_DRIVE_C=") + folder + ", a folder that does not exist");
}

std::optional<std::string> hostSetting(std::string_view name) {
    const std::string key(name);
    if (const char* v = environment(key)) return std::string(v);
    if (loaded)
        if (auto it = loaded->values.find(key); it != loaded->values.end()) return it->second;
    return std::nullopt;
}

}  // namespace tevrak
