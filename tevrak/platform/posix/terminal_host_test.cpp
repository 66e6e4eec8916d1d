#include "tevrak/platform/terminal.h"

#include "tevrak/platform/posix/curses_keys.h"

#include <curses.h>
#undef clear  // curses' macros would hide Screen members
#undef erase
#undef move
#undef refresh
#undef timeout

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include <gtest/gtest.h>

#include "tevrak/platform/posix/pty_test_util.h"
#include "tevrak/testing/test_devices.h"

namespace tevrak {
namespace {

const Key pageUp = keys::extended(73);
const Key pageDown = keys::extended(81);
Key function(int n) { return keys::extended(static_cast<char>(58 + n)); }

TEST(DecodeKey, MapsCursesCodesToOldKeys) {
    struct Case {
        int code;
        std::optional<Key> key;
    };
    const Case cases[] = {
        {KEY_UP, keys::up},       {KEY_DOWN, keys::down},  {KEY_LEFT, keys::left},  {KEY_RIGHT, keys::right},
        {KEY_HOME, keys::home},   {KEY_A1, keys::home},    {KEY_FIND, keys::home},  {KEY_END, keys::end},
        {KEY_C1, keys::end},      {KEY_SELECT, keys::end}, {KEY_IC, keys::insert},  {KEY_DC, keys::del},
        {KEY_PPAGE, pageUp},      {KEY_A3, pageUp},        {KEY_NPAGE, pageDown},   {KEY_C3, pageDown},
        {KEY_F(1), function(1)},  {KEY_F(2), keys::insert}, {KEY_F(3), function(3)},
        {KEY_F(10), function(10)}, {KEY_F(11), std::nullopt},
        {KEY_ENTER, keys::enter}, {'\r', keys::enter},     {'\n', keys::enter},
        {KEY_BACKSPACE, keys::backspace}, {127, keys::backspace}, {8, keys::backspace},
        {27, keys::escape},       {'a', "a"},              {'Z', "Z"},              {'\t', "\t"},
        {' ', " "},               {0xe9, "\xe9"},          {0, std::nullopt},       {KEY_RESIZE, std::nullopt},
        {KEY_MOUSE, std::nullopt}, {KEY_BTAB, std::nullopt}, {KEY_MAX + 5, std::nullopt}, {-1, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeKey(c.code), c.key) << "code " << c.code;
    EXPECT_EQ(keys::up, std::string("\0H", 2));
    EXPECT_EQ(function(1), std::string("\0;", 2));
}

TEST(DecodeKey, CharactersOfAMultibyteEncoding) {
    struct Case {
        char32_t character;
        std::optional<Key> key;
    };
    const Case cases[] = {
        {U'a', "a"},          {U'\r', keys::enter},     {127, keys::backspace}, {8, keys::backspace},
        {27, keys::escape},   {U'ö', "\x94"},          {U'Ä', "\x8e"},         {U'\u00a0', "\xff"},
        {0xE9, "\x82"},       {0, std::nullopt},        {U'€', std::nullopt},   {0xFFFD, std::nullopt},
        {U'☺', std::nullopt}, {U'\U0001F600', std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeCharacter(c.character), c.key) << "U+" << std::hex << +c.character;
}

TEST(DecodeKey, EveryExtraSequenceGivesAKey) {
    for (const auto& [bytes, code] : extraKeySequences()) {
        EXPECT_EQ(bytes[0], '\033');
        auto key = decodeKey(code);
        EXPECT_TRUE(key) << bytes.substr(1);
    }
}

TEST(AnsiScreenText, ColoursTrimmedRowsAndReset) {
    Screen s;
    s.color(14, 1);
    s.write("AB");
    s.color(7, 0);
    s.write(" C\x01 ");
    s.locate(3, 1);
    s.color(23, 12);
    s.write("  ");
    s.color(8, 0);
    s.write("Z");
    EXPECT_EQ(ansiScreenText(s),
              "\033[0;93;44mAB\033[0;37;40m C?\033[0m\n"
              "\033[0m\n"
              "\033[0;37;101;5m  \033[0;90;40mZ\033[0m\n");
    EXPECT_EQ(ansiScreenText(s, false),
              "\033[0;1;33;44mAB\033[0;37;40m C?\033[0m\n"
              "\033[0m\n"
              "\033[0;37;41;5m  \033[0;1;30;40mZ\033[0m\n");
    EXPECT_EQ(ansiScreenText(Screen{}), "");
}

// Every terminal type, with the keys each of them (or a neighbour) sends.
class TerminalTypes : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!terminfoHas(GetParam())) GTEST_SKIP() << "no terminfo entry " << GetParam();
    }
};

// The locales the terminal is tried in: the C library's plain one, where
// keys are the bytes typed and the screen shows ASCII, and UTF-8.
const char* const locales[] = {"C", "C.UTF-8"};

TEST_P(TerminalTypes, DecodesRawBytes) {
    struct Case {
        std::string bytes;
        std::vector<Key> keys;
    };
    const Case cases[] = {
        {"\033[A", {keys::up}},      {"\033OA", {keys::up}},      {"\033[B", {keys::down}},   {"\033OB", {keys::down}},
        {"\033[C", {keys::right}},   {"\033OC", {keys::right}},   {"\033[D", {keys::left}},   {"\033OD", {keys::left}},
        {"\033[H", {keys::home}},    {"\033OH", {keys::home}},    {"\033[1~", {keys::home}},  {"\033[7~", {keys::home}},
        {"\033[F", {keys::end}},     {"\033OF", {keys::end}},     {"\033[4~", {keys::end}},   {"\033[8~", {keys::end}},
        {"\033[2~", {keys::insert}}, {"\033[3~", {keys::del}},    {"\033[5~", {pageUp}},      {"\033[6~", {pageDown}},
        {"\033OP", {function(1)}},   {"\033[[A", {function(1)}},  {"\033[11~", {function(1)}}, {"\033OS", {function(4)}},
        {"\033[15~", {function(5)}}, {"\033[[E", {function(5)}},  {"\033[17~", {function(6)}}, {"\033[21~", {function(10)}},
        {"\033OQ", {keys::insert}},  {"\033[12~", {keys::insert}},
        {"\177", {keys::backspace}}, {"\b", {keys::backspace}},   {"\r", {keys::enter}},      {"\n", {keys::enter}},
        {"\033OM", {keys::enter}},   {"x", {"x"}},                {"Q", {"Q"}},               {"7", {"7"}},
        {",", {","}},                {"\t", {"\t"}},              {"\033", {keys::escape}},
    };
    // Characters beyond ASCII: their bytes in a plain locale, as ever; in
    // UTF-8 the code page's byte of each character.
    const Case plainCases[] = {
        {"K\xc3\xb6-3", {"K", "\xc3", "\xb6", "-", "3"}},
        {"\xe2\x82\xac", {"\xe2", "\x82", "\xac"}},
    };
    const Case utf8Cases[] = {
        {"K\xc3\xb6-3", {"K", "\x94", "-", "3"}},
        {"\xc3\x9f\xc3\x89\xe2\x94\x80\xc2\xa0\xe2\x96\x91", {"\xe1", "\x90", "\xc4", "\xff", "\xb0"}},
        {"\033\xc3\xb6", {keys::escape, "\x94"}},
        {"\xe9\xc3\xb6", {"\x94"}},  // a byte that begins no character is dropped alone
    };
    // Sequences of keys the old PC did not have are dropped whole, and so
    // are characters the code page does not hold and bytes of no character.
    const std::string ignored[] = {"\033[1;9X", "\033[1;5A", "\033[Z", "\033[23~", "\033O5", {"\0", 1}};
    const std::string ignoredInUtf8[] = {"\xe9", "\xb6", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xe4\xb8\xad", "\xe2\x98\xba", "\xc2\x85"};

    for (const char* locale : locales) {
        SCOPED_TRACE(locale);
        CharacterTypeFor characterType(locale);
        if (!characterType.ok()) continue;
        const bool utf8 = locale != std::string("C");
        Pty pty;
        Terminal term(pty.out, pty.in, GetParam());
        auto expectKeys = [&](const Case& c) {
            pty.type(c.bytes);
            for (const Key& key : c.keys) EXPECT_EQ(term.readKey(2.0), key) << GetParam() << " " << c.bytes.substr(c.bytes[0] == '\033');
        };
        for (const auto& c : cases) expectKeys(c);
        for (const auto& c : utf8 ? std::span<const Case>(utf8Cases) : std::span<const Case>(plainCases)) expectKeys(c);
        for (const auto& bytes : ignored) expectKeys({bytes + "y", {"y"}});
        if (utf8) {
            for (const auto& bytes : ignoredInUtf8) expectKeys({bytes + "y", {"y"}});
        }
        // A key typed quickly after Escape is a key of its own.
        expectKeys({"\033k", {keys::escape, "k"}});
        EXPECT_FALSE(term.keyWaiting(0.1));
    }
}

TEST_P(TerminalTypes, DrawsTheModelAndPlacesTheCursor) {
    for (const char* locale : locales) {
        SCOPED_TRACE(locale);
        CharacterTypeFor characterType(locale);
        if (!characterType.ok()) continue;
        Pty pty;
        Screen screen;
        bool sixteen = false;
        {
            Terminal term(pty.out, pty.in, GetParam());
            sixteen = term.sixteenColours();
            EXPECT_TRUE(term.showsModel());
            screen.attach(&term);
            std::size_t start = pty.output().size();
            screen.color(14, 1);
            screen.write("HELLO");
            screen.color(7, 0);
            screen.locate(10, 20);
            EXPECT_FALSE(term.keyWaiting(0.05));  // the program waits: the terminal is brought up to date
            EXPECT_TRUE(pty.waitFor("HELLO", start));
            EXPECT_TRUE(pty.waitFor("\033[10;20H", start));
            std::string out = pty.output().substr(start);
            EXPECT_NE(out.find("\033["), out.find("HELLO")) << "no colour before the text";
            screen.attach(nullptr);
        }
        // After the end the modes are back and the last screen is written out.
        termios t = pty.slaveModes();
        EXPECT_TRUE(t.c_lflag & ICANON);
        EXPECT_TRUE(t.c_lflag & ECHO);
        std::string dump = ansiScreenText(screen, sixteen);
        for (std::size_t at = 0; (at = dump.find('\n', at)) != std::string::npos; at += 2) dump.insert(at, "\r");
        EXPECT_TRUE(pty.waitFor(dump));  // the line ends as the tty driver sends them
    }
}

// The cells' bytes beyond ASCII as the locale's characters, on the screen
// and in the last screen left at the end; '?' where the locale has none.
TEST_P(TerminalTypes, DrawsTheCodePageInTheLocalesEncoding) {
    struct Case {
        const char* locale;
        const char* shown;
    };
    const Case cases[] = {
        {"C", "<K?-3 ???? ?\?>"},
        {"C.UTF-8", "<Kö-3 ─╬░\u00a0 ☺⌂>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        CharacterTypeFor characterType(c.locale);
        if (!characterType.ok()) continue;
        Pty pty;
        Screen screen;
        {
            Terminal term(pty.out, pty.in, GetParam());
            screen.attach(&term);
            std::size_t start = pty.output().size();
            screen.locate(3, 5);
            screen.write("<K\x94-3 \xc4\xce\xb0\xff \x01\x7f>");
            EXPECT_FALSE(term.keyWaiting(0.05));
            EXPECT_TRUE(pty.waitFor(c.shown, start)) << pty.output().substr(start);
            screen.attach(nullptr);
        }
        std::string dump = pty.settled();
        EXPECT_NE(dump.find("\033[0m\r\n\033[0;37;40m    " + std::string(c.shown) + "\033[0m\r\n"), std::string::npos);
    }
}

// Drawn in UTF-8, an ASCII screen goes out as in the plain locale, except
// that ncurses does not use "rep" (a character and a count) in a UTF-8
// locale: a run of one character goes out whole.
TEST_P(TerminalTypes, AnAsciiScreenGoesOutAlikeInEveryLocale) {
    auto draw = [&](const char* locale) {
        CharacterTypeFor characterType(locale);
        if (!characterType.ok()) return std::string("no locale");
        Pty pty;
        {
            Screen screen;
            Terminal term(pty.out, pty.in, GetParam());
            screen.attach(&term);
            for (int r = 1; r <= Screen::scrollBottom; ++r) {
                screen.color(r % 16 + (r == 5 ? 16 : 0), (r / 2) % 8);
                screen.locate(r, 1 + r % 5);
                screen.write("Line " + std::to_string(r) + " ~!@#$%^&*()_+{}|:\"<>? `-=[]\\;',./ xyz " +
                             std::string(static_cast<std::size_t>(r), '='));
            }
            EXPECT_FALSE(term.keyWaiting(0.05));
            screen.locate(3, 10);
            screen.write("changed");
            screen.bell();
            EXPECT_FALSE(term.keyWaiting(0.05));
            screen.clear();
            screen.write("after clear");
            EXPECT_FALSE(term.keyWaiting(0.05));
            screen.attach(nullptr);
        }
        std::string out = pty.settled();
        // "c ESC [ n b" is the character c and n more of it.
        std::string whole;
        for (std::size_t i = 0; i < out.size(); ++i) {
            std::size_t digits = i + 3;
            while (digits < out.size() && std::isdigit(static_cast<unsigned char>(out[digits]))) ++digits;
            if (i > 0 && out.compare(i, 2, "\033[") == 0 && digits > i + 2 && digits < out.size() && out[digits] == 'b') {
                whole.append(static_cast<std::size_t>(std::stoi(out.substr(i + 2, digits - i - 2))), out[i - 1]);
                i = digits;
                continue;
            }
            whole += out[i];
        }
        return whole;
    };
    std::string plain = draw("C");
    std::string utf8 = draw("C.UTF-8");
    if (utf8 == "no locale") GTEST_SKIP() << "no locale C.UTF-8";
    EXPECT_EQ(plain, utf8);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalTypes,
                         ::testing::Values("xterm", "xterm-256color", "tmux-256color", "screen", "linux"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

class XtermTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!terminfoHas("xterm")) GTEST_SKIP() << "no terminfo entry xterm";
    }
};

TEST_F(XtermTerminal, KeyWaitingLeavesTheKeyAndTimeoutsExpire) {
    Pty pty;
    Terminal term(pty.out, pty.in, "xterm");
    using Clock = std::chrono::steady_clock;

    auto t0 = Clock::now();
    EXPECT_EQ(term.readKey(0.2), std::nullopt);
    double waited = std::chrono::duration<double>(Clock::now() - t0).count();
    EXPECT_GE(waited, 0.19);
    EXPECT_LT(waited, 2.0);

    t0 = Clock::now();
    EXPECT_FALSE(term.keyWaiting(0.1));
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - t0).count(), 0.09);

