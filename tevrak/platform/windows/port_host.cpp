#include "tevrak/platform/port_host.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "tevrak/platform/errors.h"
#include "tevrak/platform/serial_host.h"
#include "tevrak/platform/serial_port.h"
#include "tevrak/platform/windows/serial_line.h"
#include "tevrak/platform/windows/win32_text.h"

namespace tevrak {

namespace {

bool knownSpeed(int baud) {
    for (int b : {75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200, 38400})
        if (b == baud) return true;
    return false;
}

BYTE parityOf(Parity p) {
    switch (p) {
        case Parity::none: return NOPARITY;
        case Parity::even: return EVENPARITY;
        case Parity::odd: return ODDPARITY;
        case Parity::space: return SPACEPARITY;
        case Parity::mark: return MARKPARITY;
    }
    return NOPARITY;
}

// The errors of a port whose device has gone away (wine says "not ready"
// of a port whose pseudo-terminal lost its far end).
bool deviceGone(DWORD error) {
    return error == ERROR_BAD_COMMAND || error == ERROR_NOT_READY || error == ERROR_DEVICE_REMOVED ||
           error == ERROR_ACCESS_DENIED || error == ERROR_OPERATION_ABORTED || error == ERROR_GEN_FAILURE ||
           error == ERROR_INVALID_HANDLE || error == ERROR_DEV_NOT_EXIST || error == ERROR_BROKEN_PIPE;
}

}  // namespace

std::string windowsPortPath(const std::string& name) {
    if (name.rfind("\\\\.\\", 0) == 0 || name.rfind("\\\\?\\", 0) == 0) return name;
    return "\\\\.\\" + name;
}

struct PortHost::State {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::string device;
    bool gone = false;
    unsigned long readWait = ~0ul;  // the read time limit set on the port

    // 0: what is there, at once. Else the first byte, or the time.
    bool setReadWait(unsigned long milliseconds) {
        if (milliseconds == readWait) return true;
        COMMTIMEOUTS t{};
        t.ReadIntervalTimeout = MAXDWORD;
        t.ReadTotalTimeoutMultiplier = milliseconds ? MAXDWORD : 0;
        t.ReadTotalTimeoutConstant = std::min<unsigned long>(milliseconds, MAXDWORD - 1);
        // A line that takes more than a few seconds for a command is not working.
        t.WriteTotalTimeoutConstant = 5000;
        if (!SetCommTimeouts(handle, &t)) {
            gone = deviceGone(GetLastError());
            return false;
        }
        readWait = milliseconds;
        return true;
    }

    // The port's state; fails on a device that went away. A read there may
    // still succeed with nothing after its whole time (under wine, spinning
    // through it), so a wait asks this first.
    void check() {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle, &errors, &status) && deviceGone(GetLastError())) gone = true;
    }
};

PortHost::PortHost(const std::string& device, const SerialSettings& settings) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.device = device;
    const std::string port = "COM" + std::to_string(settings.port) + ": (" + device + ")";
    if (!knownSpeed(settings.baud)) throw Failure("Bad file name");
    HANDLE h = CreateFileW(win32::wideOfUtf8(windowsPortPath(device)).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        std::string detail = port + ": " + win32::reasonText(err);
        // Windows says "Access is denied" of a port another program has;
        // wine, whose ports are files of the host, a sharing violation.
        if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION) detail += " (another program has the port)";
        if (err == ERROR_FILE_NOT_FOUND) detail += " (see Device Manager)";
        throw Failure("Device unavailable", detail);
    }
    s.handle = h;
    auto refuse = [&s](Failure failure) {
        CloseHandle(s.handle);
        s.handle = INVALID_HANDLE_VALUE;
        throw failure;
    };
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb)) refuse(Failure("Device unavailable", port + " is not a serial port"));
    dcb.BaudRate = static_cast<DWORD>(settings.baud);
    dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
    dcb.Parity = parityOf(settings.parity);
    dcb.StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = settings.parityCheck && settings.parity != Parity::none;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = settings.suppressRts ? RTS_CONTROL_DISABLE : RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(h, &dcb)) {
        // A line that keeps its framing (a pseudo-terminal under wine is 8N
        // whatever is set) is taken when its speed is as asked.
        DCB got{};
        got.DCBlength = sizeof got;
        if (!GetCommState(h, &got) || got.BaudRate != dcb.BaudRate)
            refuse(Failure("Device unavailable", port + ": " + win32::reasonText(GetLastError())));
    }
    SetupComm(h, portBufferBytes, portBufferBytes);
    PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    s.setReadWait(0);
}

PortHost::~PortHost() {
    if (state_->handle != INVALID_HANDLE_VALUE) CloseHandle(state_->handle);
}

bool PortHost::gone() const { return state_->gone; }

void PortHost::look() {
    if (!state_->gone) state_->check();
}

const std::string& PortHost::device() const { return state_->device; }

std::size_t PortHost::receive(char* into, std::size_t room, double seconds) {
    State& s = *state_;
    if (s.gone || room == 0) return 0;
    const auto ms = seconds > 0 ? static_cast<unsigned long>(std::max(1.0, std::ceil(seconds * 1000.0))) : 0ul;
    if (ms) s.check();
    if (s.gone || !s.setReadWait(ms)) return 0;
    // A wait asks for the first byte alone, and takes the rest at once:
    // wine ends a timed read only when all it asked for has come, or at
    // its time.
    DWORD n = 0;
    if (!ReadFile(s.handle, into, ms ? 1 : static_cast<DWORD>(room), &n, nullptr)) {
        if (deviceGone(GetLastError())) s.gone = true;
        return 0;
    }
    // A wait that found nothing may have ended on a device that went.
    if (n == 0 && ms) s.check();
    if (n == 1 && ms && room > 1) n += static_cast<DWORD>(receive(into + 1, room - 1, 0));
    return n;
}

void PortHost::write(std::string_view bytes) {
    State& s = *state_;
    while (!bytes.empty() && !s.gone) {
        DWORD n = 0;
        if (!WriteFile(s.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr)) {
            if (deviceGone(GetLastError())) s.gone = true;
            return;
        }
        if (n == 0) return;  // the write time limit: the line is not working
        bytes.remove_prefix(n);
    }
}

std::string defaultSerialDevice(int port) { return "COM" + std::to_string(port); }

std::unique_ptr<SerialPort> openSerialDevice(const std::string& device, const SerialSettings& settings, Clock& clock,
                                             double silentWatchSeconds) {
    if (_stricmp(device.c_str(), "SIM") == 0) return openSimulatedBridge(settings);
    return std::make_unique<HostSerialPort>(device, settings, clock, silentWatchSeconds);
}

}  // namespace tevrak
