#include "tevrak/platform/terminal_host.h"

#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <map>
#include <string_view>

#include "tevrak/platform/errors.h"
#include "tevrak/platform/posix/curses_keys.h"

namespace tevrak {

namespace {

// DOS colour number (0..7) to the curses/ANSI colour number.
constexpr std::array<short, 8> baseColour{COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                          COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The signals whose default action ends the program and would leave the
// terminal raw: those sent to end it and those of a fault. SIGPIPE and
// SIGXFSZ are ignored by the programs, SIGTSTP is ncurses' own.
constexpr std::array<int, 15> restoredSignals{SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGABRT,
                                              SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP,
                                              SIGSYS,  SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2};
struct sigaction savedActions[restoredSignals.size()];

// The handlers run here, so that a stack overflow still gives the terminal back.
alignas(16) char signalStack[64 * 1024];

// What a signal handler or exit() needs to give the terminal back without
// curses, whose endwin is not async-signal-safe: the modes from before
// curses changed them and the sequences that end the colours, keypad
// transmit mode and the alternate screen, prepared while curses is safe.
struct Handback {
    volatile sig_atomic_t armed = 0;
    int fd = -1;
    termios modes{};
    char sequences[512]{};
    std::size_t length = 0;
};
Handback handback;

// A terminfo string without its padding ("$<5>"): nothing here needs the delay.
void appendToHandback(const char* s) {
    if (!s || s == reinterpret_cast<const char*>(-1)) return;
    for (std::string_view rest(s); !rest.empty();) {
        if (rest.starts_with("$<") && rest.find('>') != std::string_view::npos) {
            rest.remove_prefix(rest.find('>') + 1);
            continue;
        }
        if (handback.length < sizeof handback.sequences) handback.sequences[handback.length++] = rest.front();
        rest.remove_prefix(1);
    }
}

void prepareHandback(int fd, const termios& modes) {
    handback.fd = fd;
    handback.modes = modes;
    handback.length = 0;
    appendToHandback(tigetstr("sgr0"));
    appendToHandback(tigetstr("op"));
    if (const char* cup = tigetstr("cup"); cup && cup != reinterpret_cast<const char*>(-1))
        appendToHandback(tiparm(cup, LINES - 1, 0));
    appendToHandback(tigetstr("cnorm"));
    appendToHandback(tigetstr("rmkx"));
    appendToHandback(tigetstr("rmcup"));
    handback.armed = 1;
}

// Async-signal-safe: write() and tcsetattr() only.
void giveTerminalBack() {
    if (!handback.armed) return;
    handback.armed = 0;
    for (std::size_t done = 0; done < handback.length;) {
        ssize_t n = ::write(handback.fd, handback.sequences + done, handback.length - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    tcsetattr(handback.fd, TCSANOW, &handback.modes);
}

extern "C" void restoreTerminalAndDie(int sig) {
    giveTerminalBack();
    raise(sig);  // SA_RESETHAND put the default action back: it is taken once the handler returns
}

// True when the keyboard is gone: its descriptor is hung up, or readable
// with nothing to read (end of input). A timeout or a signal leaves it not
// readable; keys that ncurses holds back were all given before wgetch failed.
bool inputGone(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if (p.revents & POLLNVAL) return true;
    int waiting = 0;
    return ioctl(fd, FIONREAD, &waiting) != 0 || waiting == 0;
}

// Something to read: a key, or the end of the keyboard, which ends the
// program (and shows the last screen) as soon as it is read.
bool keyTypedAhead(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && p.revents != 0;
}

const char* const keyboardGoneNotice = "End of keyboard input - the program stops; the files are closed.";

// Pair numbers index DOS colours as background * n + foreground, except that
// grey on black, the common case, takes pair 0 (curses' white on black)
// and black on black takes its number.
short pairNumber(int fg, int bg, int n) {
    int i = bg * n + fg;
    if (i == 7) return 0;
    if (i == 0) return 7;
    return static_cast<short>(i);
}

// The modes of the terminal's descriptors when the program started, put
// back when it is left before curses has taken charge of them.
class ModesAtStart {
public:
    ModesAtStart(int outputFd, int inputFd) {
        for (int fd : {outputFd, inputFd})
            if (termios t{}; tcgetattr(fd, &t) == 0) saved_.push_back({fd, t});
    }
    ~ModesAtStart() {
        for (const auto& [fd, t] : saved_) tcsetattr(fd, TCSANOW, &t);
    }
    ModesAtStart(const ModesAtStart&) = delete;
    ModesAtStart& operator=(const ModesAtStart&) = delete;
    void keep() { saved_.clear(); }

private:
    std::vector<std::pair<int, termios>> saved_;
};

const char* const smallTerminalNotice = "This program needs a terminal of at least 80 by 25 characters";

}  // namespace

std::optional<Key> decodeKey(int code) {
    static const std::map<int, Key> table = [] {
        std::map<int, Key> t{
            {KEY_UP, keys::up},           {KEY_DOWN, keys::down},       {KEY_LEFT, keys::left},
            {KEY_RIGHT, keys::right},     {KEY_HOME, keys::home},       {KEY_A1, keys::home},
            {KEY_FIND, keys::home},       {KEY_END, keys::end},         {KEY_C1, keys::end},
            {KEY_SELECT, keys::end},      {KEY_IC, keys::insert},       {KEY_DC, keys::del},
            {KEY_PPAGE, keys::extended(73)}, {KEY_A3, keys::extended(73)},
            {KEY_NPAGE, keys::extended(81)}, {KEY_C3, keys::extended(81)},
            {KEY_ENTER, keys::enter},     {'\r', keys::enter},          {'\n', keys::enter},
            {KEY_BACKSPACE, keys::backspace}, {127, keys::backspace},   {8, keys::backspace},
            {27, keys::escape},
        };
        for (int n = 1; n <= 10; ++n) t[KEY_F(n)] = keys::extended(static_cast<char>(58 + n));
        // Many laptops have no Insert key, which alone leaves tivan's options
        // form; F2 means nothing in either program and stands in for it.
        t[KEY_F(2)] = keys::insert;
        return t;
    }();
    if (auto it = table.find(code); it != table.end()) return it->second;
    if (code >= 1 && code <= 255) return Key(1, static_cast<char>(code));
    return std::nullopt;
}

std::optional<Key> decodeCharacter(char32_t character) {
    if (character < 128) return decodeKey(static_cast<int>(character));
    if (auto byte = cp437Of(character)) return Key(1, *byte);
    return std::nullopt;
}

const std::vector<std::pair<std::string, int>>& extraKeySequences() {
    static const std::vector<std::pair<std::string, int>> table{
        // Cursor keys in normal and application mode.
        {"\033[A", KEY_UP}, {"\033[B", KEY_DOWN}, {"\033[C", KEY_RIGHT}, {"\033[D", KEY_LEFT},
        {"\033OA", KEY_UP}, {"\033OB", KEY_DOWN}, {"\033OC", KEY_RIGHT}, {"\033OD", KEY_LEFT},
        // Home and End: xterm, vt220/tmux/screen/Linux console, rxvt.
        {"\033[H", KEY_HOME}, {"\033[F", KEY_END}, {"\033OH", KEY_HOME}, {"\033OF", KEY_END},
        {"\033[1~", KEY_HOME}, {"\033[4~", KEY_END}, {"\033[7~", KEY_HOME}, {"\033[8~", KEY_END},
        {"\033[2~", KEY_IC}, {"\033[3~", KEY_DC}, {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE},
        {"\033OM", KEY_ENTER},
        // F1..F10: xterm/tmux, vt220/rxvt and Linux console forms.
        {"\033OP", KEY_F(1)}, {"\033OQ", KEY_F(2)}, {"\033OR", KEY_F(3)}, {"\033OS", KEY_F(4)},
        {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)}, {"\033[13~", KEY_F(3)}, {"\033[14~", KEY_F(4)},
        {"\033[[A", KEY_F(1)}, {"\033[[B", KEY_F(2)}, {"\033[[C", KEY_F(3)}, {"\033[[D", KEY_F(4)},
        {"\033[[E", KEY_F(5)}, {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)}, {"\033[18~", KEY_F(7)},
        {"\033[19~", KEY_F(8)}, {"\033[20~", KEY_F(9)}, {"\033[21~", KEY_F(10)},
    };
    return table;
}

std::string ansiScreenText(const Screen& screen, bool sixteenColours, const Cp437Encoding& encoding) {
    auto sgr = [&](const Cell& c) {
        int fg = c.fg & 15, bg = c.bg & 15;
        std::string s = "\033[0";
        if (fg >= 8 && !sixteenColours) s += ";1";
        s += ';' + std::to_string((fg >= 8 && sixteenColours ? 90 : 30) + baseColour[fg & 7]);
        s += ';' + std::to_string((bg >= 8 && sixteenColours ? 100 : 40) + baseColour[bg & 7]);
        if (c.fg >= 16) s += ";5";
        return s + 'm';
    };
    auto blank = [](const Cell& c) { return c.ch == ' ' && c.bg == 0; };
    std::vector<std::string> lines;
    std::size_t shown = 0;
    for (int r = 1; r <= Screen::rows; ++r) {
        int last = Screen::columns;
        while (last >= 1 && blank(screen.cell(r, last))) --last;
        std::string line;
        const Cell* prev = nullptr;
        for (int c = 1; c <= last; ++c) {
            const Cell& cell = screen.cell(r, c);
            if (!prev || prev->fg != cell.fg || prev->bg != cell.bg) line += sgr(cell);
            line += encoding.screenText(cell.ch);
            prev = &cell;
        }
        if (last >= 1) shown = lines.size() + 1;
        lines.push_back(std::move(line));
    }
    std::string out;
    for (std::size_t i = 0; i < shown; ++i) out += lines[i] + "\033[0m\n";
    return out;
}

struct TerminalHost::State {
    enum class ColourMode { none, eight, sixteen };
    // What curses gives: a key code, or a character.
    struct Input {
        int code = 0;
        bool character = true;
    };

