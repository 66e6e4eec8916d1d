/*
 * Changes to the screen model only set bits in `rowsToDraw_`; show() later turns the marked rows
 * into console cells and puts the cursor in place. readKey() calls it before it waits, then reads
 * the console's events: a size event measures and redraws the window, a key event goes through
 * decodeConsoleKey() into `queued_`. keyWaiting() parks one key in `pending_` for the next
 * readKey(). The constructor saves the console's modes before it changes them, for the destructor
 * and the Ctrl-C handler to restore.
 */
#include "tevrak/platform/console_windows.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "tevrak/platform/cp437.h"
#include "tevrak/platform/end_held.h"
#include "tevrak/platform/errors.h"

namespace tevrak {

namespace {

const char* const keyboardGoneNotice = "End of keyboard input - the program stops; the files are closed.";
const char* const smallWindowNotice = "This program needs a console window of at least 80 by 25 characters";
const char* const smallWindowHelp =
    "drag its corner, or set the window size under Properties > Layout (the icon at its top left).";

HANDLE h(void* handle) { return static_cast<HANDLE>(handle); }

// What Ctrl-C or closing the window needs to give the console back.
struct Handback {
    HANDLE in = nullptr;
    DWORD inputMode = 0;
    bool armed = false;
};
Handback handback;

// Windows calls this on a thread of its own and passes no pointer to the console object, so the
// saved mode sits in the file-wide `handback`.
BOOL WINAPI giveConsoleBack(DWORD) {
    // A record and its journal line are finished first.
    endHeldSteps();
    if (handback.armed) SetConsoleMode(handback.in, handback.inputMode);
    return FALSE;  // the default handler ends the program
}

}  // namespace

// The virtual key is looked up before the character, because Enter, Backspace and Escape carry
// both and the table decides them. Other keys go by their character: 'A' (65) is below 128 and
// stays as it is, 'ö' becomes byte 0x94.
std::optional<Key> decodeConsoleKey(const ConsoleKey& key) {
    static const std::map<unsigned short, Key> table = [] {
        std::map<unsigned short, Key> t{
            {VK_UP, keys::up},         {VK_DOWN, keys::down},   {VK_LEFT, keys::left},
            {VK_RIGHT, keys::right},   {VK_HOME, keys::home},   {VK_END, keys::end},
            {VK_INSERT, keys::insert}, {VK_DELETE, keys::del},  {VK_PRIOR, keys::extended(73)},
            {VK_NEXT, keys::extended(81)}, {VK_RETURN, keys::enter}, {VK_BACK, keys::backspace},
            {VK_ESCAPE, keys::escape},
        };
        // F1 to F10 get the codes 59 to 68: n = 1 gives 58 + 1. The entry made here for F2 is
        // replaced below, so that assignment must follow the loop.
        for (int n = 1; n <= 10; ++n) t[static_cast<unsigned short>(VK_F1 + n - 1)] = keys::extended(static_cast<char>(58 + n));
        // As on the other hosts: F2 stands in for Insert, which many laptops lack.
        t[VK_F2] = keys::insert;
        return t;
    }();
    if (auto it = table.find(key.virtualKey); it != table.end()) return it->second;
    if (key.character == 0) return std::nullopt;
    if (key.character < 128) return Key(1, static_cast<char>(key.character));
    if (auto byte = cp437Of(static_cast<char32_t>(key.character))) return Key(1, *byte);
    return std::nullopt;
}

unsigned short consoleAttribute(const Cell& cell) {
    // The foreground fills the low four bits, the background the next four: 14 on 1 gives 14 | 16
    // = 30. Higher bits of either colour are dropped.
    return static_cast<unsigned short>((cell.fg & 15) | ((cell.bg & 15) << 4));
}

WindowsConsole::WindowsConsole() {
    in_ = GetStdHandle(STD_INPUT_HANDLE);
    out_ = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD inMode = 0, outMode = 0;
    // This throws before any mode is changed: a constructor that throws runs no destructor to undo
    // the change.
    if (!GetConsoleMode(h(in_), &inMode) || !GetConsoleMode(h(out_), &outMode))
        throw Failure("No console (start the program in a console window, not with its input or output redirected)");
    inputMode_ = inMode;
    outputMode_ = outMode;
    handback = {h(in_), inMode, true};
    SetConsoleCtrlHandler(giveConsoleBack, TRUE);
    // Keys one by one, unechoed; Ctrl-C still ends the program; window
    // size changes come as events.
    SetConsoleMode(h(in_), ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
    measureWindow();
    // The window is blanked once; from then on only the 80 by 25 cells are drawn.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(h(out_), &info)) {
        const SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
        for (SHORT y = info.srWindow.Top; y <= info.srWindow.Bottom; ++y) {
            DWORD n = 0;
            COORD at{info.srWindow.Left, y};
            FillConsoleOutputCharacterW(h(out_), L' ', static_cast<DWORD>(width), at, &n);
            FillConsoleOutputAttribute(h(out_), 7, static_cast<DWORD>(width), at, &n);
        }
    }
    redrawAll();
}

// The Screen last reported is read here, so it must still exist.
WindowsConsole::~WindowsConsole() {
    show();
    // The last screen stays; the cursor goes below what it shows.
    int last = 0;
    if (screen_ && !tooSmall_) {
        for (int r = Screen::rows; r >= 1 && !last; --r)
            for (int c = 1; c <= Screen::columns; ++c)
                if (const Cell& cell = screen_->cell(r, c); cell.ch != ' ' || cell.bg != 0) {
                    last = r;
                    break;
                }
    }
    // `last` counts from 1 and `top_` from 0, so their sum is the line below the last one used: 3
    // gives the fourth line. With 25 the cursor stays on the last line, and the line break written
    // next moves it on.
    COORD at{left_, static_cast<SHORT>(top_ + std::min(last, Screen::rows - 1))};
    SetConsoleCursorPosition(h(out_), at);
    if (last == Screen::rows) {
        DWORD n = 0;
        WriteConsoleW(h(out_), L"\r\n", 2, &n, nullptr);
    }
    SetConsoleMode(h(in_), inputMode_);
    SetConsoleMode(h(out_), outputMode_);
    handback.armed = false;
    SetConsoleCtrlHandler(giveConsoleBack, FALSE);
}

void WindowsConsole::measureWindow() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // When the window cannot be measured, drawing goes to the buffer's top left corner and the
    // size counts as sufficient.
    if (!GetConsoleScreenBufferInfo(h(out_), &info)) {
        tooSmall_ = false;
        left_ = top_ = 0;
        return;
    }
    left_ = info.srWindow.Left;
    top_ = info.srWindow.Top;
    width_ = info.srWindow.Right - info.srWindow.Left + 1;
    height_ = info.srWindow.Bottom - info.srWindow.Top + 1;
    tooSmall_ = width_ < Screen::columns || height_ < Screen::rows;
}

