/*
 * Opens a COM port, sets its line through a DCB and moves bytes with blocking ReadFile and
 * WriteFile calls. Bytes come in only through receive(), which appends them to buffer_;
 * bytesWaiting() and read() poll it with a zero wait, and waitForBytes() calls it with slices of
 * at most a second. gone_ is set when a call fails with an error that deviceGone() lists and is
 * never cleared: from then on nothing is received or written, but bytes already buffered can still
 * be read.
 */
#include "tevrak/platform/serial_windows.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "tevrak/platform/errors.h"
#include "tevrak/platform/serial_host.h"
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

HANDLE h(void* handle) { return static_cast<HANDLE>(handle); }

// The errors of a port whose device has gone away.
bool deviceGone(DWORD error) {
    return error == ERROR_BAD_COMMAND || error == ERROR_DEVICE_REMOVED || error == ERROR_ACCESS_DENIED ||
           error == ERROR_OPERATION_ABORTED || error == ERROR_GEN_FAILURE || error == ERROR_INVALID_HANDLE ||
           error == ERROR_DEV_NOT_EXIST || error == ERROR_BROKEN_PIPE;
}

}  // namespace

std::string windowsPortPath(const std::string& name) {
    // A name that already has a device prefix passes unchanged. The others need it because
    // CreateFileW does not find COM10 and above by their bare names.
    if (name.rfind("\\\\.\\", 0) == 0 || name.rfind("\\\\?\\", 0) == 0) return name;
    return "\\\\.\\" + name;
}

WindowsSerialPort::WindowsSerialPort(const std::string& device, const SerialSettings& settings, Clock& clock)
    : clock_(clock), device_(device) {
    const std::string port = "COM" + std::to_string(settings.port) + ": (" + device + ")";
    // Checked before the open, so a refused speed never touches the port.
    if (!knownSpeed(settings.baud)) throw Failure("Bad file name");
    // Share mode 0 makes the open exclusive. Without FILE_FLAG_OVERLAPPED each read and write
    // blocks, and the port's timeouts bound it.
    HANDLE port_ = CreateFileW(win32::wideOfUtf8(windowsPortPath(device)).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (port_ == INVALID_HANDLE_VALUE) {
        // Taken at once, as later system calls may overwrite the error code.
        DWORD err = GetLastError();
        std::string detail = port + ": " + win32::reasonText(err);
        // Windows says "Access is denied" of a port another program has;
        // wine, whose ports are files of the host, a sharing violation.
        if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION) detail += " (another program has the port)";
        if (err == ERROR_FILE_NOT_FOUND) detail += " (see Device Manager)";
        throw Failure("Device unavailable", detail);
    }
    handle_ = port_;
    // A constructor that throws gets no destructor call, so the handle must be closed here before
    // the failure leaves.
    auto refuse = [this](Failure failure) {
        CloseHandle(h(handle_));
        handle_ = nullptr;
        throw failure;
    };
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // The current state is read first so that DCB fields not set below keep the driver's values.
    if (!GetCommState(port_, &dcb)) refuse(Failure("Device unavailable", port + " is not a serial port"));
    dcb.BaudRate = static_cast<DWORD>(settings.baud);
    dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
    dcb.Parity = parityOf(settings.parity);
    // Win32's codes are not the counts: ONESTOPBIT is 0, so the setting cannot be passed through
    // as it is.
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
    // Otherwise a framing or parity error would stop all reads and writes until ClearCommError is
    // called.
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(port_, &dcb)) {
        // A line that keeps its framing (a pseudo-terminal under wine is 8N
        // whatever is set) is taken when its speed is as asked.
        DCB got{};
        got.DCBlength = sizeof got;
        if (!GetCommState(port_, &got) || got.BaudRate != dcb.BaudRate)
            refuse(Failure("Device unavailable", port + ": " + win32::reasonText(GetLastError())));
    }
    SetupComm(port_, receiveBufferBytes, receiveBufferBytes);
    // Bytes that came before the open are not taken for an answer to this program.
    PurgeComm(port_, PURGE_RXCLEAR | PURGE_TXCLEAR);
    // readWait_ starts at a value no caller passes, so this first call sets the port's timeouts,
    // including the write limit that write() relies on.
    receive(0);
}

WindowsSerialPort::~WindowsSerialPort() {
    if (handle_) CloseHandle(h(handle_));
}

void WindowsSerialPort::compact() {
    if (head_ > 0) {
        buffer_.erase(0, head_);
        head_ = 0;
    }
}

