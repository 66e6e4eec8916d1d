/*
 * Checks how the text of tevrak.ini becomes settings, which source wins when several name a
 * setting, and how a missing drive C: folder is refused. The parser tests pass their text straight
 * in. The others point the environment at temporary folders, call loadHostSettings() and then ask
 * hostSetting(), which answers from the file last loaded for the whole process, so each change to
 * a file is followed by a new load before anything is asked.
 */
#include "tevrak/platform/host_settings.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tevrak/platform/errors.h"
#include "tevrak/platform/host_devices.h"
#include "tevrak/platform/test_devices.h"

namespace tevrak {
namespace {

namespace fs = std::filesystem;

// A variable set (or, with nullopt, removed) for the test's length.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        // Copied into a string before set() runs, as changing the environment may invalidate the
        // pointer that getenv returned.
        if (const char* v = std::getenv(name)) old_ = v;
        set(value);
    }
    ~ScopedVariable() { set(old_); }

private:
    void set(const std::optional<std::string>& value) {
#ifdef _WIN32
        // On Windows an empty value removes the variable, so nullopt and "" come to the same
        // there.
        _putenv_s(name_, value ? value->c_str() : "");
#else
        if (value)
            setenv(name_, value->c_str(), 1);
        else
            unsetenv(name_);
#endif
    }
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals or
    // constants.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SettingsFile, ReadsTheSettingsOfEitherHostsLineEnds) {
    TempFolder data;
    const std::string folder = data.path().string();
    // One text mixes a UTF-8 byte order mark, CRLF and LF ends, and a last line without an end.
    // The folder is a real one because a drive folder that does not exist would be refused.
    const SettingsFile file = parseSettingsFile(
        "tevrak.ini", "\xEF\xBB\xBF; the lab PC\r\n[tevrak]\r\n  drive_c = " + folder +
                          "\r\n\r\n# ports\nCOM1=COM7\nPRN=|print /d:LPT1 & echo \"done\"\nJournal=off");
    const std::map<std::string, std::string> expected{
        {"DRIVE_C", folder}, {"COM1", "COM7"}, {"PRN", "|print /d:LPT1 & echo \"done\""}, {"JOURNAL", "off"}};
    EXPECT_EQ(file.values, expected);
}

TEST(SettingsFile, ABrokenLineIsNamedWithItsFileAndNumber) {
    const struct {
        std::string text;
        std::string detail;
    } cases[] = {
        {"COM1=COM3\nCOM2 COM4\n", "lab.ini line 2: \"COM2 COM4\": not NAME=value"},
        {"PORT1=COM3\n",
         "lab.ini line 1: \"PORT1=COM3\": no such setting (the settings are DRIVE_A to DRIVE_Z, COM1, COM2, PRN, "
         "JOURNAL)"},
        {"[tevrak]\r\nPRN=\r\n", "lab.ini line 2: \"PRN=\": no value"},
        {"COM1=COM3\n\ncom1=COM4\n", "lab.ini line 3: \"com1=COM4\": set before, on line 1"},
        {"DRIVE_D=/no/such/folder\n", "lab.ini line 1: \"DRIVE_D=/no/such/folder\": no such folder"},
        {"DRIVE_=x\n", "lab.ini line 1: \"DRIVE_=x\": no such setting (the settings are DRIVE_A to DRIVE_Z, COM1, "
                       "COM2, PRN, JOURNAL)"},
    };
    for (const auto& c : cases) {
        try {
            parseSettingsFile("lab.ini", c.text);
            ADD_FAILURE() << "taken: " << c.text;
        } catch (const Failure& f) {
            EXPECT_STREQ(f.what(), "Bad settings file");
            EXPECT_EQ(f.detail(), c.detail);
        }
    }
}

#ifdef _WIN32
const char* const userFolderVariable = "APPDATA";
#else
const char* const userFolderVariable = "XDG_CONFIG_HOME";
#endif

// The file beside the data comes first, then the user's; a variable wins
// over either.
TEST(HostSettings, TheVariableWinsOverTheFileBesideTheDataThenTheUsers) {
    TempFolder data, user;
    fs::create_directories(user.path() / "tevrak");
    user.write("tevrak/tevrak.ini", "COM1=COM5\nCOM2=COM6\n");
    ScopedVariable driveC("TEVRAK_DRIVE_C", data.path().string());
    ScopedVariable userFolder(userFolderVariable, user.path().string());
    // Removed so that a value set on the machine running the test cannot win over the files.
    ScopedVariable com1("TEVRAK_COM1", std::nullopt);
    ScopedVariable com2("TEVRAK_COM2", "COM9");
    ScopedVariable prn("TEVRAK_PRN", std::nullopt);

    EXPECT_EQ(settingsFilePlaces(),
              (std::vector<fs::path>{data.path() / "tevrak.ini", user.path() / "tevrak" / "tevrak.ini"}));
    // The data folder is listed first but holds no file yet, so the user's is read.
    EXPECT_EQ(loadHostSettings(), user.path() / "tevrak" / "tevrak.ini");
    EXPECT_EQ(hostSetting("COM1"), "COM5");
    EXPECT_EQ(hostSetting("COM2"), "COM9");

    // From here the user's file no longer counts at all: the two are not merged, and COM2 still
    // comes from the variable.
    data.write("tevrak.ini", "COM1=COM3\r\nPRN=REPORT.TXT\r\n");
    EXPECT_EQ(loadHostSettings(), data.path() / "tevrak.ini");
    EXPECT_EQ(hostSetting("COM1"), "COM3");
    EXPECT_EQ(hostSetting("COM2"), "COM9");
    EXPECT_EQ(hostSetting("PRN"), "REPORT.TXT");
    EXPECT_EQ(hostSetting("JOURNAL"), std::nullopt);
    // What a screen names as the setting's source.
    EXPECT_EQ(settingSource("COM1"), "COM1= in " + (data.path() / "tevrak.ini").string());
    EXPECT_EQ(settingSource("COM2"), "TEVRAK_COM2");
    EXPECT_EQ(settingSource("JOURNAL"), "the default; set TEVRAK_JOURNAL or JOURNAL= in tevrak.ini");

    data.write("tevrak.ini", "COM1=COM3\r\nCOM3=COM4\r\n");
    EXPECT_THROW(loadHostSettings(), Failure);
    EXPECT_EQ(hostSetting("COM1"), std::nullopt);  // nothing of a broken file is kept
}

// A drive C: that the variable names but that is not there stops both
// programs before they start, naming the folder.
TEST(HostSettings, ADriveCFolderThatDoesNotExistIsRefusedAtStart) {
    TempFolder data;
    const std::string missing = (data.path() / "no-such-folder").string();
    {
        ScopedVariable driveC("TEVRAK_DRIVE_C", missing);
        bool started = false;
        const ProgramUsage usage{"tivan", "", "", ""};
        const char* argv[] = {"tivan"};
        // The program would return 0 through the comma expression, so a result of 1 can only come
        // from the refusal.
        EXPECT_EQ(runOnHost(usage, 1, argv, [&](Devices&) { return started = true, 0; }), 1);
        EXPECT_FALSE(started);
        try {
            checkDriveC();
            ADD_FAILURE() << "no refusal";
        } catch (const Failure& f) {
            EXPECT_STREQ(f.what(), "Path not found");
            EXPECT_EQ(f.detail(), "drive C: is TEVRAK_DRIVE_C=" + missing + ", a folder that does not exist");
        }
    }
    ScopedVariable driveC("TEVRAK_DRIVE_C", data.path().string());
    EXPECT_NO_THROW(checkDriveC());
}

}  // namespace
}  // namespace tevrak