    void setUpColours();
    bool skipUnknownSequence();
    bool nextInput(int milliseconds, Input& input);

    ::SCREEN* term = nullptr;
    std::FILE* output = nullptr;
    int inputFd = -1;
    Cp437Encoding encoding = Cp437Encoding::ofLocale();
    bool wide = false;  // characters come in a multibyte encoding
    ColourMode colourMode = ColourMode::none;
    attr_t attributes[32][16] = {};  // per foreground, background
    short pairs[32][16] = {};        // colour pair per foreground, background
};

TerminalHost::TerminalHost(std::FILE* output, std::FILE* input, const char* termType)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.output = output;
    s.inputFd = fileno(input);
    s.wide = !s.encoding.isAscii();
    termios modes{};
    bool isTerminal = tcgetattr(fileno(output), &modes) == 0;
    // newterm already takes echo and output processing away; a terminal
    // refused here gets its modes back as they were, or the shell is left
    // without echo and with a staircase display.
    ModesAtStart modesAtStart(fileno(output), fileno(input));
    s.term = newterm(termType, output, input);
    if (!s.term) {
        const char* name = termType ? termType : std::getenv("TERM");
        throw Failure(std::string("Unknown terminal type \"") + (name ? name : "") + "\" (set TERM)");
    }
    set_term(s.term);
    // A type that cannot place the cursor (dumb, a printing terminal) would
    // only garble the screen.
    if (const char* cup = tigetstr("cup"); !cup || cup == reinterpret_cast<const char*>(-1)) {
        const char* name = termType ? termType : std::getenv("TERM");
        // No endwin(): nothing was drawn, and it would write a stray CR.
        delscreen(s.term);
        throw Failure(std::string("Terminal type \"") + (name ? name : "") +
                      "\" cannot place the cursor (set TERM, e.g. TERM=xterm-256color)");
    }
    modesAtStart.keep();  // from here endwin gives them back
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    idlok(stdscr, TRUE);
    // Updates are drawn whole even when keys are typed ahead (as they often
    // are, to answer the prompts to come), and no update asks the keyboard.
    typeahead(-1);
    set_escdelay(static_cast<int>(escapeDelaySeconds * 1000));
    for (const auto& [bytes, code] : extraKeySequences())
        if (key_defined(bytes.c_str()) <= 0) define_key(bytes.c_str(), code);
    // Until the screen has been left once, ncurses sends its output at every
    // cursor move, dozens of writes an update; after one leave and return an
    // update goes out in one write. This comes before the colours, whose
    // return would reset the terminal's palette; the first picture then
    // clears the screen in the program's colours, as it did before.
    endwin();
    doupdate();
    clearok(curscr, TRUE);
    s.setUpColours();