    pty.type("\033[A");
    EXPECT_TRUE(term.keyWaiting(2.0));
    EXPECT_TRUE(term.keyWaiting(0));
    pty.type("z");
    EXPECT_EQ(term.readKey(0), keys::up);
    EXPECT_EQ(term.readKey(2.0), "z");
    EXPECT_FALSE(term.keyWaiting(0));

    // A key that arrives during a wait without a limit ends it.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pty.type("q");
    });
    EXPECT_EQ(term.readKey(-1), "q");
    later.join();
}

TEST_F(XtermTerminal, SmallTerminalShowsNoticeUntilEnlarged) {
    Pty pty(20, 60);
    Screen screen;
    Terminal term(pty.out, pty.in, "xterm");
    struct sigaction winch {};
    sigaction(SIGWINCH, nullptr, &winch);
    if (winch.sa_handler == SIG_DFL || winch.sa_handler == SIG_IGN) GTEST_SKIP() << "no resize handler";

    screen.attach(&term);
    screen.write("MODEL TEXT");
    EXPECT_FALSE(term.showsModel());
    EXPECT_TRUE(pty.waitFor("needs a terminal of at least 80 by 25"));
    EXPECT_TRUE(pty.waitFor("60x20"));
    EXPECT_EQ(pty.output().find("MODEL TEXT"), std::string::npos);
    // The notice hides what a key would act on: keys are refused with a beep.
    std::size_t start = pty.output().size();
    pty.type("q\r");
    EXPECT_EQ(term.readKey(0.3), std::nullopt);
    EXPECT_TRUE(pty.waitFor("\a", start));

    start = pty.output().size();
    pty.resize(30, 100);
    raise(SIGWINCH);
    EXPECT_EQ(term.readKey(0.2), std::nullopt);  // the resize is no key
    EXPECT_TRUE(term.showsModel());
    EXPECT_TRUE(pty.waitFor("MODEL TEXT", start));
    pty.type("z");
    EXPECT_EQ(term.readKey(2.0), "z");

    start = pty.output().size();
    pty.resize(25, 79);
    raise(SIGWINCH);
    EXPECT_EQ(term.readKey(0.2), std::nullopt);
    EXPECT_FALSE(term.showsModel());
    EXPECT_TRUE(pty.waitFor("79x25", start));
    screen.attach(nullptr);
}