bool WindowsSerialPort::receive(unsigned long milliseconds) {
    if (gone_) return false;
    // After this buffer_ holds unread bytes only, so its size is the count to hold against the
    // limit: with 4000 unread, at most 96 more are asked for.
    compact();
    if (buffer_.size() >= receiveBufferBytes) return false;
    // The limits stay set on the port, so they are sent again only when the wait changes.
    if (milliseconds != readWait_) {
        COMMTIMEOUTS t{};
        // 0: what is there, at once. Else the first byte, or the time.
        t.ReadIntervalTimeout = MAXDWORD;
        t.ReadTotalTimeoutMultiplier = milliseconds ? MAXDWORD : 0;
        t.ReadTotalTimeoutConstant = std::min<unsigned long>(milliseconds, MAXDWORD - 1);
        // A line that takes more than a few seconds for a command is not working.
        t.WriteTotalTimeoutConstant = 5000;
        if (!SetCommTimeouts(h(handle_), &t)) {
            gone_ = deviceGone(GetLastError());
            return false;
        }
        readWait_ = milliseconds;
    }
    char chunk[receiveBufferBytes];
    DWORD n = 0;
    if (!ReadFile(h(handle_), chunk, static_cast<DWORD>(receiveBufferBytes - buffer_.size()), &n, nullptr)) {
        if (deviceGone(GetLastError())) gone_ = true;
        return false;
    }
    buffer_.append(chunk, n);
    return n > 0;
}

std::size_t WindowsSerialPort::bytesWaiting() {
    receive(0);
    return buffer_.size() - head_;
}

bool WindowsSerialPort::waitForBytes(std::size_t count, double timeoutSeconds) {
    const Deadline deadline(clock_, timeoutSeconds);
    const bool limited = deadline.limited();
    MonotonicClock real;
    const Deadline watched(real, limited ? clock_.realWatchSeconds(timeoutSeconds) : -1);
    for (;;) {
        // Looked at before gone_ and the time limit, so buffered bytes satisfy a wait even on a
        // gone port or with a zero timeout.
        if (bytesWaiting() >= count) return true;
        if (!limited && gone_) return false;
        const double remaining = deadline.remaining();
        if (limited && remaining <= 0) return false;
        // receive() would return at once here, so the loop must sleep instead of spinning. With a
        // limit it sleeps to the deadline, then counts once more before giving up.
        if (gone_ || buffer_.size() - head_ >= receiveBufferBytes) {
            if (limited) {
                clock_.sleepUntil(deadline.at());
            } else {
                real.sleepUntil(real.now() + goneCheckSeconds);
            }
            continue;
        }
        double slice = goneCheckSeconds;
        if (limited) {
            const double watchLeft = watched.remaining();
            // The real time to watch is used up: the program's clock is taken to its deadline
            // without reading the line further.
            if (watchLeft <= 0) {
                clock_.sleepUntil(deadline.at());
                continue;
            }
            slice = std::min({slice, remaining, watchLeft});
        }
        const double sliceStart = clock_.now();
        // Rounded up and at least 1, since 0 would mean no wait at all: 0.25 s gives 250, 0.0004 s
        // gives 1.
        const auto ms = static_cast<unsigned long>(std::max(1.0, std::ceil(slice * 1000.0)));
        // A silent slice must also pass on the program's clock, which need not follow real time.
        // It also paces the loop when a read fails at once without the port being gone.
        if (!receive(ms) && !gone_) clock_.sleepUntil(sliceStart + slice);
    }
}

std::string WindowsSerialPort::read(std::size_t count) {
    receive(0);
    // Returns fewer bytes than asked for when fewer are there, without waiting. Only head_ moves:
    // with 10 unread and a count of 4, 6 stay for the next read, and the next receive() that gets
    // as far as compact() erases the 4.
    std::size_t n = std::min(count, buffer_.size() - head_);
    std::string out = buffer_.substr(head_, n);
    head_ += n;
    return out;
}

void WindowsSerialPort::write(std::string_view bytes) {
    while (!bytes.empty() && !gone_) {
        DWORD n = 0;
        if (!WriteFile(h(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr)) {
            if (deviceGone(GetLastError())) gone_ = true;
            return;
        }
        if (n == 0) return;  // the write time limit: the line is not working
        // A write may take only part of the bytes before its time limit; the loop goes on with the
        // rest.
        bytes.remove_prefix(n);
    }
}

std::string defaultSerialDevice(int port) { return "COM" + std::to_string(port); }

std::unique_ptr<SerialPort> openSerialDevice(const std::string& device, const SerialSettings& settings, Clock& clock) {
    // The comparison ignores case, so "sim" also selects the simulated bridge, and no COM port is
    // opened.
    if (_stricmp(device.c_str(), "SIM") == 0) return openSimulatedBridge(settings);
    return std::make_unique<WindowsSerialPort>(device, settings, clock);
}

}  // namespace tevrak
