#pragma once
// The 80 by 25 text screen of the old PC, as a model the programs write to.
//
// The model is the truth: the programs read the cursor back from it, tests
// read every cell, and a ScreenView (the ncurses terminal) mirrors it.
// Printing scrolls rows 1 to 24 only, as the old text screen did; row 25 is
// reached by placing the cursor there.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tevrak {

struct Cell {
    char ch = ' ';
    std::uint8_t fg = 7;  // 0..15, +16 for blinking (23 = light grey blinking)
    std::uint8_t bg = 0;  // 0..15
    bool operator==(const Cell&) const = default;
};

class Screen;

// Something that shows the model: told which rows changed and when sounds
// are due. All calls come from the single program thread.
//
// A view may show changes later than they are made, but everything by the
// time the program waits (for a key, a serial byte, a pause or the clock):
// aboutToWait() comes then.
class ScreenView {
public:
    virtual ~ScreenView() = default;
    virtual void rowsChanged(const Screen& screen, int firstRow, int lastRow) = 0;
    virtual void cursorMoved(const Screen& screen) = 0;
    virtual void bell() = 0;
    virtual void tone(int frequency, double seconds) = 0;
    virtual void aboutToWait() {}
};

class Screen {
public:
    static constexpr int rows = 25;
    static constexpr int columns = 80;
    static constexpr int scrollBottom = 24;  // last row of the printing area
    static constexpr int zoneWidth = 14;
    static constexpr double ticksPerSecond = 18.2;  // the old PC's clock ticks

    Screen();

    void attach(ScreenView* view);  // nullptr detaches
    // Brings the view up to date now, as a wait would.
    void show();

    // CLS: blanks in the current background, cursor to (1, 1).
    void clear();
    // LOCATE: rows 1..25, columns 1..80 (out-of-range values are clamped).
    void locate(int row, int column);
    int row() const;
    int column() const;

    void color(int foreground);
    void color(int foreground, int background);
    int foreground() const { return fg_; }
    int background() const { return bg_; }

    // PRINT text; (no line break) and PRINT text (with one).
    void write(std::string_view text);
    void writeLine(std::string_view text = {});
    void lineBreak();
    // Move to column n: blanks up to it, or column n of the next line when
    // the cursor is already past it.
    void tab(int column);
    // Move to the next print zone (the next column 14k + 1).
    void nextZone();

    void bell();
    // A tone of `ticks` clock ticks. It returns at once: a caller that must
    // be held for the tone's length waits on its own clock.
    void tone(int frequency, double ticks);

    const Cell& cell(int row, int column) const;
    std::string rowText(int row) const;       // the 80 characters of a row
    std::string text(int row, int column, int length) const;

    int bellCount() const { return bells_; }
    int toneCount() const { return tones_; }

private:
    void putChar(char c);
    void scrollUp();
    void changed(int first, int last);

    std::array<std::array<Cell, columns>, rows> cells_{};
    int row_ = 1;
    int col_ = 1;
    bool pendingWrap_ = false;  // a character stood in column 80
    int fg_ = 7;
    int bg_ = 0;
    int bells_ = 0;
    int tones_ = 0;
    ScreenView* view_ = nullptr;
};

}  // namespace tevrak