// The model runs ahead of the terminal: what it shows is sent when the
// program waits, in one update of the cells that changed.
class TerminalBehindTheModel : public XtermTerminal {
protected:
    // Starts a terminal on a fresh pty with a blank model shown once and
    // its keys read once (the first read switches the keypad on); returns
    // how much output that took.
    std::size_t start() {
        pty = std::make_unique<Pty>();
        term = std::make_unique<Terminal>(pty->out, pty->in, "xterm", &clock);
        screen.clear();
        screen.attach(term.get());
        EXPECT_EQ(term->readKey(0), std::nullopt);
        return settled();
    }
    void TearDown() override {
        screen.attach(nullptr);
        term.reset();
        pty.reset();
    }
    // The output once it has stopped growing.
    std::size_t settled() {
        std::size_t size = pty->output().size();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            std::size_t now = pty->output().size();
            if (now == size) return size;
            size = now;
        }
    }
    std::string since(std::size_t from) { return pty->output().substr(from); }

public:  // for the cases' actions
    FakeClock clock;
    Screen screen;
    std::unique_ptr<Pty> pty;
    std::unique_ptr<Terminal> term;
};

TEST_F(TerminalBehindTheModel, EveryWaitBringsItUpToDate) {
    struct Case {
        const char* wait;
        std::function<void(TerminalBehindTheModel&)> act;
        bool sounds = false;
    };
    const Case cases[] = {
        {"a key read with a time limit", [](auto& t) { EXPECT_EQ(t.term->readKey(0.05), std::nullopt); }},
        {"a look for a key", [](auto& t) { EXPECT_FALSE(t.term->keyWaiting(0)); }},
        {"a key read without a limit",
         [](auto& t) {
             std::thread later([&] {
                 std::this_thread::sleep_for(std::chrono::milliseconds(200));
                 t.pty->type("q");
             });
             EXPECT_EQ(t.term->readKey(-1), "q");
             later.join();
         }},
        {"a wait of the host (the clock, a serial port)", [](auto& t) { t.term->aboutToWait(); }},
        {"the bell", [](auto& t) { t.screen.bell(); }, true},
        {"a tone", [](auto& t) { t.screen.tone(880, 3); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        std::size_t from = start();
        screen.locate(5, 3);
        screen.write("ROW TEXT");
        screen.locate(12, 33);
        EXPECT_EQ(settled(), from) << "the terminal was written to before the wait";
        c.act(*this);
        ASSERT_TRUE(pty->waitFor("\033[12;33H", from));
        std::string out = since(from);
        EXPECT_LT(out.find("ROW TEXT"), out.find("\033[12;33H"));
        if (c.sounds) {
            EXPECT_LT(out.find("ROW TEXT"), out.find('\a')) << "the sound came before the screen";
        }
        TearDown();
    }
}

TEST_F(TerminalBehindTheModel, AKeyTypedAheadIsReadWithoutAnUpdate) {
    std::size_t from = start();
    screen.write("ANSWERED ALREADY");
    pty->type("k");
    pollfd p{pty->slave(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    EXPECT_EQ(term->readKey(-1), "k");
    EXPECT_EQ(settled(), from);
    EXPECT_EQ(term->readKey(0.05), std::nullopt);  // nothing typed ahead: now it waits
    EXPECT_TRUE(pty->waitFor("ANSWERED ALREADY", from));
}

// During long output a change is shown once it has waited 20 ms.
TEST_F(TerminalBehindTheModel, LongOutputShowsProgress) {
    std::size_t from = start();
    screen.writeLine("FIRST");
    clock.advance(0.015);
    screen.writeLine("SECOND");
    EXPECT_EQ(settled(), from);
    clock.advance(0.006);
    screen.writeLine("THIRD");
    ASSERT_TRUE(pty->waitFor("THIRD", from));
    std::string out = since(from);
    EXPECT_LT(out.find("FIRST"), out.find("SECOND"));
    EXPECT_LT(out.find("SECOND"), out.find("THIRD"));
    from = settled();
    clock.advance(0.001);
    screen.writeLine("FOURTH");
    EXPECT_EQ(settled(), from) << "a new change waits its 20 ms again";
}

TEST_F(TerminalBehindTheModel, AnUpdateSendsOnlyWhatChanged) {
    start();
    for (int r = 1; r <= Screen::scrollBottom; ++r) {
        screen.locate(r, 1);
        screen.write("LINE " + std::to_string(100 + r) + " of the listing");
    }
    term->aboutToWait();
    std::size_t from = settled();
    screen.locate(3, 1);
    screen.write("Z");
    term->aboutToWait();
    ASSERT_TRUE(pty->waitFor("Z", from));
    EXPECT_EQ(since(from).find("of the listing"), std::string::npos) << since(from);

    from = settled();
    screen.locate(Screen::scrollBottom, 1);
    screen.lineBreak();
    screen.write("NEW LAST LINE");
    term->aboutToWait();
    ASSERT_TRUE(pty->waitFor("NEW LAST LINE", from));
    EXPECT_EQ(since(from).find("of the listing"), std::string::npos) << "a scroll redrew the rows";
}

// The terminal's output on a socket that keeps each write a message of
// its own, so that writes can be counted: an update is one write, not one
// for every cursor move.
TEST_F(XtermTerminal, AnUpdateIsOneWrite) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    Pty keyboard;
    setenv("LINES", "25", 1);  // a socket has no window size
    setenv("COLUMNS", "80", 1);
    std::FILE* out = fdopen(ends[0], "w");
    Screen screen;
    auto writes = [&] {
        int n = 0;
        char buf[65536];
        while (recv(ends[1], buf, sizeof buf, MSG_DONTWAIT) > 0) ++n;
        return n;
    };
    {
        Terminal term(out, keyboard.in, "xterm");
        unsetenv("LINES");
        unsetenv("COLUMNS");
        ASSERT_TRUE(term.showsModel());
        screen.attach(&term);
        term.aboutToWait();
        writes();
        for (int r = 1; r <= Screen::scrollBottom; ++r) {
            screen.locate(r, 1 + r % 7);
            screen.color(r % 16, (r / 3) % 8);
            screen.write("row " + std::to_string(r) + std::string(static_cast<std::size_t>(r), '*'));
        }
        screen.locate(25, 1);
        term.aboutToWait();
        EXPECT_EQ(writes(), 1);
        screen.attach(nullptr);
    }
    std::fclose(out);
    ::close(ends[1]);
}

// Recurses until the stack is gone.
int overflowStack(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth < 0) return 0;
    return overflowStack(depth + 1) + frame[0];
}

// A program that ends while the terminal is raw, by a signal sent to it, a
// fault of its own or exit(), leaves the terminal usable.
TEST_F(XtermTerminal, EveryEndRestoresTheTerminal) {
    struct Case {
        const char* name;
        int signal;                // the signal it dies of; 0: it exits with status 3
        void (*end)() = nullptr;   // nullptr: raise(signal)
    };
    const Case cases[] = {
        {"SIGINT", SIGINT},   {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},   {"SIGQUIT", SIGQUIT},
        {"SIGSEGV", SIGSEGV}, {"SIGBUS", SIGBUS},   {"SIGFPE", SIGFPE},   {"SIGILL", SIGILL},
        {"SIGTRAP", SIGTRAP}, {"SIGSYS", SIGSYS},   {"SIGXCPU", SIGXCPU}, {"SIGALRM", SIGALRM},
        {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2},
        {"abort", SIGABRT, [] { std::abort(); }},
        {"stack overflow", SIGSEGV, [] { overflowStack(0); }},
        {"exit", 0, [] { std::exit(3); }},
    };
    for (const Case& c : cases) {
        int master = -1, slave = -1;
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            unsetenv("LINES");
            unsetenv("COLUMNS");
            std::FILE* out = fdopen(slave, "w");
            std::FILE* in = fdopen(dup(slave), "r");
            try {
                Terminal term(out, in, "xterm");
                if (c.end)
                    c.end();
                else
                    raise(c.signal);
            } catch (...) {
            }
            _exit(4);
        }
        int status = 0;
        // Keep the master drained so that the child never blocks writing.
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buf[4096];
                if (::read(master, buf, sizeof buf) <= 0) break;
            }
            if (waitpid(child, &status, WNOHANG) == child) break;
        }
        if (c.signal) {
            ASSERT_TRUE(WIFSIGNALED(status)) << c.name << " status " << status;
            EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << c.name << " status " << status;
            EXPECT_EQ(WEXITSTATUS(status), 3) << c.name;
        }
        termios t{};
        tcgetattr(slave, &t);
        EXPECT_TRUE(t.c_lflag & ICANON) << c.name;
        EXPECT_TRUE(t.c_lflag & ECHO) << c.name;
        ::close(slave);
        ::close(master);
    }
}

