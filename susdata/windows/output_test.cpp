// Ctrl-Break or a closed console while susdata writes a table: the
// temporary goes, the old table stays, and the program ends as it would have.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "susdata/susdata_test_util.h"

namespace susdata {
namespace {

namespace fs = std::filesystem;

// susdata.exe, built beside this program's folder.
fs::path builtSusdata() {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return fs::path(self).parent_path().parent_path() / "bin" / "susdata.exe";
}

std::vector<std::string> hiddenIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().front() == '.') names.push_back(e.path().filename().string());
    return names;
}

using SusdataConsoleEnd = testing::FilesInAFolder;

TEST_F(SusdataConsoleEnd, CtrlBreakLeavesNoTemporary) {
    const fs::path program = builtSusdata();
    if (!fs::exists(program)) GTEST_SKIP() << program.string() << " is not built";
    std::string bytes = testing::susHeader();
    for (int i = 0; i < 300000; ++i)
        bytes += testing::susRecord("S" + std::to_string(i), " 25.3", " 9.87", " 123.4", " 125.0253", " 48.7747");
    const std::string big = write("BIG.SUS", bytes);
    write("m.txt", "the old table");
    // The break goes to a process group of this program's console: one of
    // its own where it has none with a window.
    if (!GetConsoleWindow()) {
        FreeConsole();
        AllocConsole();
    }
    std::wstring command = L"\"" + program.wstring() + L"\" magic \"" + fs::path(big).wstring() + L"\" -o \"" +
                           fs::path(path("m.txt")).wstring() + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr,
                               nullptr, &start, &child));
    CloseHandle(child.hThread);
    // Once its temporary folder is there, while it writes.
    for (int i = 0; i < 20000 && hiddenIn(dir.path()).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool writing = !hiddenIn(dir.path()).empty();
    const bool sent = writing && GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.dwProcessId);
    const bool ended = WaitForSingleObject(child.hProcess, 30000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(child.hProcess, 1);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hProcess);
    ASSERT_TRUE(writing) << "it ended before its temporary was seen";
    // Wine's consoles without a window refuse the event (error 12, or 6
    // in one of the program's own).
    if (!sent) GTEST_SKIP() << "this host sends no console break (error " << GetLastError() << ")";
    ASSERT_TRUE(ended) << "it did not end on the break";
    EXPECT_NE(status, 0u);
    EXPECT_EQ(hiddenIn(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(dir.read("m.txt"), "the old table");
}

}  // namespace
}  // namespace susdata
