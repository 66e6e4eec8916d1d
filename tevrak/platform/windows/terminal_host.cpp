#include "tevrak/platform/terminal_host.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>

#include "tevrak/platform/cp437.h"
#include "tevrak/platform/end_held.h"
#include "tevrak/platform/errors.h"
#include "tevrak/platform/windows/console_keys.h"

namespace tevrak {

namespace {

const char* const keyboardGoneNotice = "End of keyboard input - the program stops; the files are closed.";
const char* const smallWindowNotice = "This program needs a console window of at least 80 by 25 characters";
const char* const smallWindowHelp =
    "drag its corner, or set the window size under Properties > Layout (the icon at its top left).";

// The program's own streams are its standard handles, also where the C
// runtime has given them no descriptor.
HANDLE handleOf(std::FILE* stream) {
    if (stream == stdin) return GetStdHandle(STD_INPUT_HANDLE);
    if (stream == stdout) return GetStdHandle(STD_OUTPUT_HANDLE);
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// What Ctrl-C or closing the window needs to give the console back.
struct Handback {
    HANDLE in = nullptr;
    DWORD inputMode = 0;
    bool armed = false;
};
Handback handback;

BOOL WINAPI giveConsoleBack(DWORD) {
    // A record and its journal line are finished first.
    endHeldSteps();
    if (handback.armed) SetConsoleMode(handback.in, handback.inputMode);
    return FALSE;  // the default handler ends the program
}

}  // namespace

std::optional<Key> decodeConsoleKey(const ConsoleKey& key) {
    static const std::map<unsigned short, Key> table = [] {
        std::map<unsigned short, Key> t{
            {VK_UP, keys::up},         {VK_DOWN, keys::down},   {VK_LEFT, keys::left},
            {VK_RIGHT, keys::right},   {VK_HOME, keys::home},   {VK_END, keys::end},
            {VK_INSERT, keys::insert}, {VK_DELETE, keys::del},  {VK_PRIOR, keys::extended(73)},
            {VK_NEXT, keys::extended(81)}, {VK_RETURN, keys::enter}, {VK_BACK, keys::backspace},
            {VK_ESCAPE, keys::escape},
        };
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
    return static_cast<unsigned short>((cell.fg & 15) | ((cell.bg & 15) << 4));
}

struct TerminalHost::State {
    void measureWindow();

    HANDLE in = nullptr;
    HANDLE out = nullptr;
    DWORD inputMode = 0;
    DWORD outputMode = 0;
    SHORT left = 0, top = 0;  // the window's corner in the screen buffer
    int width = 0, height = 0;
    std::deque<Input> queued;  // the rest of one read: keys (with their repeats), resizes
};

TerminalHost::TerminalHost(std::FILE* output, std::FILE* input, const char*) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.in = handleOf(input);
    s.out = handleOf(output);
    if (!GetConsoleMode(s.in, &s.inputMode) || !GetConsoleMode(s.out, &s.outputMode))
        throw Failure("No console (start the program in a console window, not with its input or output redirected)");
    handback = {s.in, s.inputMode, true};
    SetConsoleCtrlHandler(giveConsoleBack, TRUE);
    // Keys one by one, unechoed; Ctrl-C still ends the program; window
    // size changes come as events.
    SetConsoleMode(s.in, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
    s.measureWindow();
    // The window is blanked once; from then on only the 80 by 25 cells are drawn.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(s.out, &info)) {
        const SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
        for (SHORT y = info.srWindow.Top; y <= info.srWindow.Bottom; ++y) {
            DWORD n = 0;
            COORD at{info.srWindow.Left, y};
            FillConsoleOutputCharacterW(s.out, L' ', static_cast<DWORD>(width), at, &n);
            FillConsoleOutputAttribute(s.out, 7, static_cast<DWORD>(width), at, &n);
        }
    }
}

TerminalHost::~TerminalHost() {
    SetConsoleMode(state_->in, state_->inputMode);
    SetConsoleMode(state_->out, state_->outputMode);
    handback.armed = false;
    SetConsoleCtrlHandler(giveConsoleBack, FALSE);
}

void TerminalHost::leave(const Screen* last) {
    State& s = *state_;
    // The last screen stays; the cursor goes below what it shows.
    int lastRow = 0;
    if (last && fitsModel()) {
        for (int r = 1; r <= Screen::rows; ++r) drawRow(r, &last->cell(r, 1));
        for (int r = Screen::rows; r >= 1 && !lastRow; --r)
            for (int c = 1; c <= Screen::columns; ++c)
                if (const Cell& cell = last->cell(r, c); cell.ch != ' ' || cell.bg != 0) {
                    lastRow = r;
                    break;
                }
    }
    COORD at{s.left, static_cast<SHORT>(s.top + std::min(lastRow, Screen::rows - 1))};
    SetConsoleCursorPosition(s.out, at);
    if (lastRow == Screen::rows) {
        DWORD n = 0;
        WriteConsoleW(s.out, L"\r\n", 2, &n, nullptr);
    }
}

void TerminalHost::State::measureWindow() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(out, &info)) {
        // Nothing to measure: drawn as if it fitted.
        left = top = 0;
        width = Screen::columns;
        height = Screen::rows;
        return;
    }
    left = info.srWindow.Left;
    top = info.srWindow.Top;
    width = info.srWindow.Right - info.srWindow.Left + 1;
    height = info.srWindow.Bottom - info.srWindow.Top + 1;
}

