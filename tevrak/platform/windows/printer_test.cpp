// The Windows printer: a file, a command run by cmd.exe, or (a name that
// is an installed printer) the spooler.
#include <windows.h>

#include <gtest/gtest.h>

#include "tevrak/platform/errors.h"
#include "tevrak/platform/printer.h"
#include "tevrak/platform/test_devices.h"

namespace tevrak {
namespace {

namespace fs = std::filesystem;

// Runs HostPrinter against real files, a real command and the spooler, checking the bytes that
// arrive or the Failure that is thrown. Each test gives the constructor a device name and sends
// lines with printLine. Tests that read output back first let an inner block end the printer's
// life. Failure tests check the short what() text and the start of detail(), which repeats the
// device name, so this helper must give the same spelling to both.
std::string windowsForm(const fs::path& p) {
    std::string s = p.string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

TEST(WindowsPrinter, AFileGetsTheLinesAppendedInUtf8) {
    TempFolder folder;
    folder.write("REPORT.TXT", "before\r\n");
    {
        HostPrinter printer(windowsForm(folder.path() / "REPORT.TXT"));
        // The text is in code page 437: the single byte 94 (o umlaut) must reach the file as the
        // two bytes C3 B6, and each box character as three.
        printer.printLine("K\x94-3 \xc9\xcd\xbb");
        printer.printLine("\f");
    }
    EXPECT_EQ(folder.read("REPORT.TXT"), "before\r\nK\xc3\xb6-3 \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\r\n\f\r\n");
}

// PRN.TXT in the start folder is a file; Windows' older calls take PRN.TXT
// for the printer device.
TEST(WindowsPrinter, PrnTxtInTheStartFolderIsAFile) {
    TempFolder folder;
    const fs::path before = fs::current_path();
    fs::current_path(folder.path());
    {
        HostPrinter printer("PRN.TXT");
        printer.printLine("line");
    }
    // Restored before the folder is finished with, because Windows will not remove a folder that
    // is a process's current one.
    fs::current_path(before);
    HANDLE f = CreateFileW((L"\\\\?\\" + (folder.path() / "PRN.TXT").wstring()).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    char bytes[16] = {};
    // Stays 0 if the read fails, so the comparison then sees an empty string.
    DWORD n = 0;
    ReadFile(f, bytes, sizeof bytes, &n, nullptr);
    CloseHandle(f);
    EXPECT_EQ(std::string(bytes, n), "line\r\n");
    DeleteFileW((L"\\\\?\\" + (folder.path() / "PRN.TXT").wstring()).c_str());
}

TEST(WindowsPrinter, ACommandGetsEachPageAndItsFailureIsTold) {
    TempFolder folder;
    const std::string out = windowsForm(folder.path() / "OUT.TXT");
    {
        // With >> a command started anew for each page adds to the file instead of replacing it.
        HostPrinter printer("|more >>\"" + out + "\"");
        printer.printLine("page 1");
        printer.printLine("\f");
        // No form feed follows this page, so the end of the block has to send it.
        printer.printLine("page 2");
    }
    EXPECT_EQ(folder.read("OUT.TXT"), "page 1\r\n\f\r\npage 2\r\n");
    HostPrinter failing("|echo no paper 1>&2 & exit 3", 10, 10);
    try {
        failing.printLine("x");
        failing.printLine("\f");
        ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
        EXPECT_STREQ(f.what(), "Device fault");
        EXPECT_EQ(f.detail().rfind("LPT1: (|echo no paper 1>&2 & exit 3): the command exited with status 3", 0), 0u)
            << f.detail();
        EXPECT_NE(f.detail().find("no paper"), std::string::npos) << f.detail();
    }
}

TEST(WindowsPrinter, AFileThatCannotBeOpenedIsNamedWithWindowsReason) {
    TempFolder folder;
    // Constructed outside the try: a missing folder must show only when a line is printed.
    HostPrinter printer(windowsForm(folder.path() / "NO" / "SUCH" / "PRN.TXT"));
    try {
        printer.printLine("x");
        ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
        EXPECT_STREQ(f.what(), "Device unavailable");
        EXPECT_EQ(f.detail().rfind("LPT1: (" + windowsForm(folder.path() / "NO" / "SUCH" / "PRN.TXT") + "): ", 0), 0u)
            << f.detail();
    }
}

// A name that is no path is a printer's; one the spooler does not have is
// the printer's failure, naming the printers there are, and no file is made.
TEST(WindowsPrinter, APrinterThatIsNotInstalledIsRefusedWithTheInstalledOnes) {
    TempFolder folder;
    const fs::path before = fs::current_path();
    fs::current_path(folder.path());
    HostPrinter printer("HP LaserJet 4");
    try {
        printer.printLine("x");
        ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
        EXPECT_STREQ(f.what(), "Device unavailable");
        EXPECT_EQ(f.detail().rfind("LPT1: (HP LaserJet 4): no printer of that name is installed (", 0), 0u)
            << f.detail();
        // Either wording passes, since the machine running the test may or may not have printers.
        EXPECT_TRUE(f.detail().find("(none is installed)") != std::string::npos ||
                    f.detail().find("(installed: \"") != std::string::npos)
            << f.detail();
    }
    fs::current_path(before);
    // A relative name mistaken for a file would have landed here, the current folder while
    // printing.
    EXPECT_FALSE(fs::exists(folder.path() / "HP LaserJet 4"));
}

}  // namespace
}  // namespace tevrak
