#include "tevrak/platform/printer_host.h"

#include <windows.h>
#include <winspool.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tevrak/platform/cp437.h"
#include "tevrak/platform/errors.h"
#include "tevrak/platform/printer.h"
#include "tevrak/platform/windows/win32_text.h"

namespace tevrak {

namespace {

HANDLE h(void* handle) { return static_cast<HANDLE>(handle); }

void closeHandle(void*& handle) {
    if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(h(handle));
    handle = nullptr;
}

// The last line a file holds, at most a stop report's line long.
std::string lastLineOf(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    std::string text(4096, '\0');
    DWORD n = 0;
    ReadFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(f);
    text.resize(n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    auto nl = text.find_last_of("\r\n");
    std::string line = nl == std::string::npos ? text : text.substr(nl + 1);
    if (line.size() > longestPrinterMessage) line.resize(longestPrinterMessage);
    return line;
}

// The printers the spooler knows, for the reason of a name it does not.
std::string installedPrinters() {
    DWORD needed = 0, count = 0;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    std::string names;
    if (needed && EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &count)) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            if (!names.empty()) names += ", ";
            names += "\"" + win32::utf8OfWide(info[i].pPrinterName) + "\"";
        }
    }
    return names.empty() ? "none is installed" : "installed: " + names;
}

}  // namespace

struct PrinterHost::State {
    State(const std::string& target, double writeSeconds, double exitSeconds)
        : target_(target), writeSeconds_(writeSeconds), exitSeconds_(exitSeconds) {}
    enum class Kind { file, command, spooler };
    void open();
    void write(std::string_view bytes);
    void endPage();
    std::string deviceName() const { return printerDeviceName(target_); }
    [[noreturn]] void fail(const char* what, const std::string& happened);

    std::string target_;
    double writeSeconds_;  // a pipe write on Windows waits for room
    double exitSeconds_;
    Kind kind_ = Kind::file;
    void* out_ = nullptr;      // the file, or the command's input (a HANDLE)
    void* process_ = nullptr;  // the command
    void* errors_ = nullptr;   // the file the command's standard error goes to
    std::string errorsPath_;
    void* spooler_ = nullptr;  // the printer, while a document is open
    bool page_ = false;        // a document or page is open on the spooler
};

PrinterHost::PrinterHost(const std::string& target, double writeSeconds, double exitSeconds)
    : state_(std::make_unique<State>(target, writeSeconds, exitSeconds)) {}

PrinterHost::~PrinterHost() {
    State& s = *state_;
    try {
        if (s.page_ || s.process_) s.endPage();
    } catch (const Failure&) {
        // Nothing to report to at the end.
    }
    closeHandle(s.out_);
    closeHandle(s.process_);
    closeHandle(s.errors_);
    if (!s.errorsPath_.empty()) DeleteFileW(win32::wideOfUtf8(s.errorsPath_).c_str());
}

void PrinterHost::beforeLine() {}
bool PrinterHost::isOpen() const { return state_->out_ || state_->spooler_; }
void PrinterHost::open() { state_->open(); }
// The spooler gets the code page's bytes, as the old printers took them.
std::string PrinterHost::bytesOf(std::string_view line) const {
    return state_->kind_ == State::Kind::spooler ? std::string(line) : utf8FromCp437(line);
}
void PrinterHost::write(std::string_view bytes) { state_->write(bytes); }
// A page is one document of the spooler, or one run of the command.
bool PrinterHost::formFeedEndsJob() const { return state_->kind_ != State::Kind::file; }
void PrinterHost::endJob() { state_->endPage(); }

void PrinterHost::State::fail(const char* what, const std::string& happened) {
    closeHandle(out_);
    throw Failure(what, deviceName() + ": " + happened);
}