// A built program in a session of its own, as one started under setsid or
// left behind by its shell: the pty is not its controlling terminal, so no
// SIGHUP comes when the pty goes. Its screen and standard error are the
// pty, its keyboard the pty or /dev/null, drive C: a temporary folder.
class ProgramOnPty {
public:
    enum class Keys { fromPty, fromDevNull };

    ~ProgramOnPty() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    void start(const std::string& program, Pty& pty, Keys keys, const std::string& term = "xterm") {
        const char* binFolder = std::getenv("TEVRAK_BIN");
        std::filesystem::path bin = binFolder && *binFolder
                                        ? std::filesystem::path(binFolder)
                                        : std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
        std::string path = (bin / program).string();
        ASSERT_TRUE(std::filesystem::exists(path)) << path;

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string_view v(*e);
            if (!v.starts_with("TERM=") && !v.starts_with("LINES=") && !v.starts_with("COLUMNS=") &&
                !v.starts_with("TEVRAK_"))
                env.emplace_back(v);
        }
        env.push_back("TERM=" + term);
        env.push_back("TEVRAK_DRIVE_C=" + driveC.path().string());
        env.push_back("TEVRAK_PRN=" + (driveC.path() / "PRN.TXT").string());
        std::vector<char*> envp;
        for (auto& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        char* argv[] = {path.data(), nullptr};

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        if (keys == Keys::fromDevNull)
            posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        else
            posix_spawn_file_actions_adddup2(&files, pty.slave(), 0);
        posix_spawn_file_actions_adddup2(&files, pty.slave(), 1);
        posix_spawn_file_actions_adddup2(&files, pty.slave(), 2);
        posix_spawn_file_actions_addclose(&files, pty.master());
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        int error = posix_spawn(&pid_, path.c_str(), &files, &attributes, argv, envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
        ASSERT_EQ(error, 0) << path;
    }

    // True when the program ended within `seconds`; then `status` and
    // `cpuSeconds` tell how.
    bool endsWithin(double seconds) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            rusage usage{};
            if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
                pid_ = -1;
                cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Waits until drive C: holds `name` with `size` bytes.
    bool fileGrowsTo(const std::string& name, std::size_t size) const {
        for (int i = 0; i < 1000; ++i) {
            if (driveC.read(name).size() == size) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    TempFolder driveC;
    int status = -1;
    double cpuSeconds = 0;

private:
    pid_t pid_ = -1;
};

// A program with nothing to read its keys from (started with stdin from
// /dev/null) ends by itself, says why, and does not spin.
TEST_F(XtermTerminal, ProgramWithoutKeyboardEnds) {
    Pty pty;
    ProgramOnPty brolix;
    ASSERT_NO_FATAL_FAILURE(brolix.start("brolix", pty, ProgramOnPty::Keys::fromDevNull));
    ASSERT_TRUE(brolix.endsWithin(10)) << "brolix still waits for keys from /dev/null";
    ASSERT_TRUE(WIFEXITED(brolix.status)) << "status " << brolix.status;
    EXPECT_NE(WEXITSTATUS(brolix.status), 0);
    EXPECT_TRUE(pty.waitFor("End of keyboard input - the program stops; the files are closed."));
    std::printf("brolix without a keyboard: ended after %.3f s of CPU\n", brolix.cpuSeconds);
}

// A terminal the programs refuse before they draw anything is left with
// the modes it had: echo, line editing and output processing.
TEST(RefusedTerminal, KeepsItsModes) {
    auto same = [](const termios& a, const termios& b) {
        return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
               a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
    };
    for (const char* program : {"brolix", "tivan"}) {
        for (const char* term : {"dumb", "no-such-terminal"}) {
            Pty pty;
            const termios before = pty.slaveModes();
            ProgramOnPty run;
            ASSERT_NO_FATAL_FAILURE(run.start(program, pty, ProgramOnPty::Keys::fromPty, term));
            ASSERT_TRUE(run.endsWithin(10)) << program << " with TERM=" << term << " did not end";
            ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
            EXPECT_EQ(WEXITSTATUS(run.status), 1) << program << " " << term;
            EXPECT_TRUE(pty.waitFor(std::string("\"") + term + "\"")) << program << " names the type";
            EXPECT_TRUE(same(pty.slaveModes(), before)) << program << " with TERM=" << term;
        }
    }
}

// Messages that the next step clears at once: on the terminal the real
// program draws each and leaves it there about a second. Each case a test
// of its own, as the holds are long and run side by side.
struct HeldMessage {
    const char* name;
    enum class File { none, header, measured } file;  // ROCK1.SUS on drive C:
    std::string keys;
    std::string message;
    double seconds = 1;  // about as long
};
void PrintTo(const HeldMessage& m, std::ostream* os) { *os << m.name; }

class MessagesBeforeAClear : public ::testing::TestWithParam<HeldMessage> {
protected:
    void SetUp() override {
        if (!terminfoHas("xterm")) GTEST_SKIP() << "no terminfo entry xterm";
    }
};

TEST_P(MessagesBeforeAClear, AreDrawnAndHeld) {
    const HeldMessage& c = GetParam();
    const std::string header = "Specimen      Mass      Volume    Total s.  Bulk s.   Mass s. 10\r\n";
    const std::string measured = header + "S1            0         0          12.5     0         0         \r\n";
    Pty pty;
    ProgramOnPty brolix;
    if (c.file != HeldMessage::File::none)
        brolix.driveC.write("ROCK1.SUS", c.file == HeldMessage::File::measured ? measured : header);
    ASSERT_NO_FATAL_FAILURE(brolix.start("brolix", pty, ProgramOnPty::Keys::fromPty));
    ASSERT_TRUE(pty.waitFor("MAIN MENU"));
    pty.type(c.keys);
    ASSERT_TRUE(pty.waitFor(c.message)) << c.message << " never reached the terminal";
    std::optional<double> held;
    ASSERT_TRUE(
        eventually(c.seconds + 4, [&] { return (held = pty.secondsUntilNextOutput(c.message)).has_value(); }))
        << c.message << " stays on the screen";
    EXPECT_GE(*held, 0.8 * c.seconds) << c.message;
    EXPECT_LE(*held, c.seconds + 0.5) << c.message;
}

INSTANTIATE_TEST_SUITE_P(
    XtermTerminal, MessagesBeforeAClear,
    ::testing::Values(
        // With the reason under it, as long as a refusal that names its file.
        HeldMessage{"BadPath", HeldMessage::File::none, "23" "0\r" "rock1\r" "C:\\NOWHERE\r",
                    "the folder C:\\NOWHERE does not exist", 5},
        HeldMessage{"EmptyFile", HeldMessage::File::header, "5\r", "Empty File, No Outprint"},
        HeldMessage{"NotCalculated", HeldMessage::File::measured, "5\r", "Susceptibilities not calculated, printing supressed"}),
    [](const auto& info) { return std::string(info.param.name); });

// The window of a program that runs without a controlling terminal is
// closed in the middle of an off-line series: the program ends by itself
// and every record it stored is whole.
TEST_F(XtermTerminal, ProgramWhoseTerminalIsGoneEndsAndKeepsTheRecords) {
    Pty pty;
    ProgramOnPty brolix;
    ASSERT_NO_FATAL_FAILURE(brolix.start("brolix", pty, ProgramOnPty::Keys::fromPty));
    const int specimens = 12;
    std::string keys = "21" "0\r" "lost\r" "\r";  // off line, QMB-5R, vessel 0, new file LOST
    std::string expected = "Specimen      Mass      Volume    Total s.  Bulk s.   Mass s. 10\r\n";
    for (int i = 1; i <= specimens; ++i) {
        std::string name = "L" + std::to_string(i), value = std::to_string(i) + ".5";
        keys += name + "\r" + value + "\r";
        char record[67];
        std::snprintf(record, sizeof record, "%-14s%-10s%-10s%-10s%-10s%-10s\r\n", name.c_str(), "0", "0",
                      (" " + value).c_str(), "0", "0");
        expected += record;
    }
    pty.type(keys);
    ASSERT_TRUE(brolix.fileGrowsTo("LOST.SUS", expected.size())) << brolix.driveC.read("LOST.SUS");
    pty.type("L13");  // the next name half typed
    ASSERT_TRUE(pty.waitFor("L13"));

    auto hungUp = std::chrono::steady_clock::now();
    pty.hangUp();
    ASSERT_TRUE(brolix.endsWithin(10)) << "brolix still waits for keys from a terminal that is gone";
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - hungUp).count();
    ASSERT_TRUE(WIFEXITED(brolix.status)) << "status " << brolix.status;
    EXPECT_NE(WEXITSTATUS(brolix.status), 0);
    EXPECT_EQ(brolix.driveC.read("LOST.SUS"), expected);
    std::printf("brolix after its terminal went: ended %.3f s later, %.3f s of CPU in all\n", took,
                brolix.cpuSeconds);
}

}  // namespace
}  // namespace tevrak
