#pragma once
// Test-only, in-memory devices: a screen model, scripted keys, a fake
// clock, a printer that keeps its lines, drive C: in a temporary folder
// and serial ports that a test wires up.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tevrak/platform/devices.h"
#include "tevrak/testing/fake_clock.h"
#include "tevrak/testing/memory_printer.h"
#include "tevrak/testing/scripted_keyboard.h"

namespace tevrak {

// A screen row's text without its trailing blanks.
inline std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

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

// A machine busy with other programs: threads that rename files in a
// folder of their own, in a loop, for as long as the storm lives. Every
// rename anywhere on the machine may make openat2 answer EAGAIN for a path
// that passes a "..".
class RenameStorm {
public:
    explicit RenameStorm(int threads = 4);
    ~RenameStorm();
    RenameStorm(const RenameStorm&) = delete;
    RenameStorm& operator=(const RenameStorm&) = delete;

private:
    TempFolder folder_;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// A serial port whose received bytes a test schedules on the fake clock.
// A wait with no limit for bytes that will never come ends the test
// (ScriptExhausted) instead of hanging, unless the port is unplugged.
class ScriptedSerialPort : public SerialPort {
public:
    struct ScriptExhausted {};

    explicit ScriptedSerialPort(FakeClock& clock) : clock_(clock) {}

    // Bytes that arrive `delay` seconds from now (0: at once).
    void feed(std::string_view bytes, double delay = 0);
    // The device goes away `delay` seconds from now: bytes due later never
    // come, and what is written from then on is dropped.
    void unplug(double delay = 0);
    // Called after every write with what was written, e.g. to answer a command.
    std::function<void(ScriptedSerialPort& port, std::string_view written)> onWrite;
    std::string written;  // everything the program sent
    std::string devicePath;  // what hostDevice() gives, "" by default

    std::size_t bytesWaiting() override;
    bool waitForBytes(std::size_t count, double timeoutSeconds) override;
    std::string read(std::size_t count) override;
    void write(std::string_view bytes) override;
    bool gone() override;
    std::string hostDevice() const override { return devicePath; }

private:
    struct Chunk {
        double at;
        std::string bytes;
    };
    std::size_t arrivedBy(double time) const;
    FakeClock& clock_;
    std::deque<Chunk> pending_;
    std::optional<double> goneAt_;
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
// were cleared or overwritten at once, and counts the bells where another
// thread of the test may look.
class ScreenLog : public ScreenView {
public:
    void rowsChanged(const Screen& screen, int firstRow, int lastRow) override;
    void cursorMoved(const Screen&) override {}
    void bell() override { ++bells; }
    void tone(int, double) override {}

    // True when row `row` once showed exactly `text` (trailing blanks aside).
    bool showed(int row, const std::string& text) const;
    // True when row `row` once began with `text`.
    bool began(int row, const std::string& text) const;

    std::vector<std::pair<int, std::string>> seen;  // row and its text, trailing blanks removed
    std::atomic<int> bells{0};
};

// How long texts stood on the terminal: a row's text counts from the first
// time the view was brought up to date with it (aboutToWait) until a
// change takes it away, on the given clock.
class HeldTexts : public ScreenView {
public:
    explicit HeldTexts(Clock& clock) : clock_(clock) {}
    void rowsChanged(const Screen& screen, int firstRow, int lastRow) override;
    void cursorMoved(const Screen&) override {}
    void bell() override {}
    void tone(int, double) override {}
    void aboutToWait() override;

    // The longest a row holding `text` was shown (to now, for one still
    // shown); 0 when it never reached the terminal.
    double heldSeconds(const std::string& text) const;

private:
    struct Shown {
        std::string text;
        double since;
    };
    Clock& clock_;
    const Screen* screen_ = nullptr;
    std::array<std::optional<Shown>, Screen::rows> shown_{};
    std::vector<std::pair<std::string, double>> held_;
};

// Looks every few milliseconds whether `condition` holds, for at most
// `seconds` of real time; true once it does.
bool eventually(double seconds, const std::function<bool()>& condition);

// Runs `step` in a thread of its own and gives its result. A step that
// has not ended after `seconds` (a wait that never ends) ends the test
// program with a message rather than hanging it.
template <class Step>
auto endsWithin(double seconds, Step step) {
    auto result = std::async(std::launch::async, std::move(step));
    if (result.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready) {
        std::fprintf(stderr, "a step did not end within %g s\n", seconds);
        std::_Exit(1);
    }
    return result.get();
}

// The C library's character type set to `name` for a test ("C.UTF-8",
// "C"), and set back at the end. ok() is false when there is no such locale.
class CharacterTypeFor {
public:
    explicit CharacterTypeFor(const char* name);
    ~CharacterTypeFor();
    CharacterTypeFor(const CharacterTypeFor&) = delete;
    CharacterTypeFor& operator=(const CharacterTypeFor&) = delete;
    bool ok() const { return ok_; }

private:
    std::string before_;
    bool ok_ = false;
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
