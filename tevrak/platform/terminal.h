#pragma once
// The real terminal: draws the 80 by 25 screen model and reads keys from
// it, decoded into the old PC's keys, on the host's terminal (ncurses on
// POSIX, the console on Windows).
//
// The model changes freely; the terminal is brought up to date, with only
// the rows that changed, when the program is about to wait (it reads or
// looks for a key, or calls aboutToWait()) and, during long output, when a
// change has waited `progressSeconds` to be shown. At every wait the
// terminal's cursor stands where the model's does.
//
// A window smaller than 80 by 25 shows a notice until it is made larger;
// keys typed under it are refused with a beep, as the notice hides what
// they would act on.
//
// A keyboard that is gone (end of input, a hung-up terminal, the console
// closed) ends the program: readKey throws ProgramEnd with a non-zero
// status, so that the shell closes the files as at any other end.
//
// The screen model and the keys are code page 437; the host's terminal
// shows the code page's characters and takes them as typed (in the
// encoding of LC_CTYPE as it is when the terminal is made on POSIX, as
// UTF-16 on Windows); a typed character that the code page does not hold is
// ignored like any key without a meaning.
#include <cstdint>
#include <cstdio>
#include <optional>

#include "tevrak/platform/clock.h"
#include "tevrak/platform/keyboard.h"
#include "tevrak/platform/screen.h"
#include "tevrak/platform/terminal_host.h"

namespace tevrak {

class Terminal : public ScreenView, public Keyboard {
public:
    static constexpr double progressSeconds = 0.02;

    // The program's own terminal (stdout, stdin, $TERM).
    Terminal();
    // A terminal on the given streams, of type `termType` where the host has
    // types (nullptr: $TERM); the streams stay the caller's. Failure when
    // the type is unknown. `progressClock` (nullptr: the coarse monotonic
    // clock) times the progress of long output; it must outlive the terminal.
    Terminal(std::FILE* output, std::FILE* input, const char* termType, Clock* progressClock = nullptr);
    // Restores the terminal and leaves the last screen in view; the Screen it
    // showed must still exist then.
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void rowsChanged(const Screen& screen, int firstRow, int lastRow) override;
    void cursorMoved(const Screen& screen) override;
    void bell() override;
    void tone(int frequency, double seconds) override;
    void aboutToWait() override { show(); }

    std::optional<Key> readKey(double timeoutSeconds) override;
    bool keyWaiting(double timeoutSeconds) override;

    // False while the window is smaller than 80 by 25 and shows the notice.
    bool showsModel() const { return !tooSmall_; }
    bool sixteenColours() const { return host_.sixteenColours(); }

private:
    void changed();
    void show();
    void redrawAll();

    TerminalHost host_;
    const Screen* screen_ = nullptr;
    bool tooSmall_ = false;
    std::optional<Key> pending_;
    // Milliseconds are fine enough for progress, and this clock is read at
    // every change of a row: the coarse one costs a fraction of the fine one.
    CoarseClock coarseClock_;
    Clock* progressClock_ = &coarseClock_;
    MonotonicClock clock_;          // the waits for keys
    bool unshown_ = false;          // the terminal lags behind the model
    double unshownSince_ = 0;       // on the progress clock
    std::uint32_t rowsToDraw_ = 0;  // bit r - 1 for row r
};

}  // namespace tevrak