    if (isTerminal) prepareHandback(fileno(output), modes);
    static const int atExit = std::atexit(giveTerminalBack);  // exit() from anywhere
    (void)atExit;
    stack_t stack{};
    if (sigaltstack(nullptr, &stack) == 0 && (stack.ss_flags & SS_DISABLE)) {
        stack.ss_sp = signalStack;
        stack.ss_size = sizeof signalStack;
        stack.ss_flags = 0;
        sigaltstack(&stack, nullptr);
    }
    for (std::size_t i = 0; i < restoredSignals.size(); ++i) {
        struct sigaction sa {};
        sa.sa_handler = restoreTerminalAndDie;
        sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
        sigfillset(&sa.sa_mask);
        sigaction(restoredSignals[i], &sa, &savedActions[i]);
    }
}

TerminalHost::~TerminalHost() { delscreen(state_->term); }

void TerminalHost::leave(const Screen* last) {
    State& s = *state_;
    set_term(s.term);
    endwin();
    handback.armed = 0;  // endwin gave it back
    for (std::size_t i = 0; i < restoredSignals.size(); ++i) sigaction(restoredSignals[i], &savedActions[i], nullptr);
    // The last screen stays in view, also where endwin leaves an alternate screen.
    if (last) {
        std::string text = ansiScreenText(*last, s.colourMode == State::ColourMode::sixteen, s.encoding);
        std::fwrite(text.data(), 1, text.size(), s.output);
        std::fflush(s.output);
    }
}

void TerminalHost::State::setUpColours() {
    int n = 0;
    if (has_colors() && start_color() == OK) {
        if (COLORS >= 16 && COLOR_PAIRS >= 256) {
            colourMode = ColourMode::sixteen;
            n = 16;
        } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
            colourMode = ColourMode::eight;
            n = 8;
        }
    }
    for (int fg = 0; fg < 16; ++fg) {
        for (int bg = 0; bg < 16; ++bg) {
            attr_t a = 0;
            short pair = 0;
            if (n == 16) {
                pair = pairNumber(fg, bg, 16);
            } else if (n == 8) {
                pair = pairNumber(fg & 7, bg & 7, 8);
                a = fg >= 8 ? A_BOLD : 0;
            } else {
                a = (bg != 0 ? A_REVERSE : 0) | (fg >= 8 ? A_BOLD : 0);
            }
            attributes[fg][bg] = a;
            attributes[fg + 16][bg] = a | A_BLINK;
            pairs[fg][bg] = pairs[fg + 16][bg] = pair;
        }
    }
    for (int fg = 0; fg < n; ++fg)
        for (int bg = 0; bg < n; ++bg)
            if (short p = pairNumber(fg, bg, n); p != 0)
                init_pair(p, static_cast<short>(baseColour[fg & 7] + (fg & 8)),
                          static_cast<short>(baseColour[bg & 7] + (bg & 8)));
}