void WindowsConsole::drawRow(int row) {
    std::array<CHAR_INFO, Screen::columns> line{};
    for (int c = 1; c <= Screen::columns; ++c) {
        const Cell& cell = screen_->cell(row, c);
        line[c - 1].Char.UnicodeChar = static_cast<WCHAR>(screenGlyphOfCp437(static_cast<unsigned char>(cell.ch)));
        if (line[c - 1].Char.UnicodeChar == 0) line[c - 1].Char.UnicodeChar = L' ';
        line[c - 1].Attributes = consoleAttribute(cell);
    }
    SMALL_RECT area{left_, static_cast<SHORT>(top_ + row - 1), static_cast<SHORT>(left_ + Screen::columns - 1),
                    static_cast<SHORT>(top_ + row - 1)};
    WriteConsoleOutputW(h(out_), line.data(), COORD{Screen::columns, 1}, COORD{0, 0}, &area);
}

// The first undrawn change only notes the time; a later one draws if 0.02 seconds have passed.
// With changes at 1.000, 1.010 and 1.025 the third draws them all. No timer runs, so the last
// changes wait for the next show().
void WindowsConsole::changed() {
    double t = clock_.now();
    if (!unshown_) {
        unshown_ = true;
        unshownSince_ = t;
    } else if (t - unshownSince_ >= progressSeconds) {
        show();
    }
}

void WindowsConsole::show() {
    if (!unshown_) return;
    if (!tooSmall_ && screen_) {
        for (int r = 1; r <= Screen::rows; ++r)
            if (rowsToDraw_ & (1u << (r - 1))) drawRow(r);
        SetConsoleCursorPosition(h(out_), COORD{static_cast<SHORT>(left_ + screen_->column() - 1),
                                                static_cast<SHORT>(top_ + screen_->row() - 1)});
    }
    // The marks are dropped even when a small window kept the rows from being drawn; redrawAll()
    // sets them again when the size changes.
    rowsToDraw_ = 0;
    unshown_ = false;
}