bool TerminalHost::fitsModel() const {
    return state_->width >= Screen::columns && state_->height >= Screen::rows;
}

bool TerminalHost::sixteenColours() const { return true; }

void TerminalHost::clear() {
    State& s = *state_;
    if (fitsModel()) return;
    const std::string text = std::string(smallWindowNotice) + " (now " + std::to_string(s.width) + "x" +
                             std::to_string(s.height) + "): " + smallWindowHelp;
    const std::wstring notice(text.begin(), text.end());
    DWORD n = 0;
    SetConsoleCursorPosition(s.out, COORD{s.left, s.top});
    WriteConsoleW(s.out, notice.c_str(), static_cast<DWORD>(notice.size()), &n, nullptr);
}

void TerminalHost::drawRow(int row, const Cell* cells) {
    State& s = *state_;
    std::array<CHAR_INFO, Screen::columns> line{};
    for (int c = 0; c < Screen::columns; ++c) {
        line[c].Char.UnicodeChar = static_cast<WCHAR>(screenGlyphOfCp437(static_cast<unsigned char>(cells[c].ch)));
        if (line[c].Char.UnicodeChar == 0) line[c].Char.UnicodeChar = L' ';
        line[c].Attributes = consoleAttribute(cells[c]);
    }
    SMALL_RECT area{s.left, static_cast<SHORT>(s.top + row - 1), static_cast<SHORT>(s.left + Screen::columns - 1),
                    static_cast<SHORT>(s.top + row - 1)};
    WriteConsoleOutputW(s.out, line.data(), COORD{Screen::columns, 1}, COORD{0, 0}, &area);
}

void TerminalHost::placeCursor(int row, int column) {
    State& s = *state_;
    SetConsoleCursorPosition(s.out, COORD{static_cast<SHORT>(s.left + column - 1), static_cast<SHORT>(s.top + row - 1)});
}

// The console's calls draw as they are made.
void TerminalHost::flush() {}

void TerminalHost::beep() {
    DWORD n = 0;
    WriteConsoleW(state_->out, L"\a", 1, &n, nullptr);
}

// Only keys already taken from the console count: what waits in its queue
// may be no key (the release of the Enter that started the program), and
// the screen must stand before the next one.
bool TerminalHost::keyTypedAhead() {
    for (const Input& in : state_->queued)
        if (in.kind == Input::Kind::key) return true;
    return false;
}

TerminalHost::Input TerminalHost::nextInput(const Deadline& deadline) {
    State& s = *state_;
    while (s.queued.empty()) {
        DWORD ms = INFINITE;
        if (deadline.limited()) ms = static_cast<DWORD>(std::ceil(std::max(0.0, deadline.remaining()) * 1000));
        DWORD w = WaitForSingleObject(s.in, ms);
        if (w == WAIT_FAILED) throw ProgramEnd{1, keyboardGoneNotice};
        if (w == WAIT_TIMEOUT) return {};
        INPUT_RECORD records[16];
        DWORD n = 0;
        if (!ReadConsoleInputW(s.in, records, 16, &n)) throw ProgramEnd{1, keyboardGoneNotice};
        for (DWORD i = 0; i < n; ++i) {
            const INPUT_RECORD& r = records[i];
            if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                s.measureWindow();
                s.queued.push_back({Input::Kind::resized, {}});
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
                for (WORD c = 0; c < std::max<WORD>(k.wRepeatCount, 1); ++c)
                    s.queued.push_back({Input::Kind::key, *decoded});
            }
        }
        if (s.queued.empty() && deadline.reached()) return {};
    }
    Input in = s.queued.front();
    s.queued.pop_front();
    return in;
}

}  // namespace tevrak
