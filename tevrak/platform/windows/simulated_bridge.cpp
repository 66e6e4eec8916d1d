// COM1=SIM on Windows: the port is a bridgesim.exe beside the program,
// started for each opening and spoken to through its standard input and
// output. The simulator stays a program of its own; the measuring
// programs only start it.
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <cwchar>

#include "tevrak/platform/errors.h"
#include "tevrak/platform/host_settings.h"
#include "tevrak/platform/pipe_reader.h"
#include "tevrak/platform/windows/serial_line.h"
#include "tevrak/platform/windows/win32_text.h"

namespace tevrak {

namespace {

namespace fs = std::filesystem;

fs::path programPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return fs::path(path);
}

std::wstring quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

class SimulatedBridgePort : public SerialPort {
public:
    SimulatedBridgePort(const SerialSettings& settings) {
        const fs::path program = programPath();
        const fs::path simulator = program.parent_path() / "bridgesim.exe";
        const std::string device = "SIM (" + simulator.string() + ")";
        std::wstring command = quoted(simulator.wstring()) + L" --model auto --stdio " +
                               std::to_wstring(settings.baud) + L" --zero-delay 2";
        // The QMB-5 family's factors are those of the program's dorel.SAV;
        // the demonstration series goes on from one series of this program
        // to the next; tivan's options and journal tell what each reading is.
        const fs::path driveC = hostSetting("DRIVE_C") ? fs::path(*hostSetting("DRIVE_C")) : fs::current_path();
        if (std::error_code ec; fs::is_regular_file(driveC / "dorel.SAV", ec))
            command += L" --settings " + quoted((driveC / "dorel.SAV").wstring());
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, temp);
        const std::wstring name = program.stem().wstring();
        command += L" --step-file " + quoted((fs::path(temp) / (L"tevrak-bridgesim-" + name + L".step")).wstring());
        if (_wcsicmp(name.c_str(), L"tivan") == 0)
            command += L" --tivan-options " + quoted((driveC / "tivan.sav").wstring());
        const std::optional<std::string> journal = hostSetting("JOURNAL");
        if (!journal)
            command += L" --journal " + quoted((driveC / "measurement-journal").wstring());
        else if (*journal != "off")
            command += L" --journal " + quoted(fs::path(*journal).wstring());

        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE childIn = nullptr, childOut = nullptr;
        if (!CreatePipe(&childIn, &toBridge_, &inherit, 0) || !CreatePipe(&fromBridge_, &childOut, &inherit, 0))
            throw Failure("Device unavailable", "COM" + std::to_string(settings.port) + ": (" + device +
                                                    "): " + win32::reasonText(GetLastError()));
        SetHandleInformation(toBridge_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(fromBridge_, HANDLE_FLAG_INHERIT, 0);
        unsigned long why = 0;
        process_ = win32::startProcess(command, childIn, childOut, nullptr, why);
        CloseHandle(childIn);
        CloseHandle(childOut);
        if (!process_) {
            CloseHandle(toBridge_);
            CloseHandle(fromBridge_);
            throw Failure("Device unavailable",
                          "COM" + std::to_string(settings.port) + ": (" + device + "): " + win32::reasonText(why));
        }
        received_.emplace([from = fromBridge_](char* buffer, std::size_t size) -> std::size_t {
            DWORD n = 0;
            return ReadFile(from, buffer, static_cast<DWORD>(size), &n, nullptr) ? n : 0;
        });
    }

    ~SimulatedBridgePort() override {
        // Its input ends: the bridge ends, and so does its output.
        CloseHandle(toBridge_);
        if (WaitForSingleObject(process_, 2000) != WAIT_OBJECT_0) TerminateProcess(process_, 1);
        received_.reset();
        CloseHandle(fromBridge_);
        CloseHandle(process_);
    }

    std::size_t bytesWaiting() override { return received_->waiting(); }

    // To a wait with a limit a bridge that ended is a silent line.
    bool waitForBytes(std::size_t count, double timeoutSeconds) override {
        return received_->waitFor(count, timeoutSeconds, timeoutSeconds < 0);
    }

    std::string read(std::size_t count) override { return received_->take(count); }

    void write(std::string_view bytes) override {
        DWORD n = 0;
        if (!gone()) WriteFile(toBridge_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    }

    bool gone() override { return received_->ended(); }

    std::string hostDevice() const override { return "SIM"; }

private:
    HANDLE toBridge_ = nullptr;
    HANDLE fromBridge_ = nullptr;
    HANDLE process_ = nullptr;
    std::optional<PipeReader> received_;  // what the bridge sent
};

}  // namespace

std::unique_ptr<SerialPort> openSimulatedBridge(const SerialSettings& settings) {
    return std::make_unique<SimulatedBridgePort>(settings);
}

}  // namespace tevrak
