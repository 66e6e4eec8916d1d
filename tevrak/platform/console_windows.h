#pragma once
// The Windows console: draws the 80 by 25 screen model into the console's
// window with WriteConsoleOutputW and reads keys with ReadConsoleInputW,
// decoded into the old PC's keys.
//
// As on the other hosts the console is brought up to date with the rows
// that changed when the program is about to wait, and during long output
// when a change has waited `progressSeconds`; at every wait the cursor
// stands where the model's does. The console's own attributes are the PC's
// 16 colours (the same numbers, foreground and background); it has no
// blinking, so a blinking cell shows steadily. A cell's byte is drawn as
// its code page 437 character (the PC's glyphs for the control bytes); a
// typed character becomes its byte, one the code page does not hold is
// ignored. Ctrl-C ends the program with the console's modes given back.
//
// A window smaller than 80 by 25 shows a notice until it is made larger.
// A keyboard that is gone (the console closed) ends the program as on the
// other hosts.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "tevrak/platform/clock.h"
#include "tevrak/platform/keyboard.h"
#include "tevrak/platform/screen.h"

namespace tevrak {

// What a key event of the console stands for: its virtual-key code, the
// character it typed (0 for none) and whether Alt or Ctrl was held.
struct ConsoleKey {
    unsigned short virtualKey = 0;
    char16_t character = 0;
    bool control = false;
};
// The old PC's key; nullopt for keys that are none of them (Shift alone,
// a character outside the code page).
std::optional<Key> decodeConsoleKey(const ConsoleKey& key);
// The console attribute of a cell: the PC's colour numbers.
unsigned short consoleAttribute(const Cell& cell);

class WindowsConsole : public ScreenView, public Keyboard {
public:
    static constexpr double progressSeconds = 0.02;

    // The program's own console. Failure when there is none.
    WindowsConsole();
    // Gives the console its modes back, the last screen left in view and the
    // cursor below it.
    ~WindowsConsole() override;
    WindowsConsole(const WindowsConsole&) = delete;
    WindowsConsole& operator=(const WindowsConsole&) = delete;

    void rowsChanged(const Screen& screen, int firstRow, int lastRow) override;
    void cursorMoved(const Screen& screen) override;
    void bell() override;
    void tone(int frequency, double seconds) override;
    void aboutToWait() override { show(); }

    std::optional<Key> readKey(double timeoutSeconds) override;
    bool keyWaiting(double timeoutSeconds) override;

    bool showsModel() const { return !tooSmall_; }

private:
    void measureWindow();
    void drawRow(int row);
    void changed();
    void show();
    void redrawAll();

    void* in_ = nullptr;
    void* out_ = nullptr;
    unsigned long inputMode_ = 0;
    unsigned long outputMode_ = 0;
    short left_ = 0, top_ = 0;  // the window's corner in the screen buffer
    int width_ = 0, height_ = 0;
    bool tooSmall_ = false;
    const Screen* screen_ = nullptr;
    std::optional<Key> pending_;
    std::deque<Key> queued_;  // further keys of one event (its repeat count)
    MonotonicClock clock_;
    bool unshown_ = false;
    double unshownSince_ = 0;
    std::uint32_t rowsToDraw_ = 0;
};

}  // namespace tevrak
