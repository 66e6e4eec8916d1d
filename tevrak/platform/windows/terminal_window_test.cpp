// The terminal's test window on Windows: a console screen buffer of the
// test's own, read back cell by cell, and the console's input queue. It
// needs a console, which wine gives a program started on a terminal
// (windows/on_terminal.py).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "tevrak/platform/terminal_window_test_util.h"

namespace tevrak {

namespace {

// A stream of its own on a copy of the handle; closing it closes the copy.
std::FILE* streamOf(HANDLE h, bool reading) {
    // The caller keeps its own handle to close. That is why the destructor can close both streams
    // and still call CloseHandle on buffer_ and input_.
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    // Ownership moves along: the descriptor takes over the copied handle and the stream takes over
    // the descriptor, so one fclose releases all three.
    return _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(copy), reading ? _O_RDONLY : 0), reading ? "r" : "w");
}

// Owns both handles from construction on. The program under test uses the two streams, while the
// test reads cells and queues input events through the handles themselves.
class ConsoleWindow : public TestWindow {
public:
    ConsoleWindow(HANDLE buffer, HANDLE input, int columns, int rows) : buffer_(buffer), input_(input) {
        setSize(columns, rows);
        // The input queue belongs to the console and not to this window, so keys left from earlier
        // would otherwise be read as this test's.
        FlushConsoleInputBuffer(input_);
        out_ = streamOf(buffer_, false);
        in_ = streamOf(input_, true);
    }
    ~ConsoleWindow() override {
        // A stream is null when streamOf failed. fclose also writes out what the output stream
        // still buffers.
        for (std::FILE* f : {out_, in_})
            if (f) std::fclose(f);
        CloseHandle(buffer_);
        CloseHandle(input_);
    }
    std::FILE* output() override { return out_; }
    std::FILE* input() override { return in_; }
    const char* type() const override { return nullptr; }
    // What stands in the window stays: the texts the tests look for are new.
    void mark() override {}
    // Looks before it checks the time, so the window is read at least once. With `now` the end is
    // already reached at the first check, giving a single look; otherwise it looks again about
    // every 20 ms for two seconds.
    bool shows(std::string_view text, bool now) override {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(now ? 0 : 2);
        for (;;) {
            if (windowText().find(text) != std::string::npos) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    bool cursorAt(int row, int column) override {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(buffer_, &info);
        // The console counts cells from 0 and the tests count from 1: row 3, column 10 is Y 2, X
        // 9.
        return info.dwCursorPosition.X == column - 1 && info.dwCursorPosition.Y == row - 1;
    }
    void type(char character) override {
        INPUT_RECORD r[2]{};
        // One keystroke is two records, the key going down (i = 0) and coming up (i = 1).
        for (int i = 0; i < 2; ++i) {
            r[i].EventType = KEY_EVENT;
            r[i].Event.KeyEvent.bKeyDown = i == 0;
            r[i].Event.KeyEvent.wRepeatCount = 1;
            // VkKeyScanW gives the virtual key in the low byte and the shift state in the high
            // byte. The mask drops the shift state, so 'a' and 'A' share the key code 0x41 and
            // differ only in UnicodeChar.
            r[i].Event.KeyEvent.wVirtualKeyCode = static_cast<WORD>(VkKeyScanW(static_cast<wchar_t>(character)) & 0xff);
            r[i].Event.KeyEvent.uChar.UnicodeChar = static_cast<wchar_t>(character);
        }
        DWORD n = 0;
        WriteConsoleInputW(input_, r, 2, &n);
    }
    void resize(int columns, int rows) override {
        // The size changes before the event is queued, so a program woken by the event already
        // finds the new size.
        setSize(columns, rows);
        INPUT_RECORD r{};
        r.EventType = WINDOW_BUFFER_SIZE_EVENT;
        r.Event.WindowBufferSizeEvent.dwSize = COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)};
        DWORD n = 0;
        WriteConsoleInputW(input_, &r, 1, &n);
    }

private:
    void setSize(int columns, int rows) {
        // A buffer may not become smaller than its window, nor a window larger than its buffer.
        // Shrinking the window to one cell first lets the buffer take the new size whether it
        // grows or shrinks.
        SMALL_RECT tiny{0, 0, 0, 0};
        SetConsoleWindowInfo(buffer_, TRUE, &tiny);
        SetConsoleScreenBufferSize(buffer_, COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)});
        // The rectangle's right and bottom are inclusive: 80 by 25 gives 0, 0, 79, 24.
        SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
        SetConsoleWindowInfo(buffer_, TRUE, &window);
    }
    // The window's rows one after the other, as the console wraps a line:
    // characters outside ASCII as '?'.
    std::string windowText() {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(buffer_, &info);
        const int width = info.dwSize.X, height = info.dwSize.Y;
        std::wstring cells(static_cast<std::size_t>(width) * height, L' ');
        DWORD n = 0;
        ReadConsoleOutputCharacterW(buffer_, cells.data(), static_cast<DWORD>(cells.size()), COORD{0, 0}, &n);
        std::string text;
        // Each cell gives exactly one character and rows have no separator, so a text that wraps
        // at the right edge is still found whole.
        for (wchar_t c : cells) text += c < 128 ? static_cast<char>(c) : '?';
        return text;
    }

    HANDLE buffer_;
    HANDLE input_;
    std::FILE* out_ = nullptr;
    std::FILE* in_ = nullptr;
};

}  // namespace

std::unique_ptr<TestWindow> openTestWindow(int columns, int rows, std::string& whyNot) {
    HANDLE buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    // CONIN$ reaches the console's input even when standard input is redirected. Write access is
    // needed for the events that type() and resize() queue.
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (buffer == INVALID_HANDLE_VALUE || input == INVALID_HANDLE_VALUE) {
        whyNot = "no console (under wine: run on a terminal, as windows/on_terminal.py does)";
        // One of the two may have opened, and no ConsoleWindow exists yet to close it.
        if (buffer != INVALID_HANDLE_VALUE) CloseHandle(buffer);
        if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
        return nullptr;
    }
    return std::make_unique<ConsoleWindow>(buffer, input, columns, rows);
}

}  // namespace tevrak