bool TerminalHost::sixteenColours() const { return state_->colourMode == State::ColourMode::sixteen; }

bool TerminalHost::fitsModel() const { return LINES >= Screen::rows && COLS >= Screen::columns; }

void TerminalHost::clear() {
    werase(stdscr);
    if (fitsModel()) return;
    std::string notice = std::string(smallTerminalNotice) + " (now " + std::to_string(COLS) + "x" +
                         std::to_string(LINES) + ").";
    // Broken at blanks, so that a narrow terminal still shows it whole.
    int row = 0, used = 0;
    for (std::size_t at = 0; at < notice.size();) {
        std::size_t end = std::min(notice.find(' ', at), notice.size());
        int len = static_cast<int>(end - at);
        if (used > 0 && used + 1 + len > COLS) {
            ++row;
            used = 0;
        }
        if (used > 0) ++used;
        mvwaddnstr(stdscr, row, used, notice.c_str() + at, len);
        used += len;
        at = end + 1;
    }
}

// The row goes into curses' window; curses sends the cells that differ
// from what the terminal shows at the flush.
void TerminalHost::drawRow(int row, const Cell* cells) {
    State& s = *state_;
    std::array<cchar_t, Screen::columns> line{};
    for (int c = 0; c < Screen::columns; ++c) {
        const Cell& cell = cells[c];
        const wchar_t text[2] = {s.encoding.screenCharacter(cell.ch), L'\0'};
        setcchar(&line[c], text, s.attributes[cell.fg & 31][cell.bg & 15], s.pairs[cell.fg & 31][cell.bg & 15],
                 nullptr);
    }
    mvwadd_wchnstr(stdscr, row - 1, 0, line.data(), Screen::columns);
}

