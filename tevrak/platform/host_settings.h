#pragma once
// The host's settings: the folders of the drives, the COM ports, the printer
// and the journal. The variable TEVRAK_<NAME> wins; else the line NAME=value
// of the settings file tevrak.ini, the same on every host:
//
//   ; comment (or #), blank lines, an optional [tevrak] line
//   DRIVE_C=D:\measurements
//   COM1=COM7
//   PRN=|print /d:LPT1
//   JOURNAL=off
//
// Names in any letter case, blanks around them and the value dropped, a
// value taken as it stands (no quotes, no expansion): a PRN command there is
// the printer's command, as in the variable. The file is looked for in
// drive C:'s folder (TEVRAK_DRIVE_C, else the start folder) and then in the
// user's (%APPDATA%\tevrak on Windows, $XDG_CONFIG_HOME/tevrak or
// ~/.config/tevrak elsewhere); the first found is the one read.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevrak {

struct SettingsFile {
    std::filesystem::path path;
    std::map<std::string, std::string> values;  // by upper-case name
};

// Where the settings file is looked for, in that order.
std::vector<std::filesystem::path> settingsFilePlaces();

// The settings of `text`, read from `path`. A line that is no setting (no
// "=", a name that is none, no value, a name given twice, a drive folder that
// does not exist) is a Failure naming the file and the line.
SettingsFile parseSettingsFile(const std::filesystem::path& path, std::string_view text);

// Reads the first settings file of the places, for hostSetting(); the file
// read, or nullopt when there is none. Failure as parseSettingsFile, or when
// the file cannot be read.
std::optional<std::filesystem::path> loadHostSettings();

// Refuses, before a program starts, a drive C: folder that TEVRAK_DRIVE_C
// names and that does not exist: the Failure "Path not found" naming it.
// (The settings file refuses its own such line as it is read.)
void checkDriveC();

// TEVRAK_<name> of the environment when set and not empty, else the value
// of the settings file loaded, else nullopt.
std::optional<std::string> hostSetting(std::string_view name);

// Where hostSetting(name) comes from, for a screen that names it:
// "TEVRAK_COM1", "COM1= in /lab/tevrak.ini", or, when neither sets it,
// "the default; set TEVRAK_COM1 or COM1= in tevrak.ini".
std::string settingSource(std::string_view name);

}  // namespace tevrak