void PrinterHost::State::open() {
    if (!target_.empty() && target_[0] == '|') {
        kind_ = Kind::command;
        // The command's standard error goes to a file of its own, whose
        // last line a failure reports.
        wchar_t folder[MAX_PATH + 1] = {};
        wchar_t name[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, folder);
        GetTempFileNameW(folder, L"prn", 0, name);
        errorsPath_ = win32::utf8OfWide(name);
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE err = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 64 * 1024)) fail("Device unavailable", win32::reasonText(GetLastError()));
        SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
        // The command's output stays off the screen.
        unsigned long why = 0;
        void* process = win32::startProcess(L"cmd.exe /d /c " + win32::wideOfUtf8(target_.substr(1)), readEnd,
                                            nullptr, err, why);
        CloseHandle(readEnd);
        if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
        if (!process) {
            CloseHandle(writeEnd);
            fail("Device unavailable", win32::reasonText(why));
        }
        process_ = process;
        out_ = writeEnd;
        return;
    }
    HANDLE printer = nullptr;
    std::wstring name = win32::wideOfUtf8(target_);
    if (OpenPrinterW(name.data(), &printer, nullptr)) {
        kind_ = Kind::spooler;
        spooler_ = printer;
        return;
    }
    // A name without folder, drive or extension is a printer's: one that is
    // not installed must not print "successfully" into a file of its name.
    if (target_.find_first_of("\\/:.") == std::string::npos)
        fail("Device unavailable", "no printer of that name is installed (" + installedPrinters() + ")");
    kind_ = Kind::file;
    // PRINTOUT.TXT, another name in the start folder, or a path the
    // operator named: appended, and called as it is spelled (the long form
    // takes even PRN.TXT as a file, not as the printer device).
    const bool device = target_.rfind("\\\\.\\", 0) == 0;
    const std::wstring path = device ? name : win32::longPath(std::filesystem::path(name));
    HANDLE f = CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) fail("Device unavailable", win32::reasonText(GetLastError()));
    out_ = f;
}

void PrinterHost::State::write(std::string_view bytes) {
    if (kind_ == Kind::spooler) {
        if (!page_) {
            std::wstring title = L"tevrak";
            std::wstring raw = L"RAW";
            DOC_INFO_1W doc{title.data(), nullptr, raw.data()};
            if (!StartDocPrinterW(h(spooler_), 1, reinterpret_cast<LPBYTE>(&doc)))
                fail("Device unavailable", win32::reasonText(GetLastError()));
            StartPagePrinter(h(spooler_));
            page_ = true;
        }
        DWORD n = 0;
        if (!WritePrinter(h(spooler_), const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &n) ||
            n != bytes.size())
            throw Failure("Device fault", deviceName() + ": " + win32::reasonText(GetLastError()));
        return;
    }
    for (std::size_t done = 0; done < bytes.size();) {
        DWORD n = 0;
        if (!WriteFile(h(out_), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr) || n == 0) {
            DWORD err = GetLastError();
            if (kind_ == Kind::command) {
                std::string why = "the command ended before it took the page";
                if (std::string line = lastLineOf(win32::wideOfUtf8(errorsPath_)); !line.empty()) why += " - " + line;
                closeHandle(process_);
                fail("Device fault", why);
            }
            fail(err == ERROR_DISK_FULL ? "Disk full" : "Device fault", win32::reasonText(err));
        }
        done += n;
    }
}

void PrinterHost::State::endPage() {
    if (kind_ == Kind::spooler) {
        if (!page_) return;
        page_ = false;
        EndPagePrinter(h(spooler_));
        if (!EndDocPrinter(h(spooler_))) throw Failure("Device fault", deviceName() + ": " + win32::reasonText(GetLastError()));
        ClosePrinter(h(spooler_));
        spooler_ = nullptr;
        return;
    }
    if (kind_ != Kind::command || !process_) return;
    closeHandle(out_);
    const DWORD ms = static_cast<DWORD>(exitSeconds_ * 1000);
    if (WaitForSingleObject(h(process_), ms) != WAIT_OBJECT_0) {
        // Left to finish the pages it has taken.
        closeHandle(process_);
        throw Failure("Device timeout", deviceName() + ": the command has not ended " + printerSecondsText(exitSeconds_) +
                                            " after its page");
    }
    DWORD status = 0;
    GetExitCodeProcess(h(process_), &status);
    closeHandle(process_);
    if (status != 0) {
        std::string why = "the command exited with status " + std::to_string(status);
        if (std::string line = lastLineOf(win32::wideOfUtf8(errorsPath_)); !line.empty()) why += " - " + line;
        throw Failure("Device fault", deviceName() + ": " + why);
    }
}

}  // namespace tevrak