void TerminalHost::placeCursor(int row, int column) { wmove(stdscr, row - 1, column - 1); }

void TerminalHost::flush() {
    wnoutrefresh(stdscr);
    doupdate();
}

void TerminalHost::beep() { ::beep(); }

bool TerminalHost::keyTypedAhead() { return tevrak::keyTypedAhead(state_->inputFd); }

// The next code within `milliseconds` (negative: without a limit); false
// when nothing came. In a multibyte encoding the bytes of a character are
// gathered here rather than by curses' wget_wch, which takes the keys typed
// after a byte that starts no character into it and drops them with it.
bool TerminalHost::State::nextInput(int milliseconds, Input& input) {
    wtimeout(stdscr, milliseconds);
    int code = wgetch(stdscr);
    if (code == ERR) return false;
    input = {code, code < KEY_MIN};
    if (!wide || code < 0x80 || code > 0xff) return true;
    constexpr int noCharacter = 0xFFFD;
    std::mbstate_t state{};
    for (int bytes = 1;; ++bytes) {
        char byte = static_cast<char>(code);
        wchar_t c = 0;
        std::size_t r = std::mbrtowc(&c, &byte, 1, &state);
        if (r == static_cast<std::size_t>(-1)) {
            // A byte that cannot go on the character may begin the next one.
            if (bytes > 1) ungetch(code);
            input.code = noCharacter;
            return true;
        }
        if (r != static_cast<std::size_t>(-2)) {
            input.code = static_cast<int>(c);
            return true;
        }
        // The rest of a character comes with its first byte.
        wtimeout(stdscr, static_cast<int>(escapeDelaySeconds * 1000));
        code = wgetch(stdscr);
        if (code == ERR || code > 0xff) {
            if (code != ERR) ungetch(code);
            input.code = noCharacter;
            return true;
        }
    }
}

// Swallows the rest of an escape sequence that no key is bound to (after
// ncurses gave up on it and returned the Escape); true when it did.
bool TerminalHost::State::skipUnknownSequence() {
    wtimeout(stdscr, 0);
    int next = wgetch(stdscr);
    if (next == ERR) return false;
    if (next != '[' && next != 'O') {
        ungetch(next);
        return false;
    }
    int delay = static_cast<int>(escapeDelaySeconds * 1000);
    wtimeout(stdscr, delay);
    if (next == 'O') {
        wgetch(stdscr);
        return true;
    }
    // CSI: parameter and intermediate bytes up to one final byte.
    for (int i = 0; i < 32; ++i) {
        int c = wgetch(stdscr);
        if (c == ERR || (c >= 0x40 && c <= 0x7e)) break;
    }
    return true;
}

TerminalHost::Input TerminalHost::nextInput(const Deadline& deadline) {
    State& s = *state_;
    for (;;) {
        int ms = -1;
        if (deadline.limited()) ms = static_cast<int>(std::ceil(std::max(0.0, deadline.remaining()) * 1000));
        State::Input in;
        if (!s.nextInput(ms, in)) {
            if (inputGone(s.inputFd)) throw ProgramEnd{1, keyboardGoneNotice};
            // The time ran out, or a signal cut the wait short.
            return {};
        }
        if (!in.character && in.code == KEY_RESIZE) {
            clearok(curscr, TRUE);
            return {Input::Kind::resized, {}};
        }
        if (in.character && in.code == 27 && s.skipUnknownSequence()) continue;
        if (auto key = s.wide && in.character ? decodeCharacter(static_cast<char32_t>(in.code)) : decodeKey(in.code))
            return {Input::Kind::key, *key};
        // Codes without a meaning are no input: the wait goes on.
        if (deadline.reached()) return {};
    }
}

}  // namespace tevrak