void WindowsConsole::redrawAll() {
    if (tooSmall_) {
        const std::string text = std::string(smallWindowNotice) + " (now " + std::to_string(width_) + "x" +
                                 std::to_string(height_) + "): " + smallWindowHelp;
        const std::wstring notice(text.begin(), text.end());
        DWORD n = 0;
        SetConsoleCursorPosition(h(out_), COORD{left_, top_});
        WriteConsoleW(h(out_), notice.c_str(), static_cast<DWORD>(notice.size()), &n, nullptr);
    }
    // Bits 0 to 24 stand for the 25 rows. `unshown_` must be set too, or show() would return at
    // once.
    rowsToDraw_ = (1u << Screen::rows) - 1;
    unshown_ = true;
    show();
}

void WindowsConsole::rowsChanged(const Screen& screen, int firstRow, int lastRow) {
    screen_ = &screen;
    // Rows are marked before changed() is called, since that may draw them immediately.
    for (int r = std::max(firstRow, 1); r <= std::min(lastRow, Screen::rows); ++r) rowsToDraw_ |= 1u << (r - 1);
    changed();
}

void WindowsConsole::cursorMoved(const Screen& screen) {
    screen_ = &screen;
    // If changes already wait, the move needs no note of its own: show() takes the position from
    // the model when it runs.
    if (!unshown_) changed();
}

void WindowsConsole::bell() {
    show();
    DWORD n = 0;
    WriteConsoleW(h(out_), L"\a", 1, &n, nullptr);
}

// Beep() would hold the program for the tone's length: a bell stands for it,
// as on the other hosts.
void WindowsConsole::tone(int, double) { bell(); }

std::optional<Key> WindowsConsole::readKey(double timeoutSeconds) {
    // `pending_` goes first because keyWaiting() took it from the front of the queue, so it is
    // older than whatever is in `queued_`.
    if (pending_) return std::exchange(pending_, std::nullopt);
    if (!queued_.empty()) {
        Key k = queued_.front();
        queued_.pop_front();
        return k;
    }
    // Whatever waits in the queue: the release of the Enter that started the
    // program is no key, and the screen must stand before the next one.
    show();
    const Deadline deadline(clock_, timeoutSeconds);
    for (;;) {
        DWORD ms = INFINITE;
        // Rounding up keeps a remainder such as 0.0004 seconds from becoming a wait of 0 ms, which
        // would spin until the deadline. A negative remainder counts as 0.
        if (deadline.limited()) ms = static_cast<DWORD>(std::ceil(std::max(0.0, deadline.remaining()) * 1000));
        DWORD w = WaitForSingleObject(h(in_), ms);
        if (w == WAIT_FAILED) throw ProgramEnd{1, keyboardGoneNotice};
        if (w == WAIT_TIMEOUT) {
            if (deadline.reached()) return std::nullopt;
            continue;
        }
        INPUT_RECORD records[16];
        DWORD n = 0;
        if (!ReadConsoleInputW(h(in_), records, 16, &n)) throw ProgramEnd{1, keyboardGoneNotice};
        for (DWORD i = 0; i < n; ++i) {
            const INPUT_RECORD& r = records[i];
            if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                measureWindow();
                redrawAll();
                continue;
            }
            if (r.EventType != KEY_EVENT) continue;
            const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
            ConsoleKey key{k.wVirtualKeyCode, static_cast<char16_t>(k.uChar.UnicodeChar),
                           (k.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0};
            // A character typed as Alt and digits on the keypad comes with
            // the release of Alt.
            const bool altTyped = !k.bKeyDown && k.wVirtualKeyCode == VK_MENU && k.uChar.UnicodeChar;
            if (!k.bKeyDown && !altTyped) continue;
            if (auto decoded = decodeConsoleKey(key)) {
                // A held key can arrive as one event with a repeat count: 3 queues three keys, of
                // which one is returned now and two by later calls. A count of 0 still gives one
                // key.
                for (WORD c = 0; c < std::max<WORD>(k.wRepeatCount, 1); ++c) queued_.push_back(*decoded);
            }
        }
        if (!queued_.empty()) {
            Key k = queued_.front();
            queued_.pop_front();
            return k;
        }
        if (deadline.reached()) return std::nullopt;
    }
}

bool WindowsConsole::keyWaiting(double timeoutSeconds) {
    // A key already parked is kept, so repeated calls lose none.
    if (!pending_) pending_ = readKey(timeoutSeconds);
    return pending_.has_value();
}

}  // namespace tevrak
