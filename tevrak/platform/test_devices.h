#pragma once
// In-memory devices for tests: a screen model, scripted keys, a fake
// clock, a printer that keeps its lines, drive C: in a temporary folder
// and serial ports that a test wires up.
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tevrak/platform/devices.h"

namespace tevrak {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Whole content of a file in the folder ("" when missing).
    std::string read(const std::filesystem::path& relative) const;
    void write(const std::filesystem::path& relative, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

// A serial port whose received bytes a test schedules on the fake clock.
// A wait with no limit for bytes that will never come ends the test
// (ScriptExhausted) instead of hanging.
class ScriptedSerialPort : public SerialPort {
public:
    struct ScriptExhausted {};

    explicit ScriptedSerialPort(FakeClock& clock) : clock_(clock) {}

    // Bytes that arrive `delay` seconds from now (0: at once).
    void feed(std::string_view bytes, double delay = 0);
    // Called after every write with what was written, e.g. to answer a command.
    std::function<void(ScriptedSerialPort& port, std::string_view written)> onWrite;
    std::string written;  // everything the program sent

    std::size_t bytesWaiting() override;
    bool waitForBytes(std::size_t count, double timeoutSeconds) override;
    std::string read(std::size_t count) override;
    void write(std::string_view bytes) override;

private:
    struct Chunk {
        double at;
        std::string bytes;
    };
    std::size_t arrivedBy(double time) const;
    FakeClock& clock_;
    std::deque<Chunk> pending_;
};

class FakeSerialPorts : public SerialPorts {
public:
    using Opener = std::function<std::unique_ptr<SerialPort>(std::string_view deviceText)>;
    // Without an opener every open fails, like a port with nothing on it.
    Opener opener;
    std::vector<std::string> opened;  // device texts asked for

    std::unique_ptr<SerialPort> open(std::string_view deviceText) override;
};

// Keeps every text each row showed, so that a test can check lines that
// were cleared or overwritten at once.
class ScreenLog : public ScreenView {
public:
    void rowsChanged(const Screen& screen, int firstRow, int lastRow) override;
    void cursorMoved(const Screen&) override {}
    void bell() override {}
    void tone(int, double) override {}

    // True when row `row` once showed exactly `text` (trailing blanks aside).
    bool showed(int row, const std::string& text) const;
    // True when row `row` once began with `text`.
    bool began(int row, const std::string& text) const;

    std::vector<std::pair<int, std::string>> seen;  // row and its text, trailing blanks removed
};

struct TestDevices {
    TestDevices();

    TempFolder driveC;
    Screen screen;
    FakeClock clock;
    ScriptedKeyboard keyboard{&clock};
    MemoryPrinter printer;
    DosFileSystem files;
    FakeSerialPorts serial;
    Devices devices;

    // The text of screen rows first..last, trailing blanks removed, one per line.
    std::string screenText(int first = 1, int last = Screen::rows) const;
};

}  // namespace tevrak
