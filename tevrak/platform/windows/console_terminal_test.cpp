// The terminal's contract on the console: what reaches the window after a
// batch, where the cursor stands, and the small-window notice, on a screen
// buffer of the test's own that it reads back.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tevrak/platform/terminal.h"

namespace tevrak {
namespace {

// The terminal writes through copies of the handles, and the tests read the buffer back through
// the originals. Keys and size changes go in as console input records, so the terminal meets them
// in the order a test queued them.
class ConsoleTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        buffer_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            CONSOLE_TEXTMODE_BUFFER, nullptr);
        input_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
        // A skip here passes over the test body but not TearDown, which therefore has to accept
        // null streams.
        if (buffer_ == INVALID_HANDLE_VALUE || input_ == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console buffer: error " << GetLastError();
        resize(80, 25);
        // The console's input outlives a single test, and leftover events would be read as this
        // one's keys.
        FlushConsoleInputBuffer(input_);
        out_ = streamOf(buffer_, "w");
        in_ = streamOf(input_, "r");
    }
    void TearDown() override {
        // The terminal was made on these streams, so it goes before they are closed.
        term.reset();
        for (std::FILE* f : {out_, in_})
            if (f) std::fclose(f);  // closes the handles with them
    }

    // The stream owns the duplicate, so fclose leaves the test's own handle open.
    static std::FILE* streamOf(HANDLE h, const char* mode) {
        HANDLE copy = nullptr;
        DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
        return _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(copy), mode[0] == 'r' ? _O_RDONLY : 0), mode);
    }

    // The window of `columns` by `rows`, and the event that tells it.
    void resize(SHORT columns, SHORT rows) {
        // A buffer cannot be made smaller than its window, nor a window larger than its buffer.
        // Shrinking the window to one cell first lets the same steps go from 80x25 to 60x20 and
        // back.
        SMALL_RECT tiny{0, 0, 0, 0};
        SetConsoleWindowInfo(buffer_, TRUE, &tiny);
        SetConsoleScreenBufferSize(buffer_, COORD{columns, rows});
        // The rectangle's edges are inclusive: 80 columns end at 79.
        SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
        SetConsoleWindowInfo(buffer_, TRUE, &window);
    }
    void tellResize(SHORT columns, SHORT rows) {
        INPUT_RECORD r{};
        r.EventType = WINDOW_BUFFER_SIZE_EVENT;
        r.Event.WindowBufferSizeEvent.dwSize = COORD{columns, rows};
        DWORD n = 0;
        WriteConsoleInputW(input_, &r, 1, &n);
    }
    void type(WORD virtualKey, wchar_t character) {
        INPUT_RECORD r[2]{};
        // One keystroke is two records, down and then up, and must reach the reader as one key.
        for (int i = 0; i < 2; ++i) {
            r[i].EventType = KEY_EVENT;
            r[i].Event.KeyEvent.bKeyDown = i == 0;
            r[i].Event.KeyEvent.wRepeatCount = 1;
            r[i].Event.KeyEvent.wVirtualKeyCode = virtualKey;
            r[i].Event.KeyEvent.uChar.UnicodeChar = character;
        }
        DWORD n = 0;
        WriteConsoleInputW(input_, r, 2, &n);
    }

    // Row `row` (1-based) of the window as its characters, and a cell's attribute.
    std::wstring row(int row, int width = 80) {
        std::wstring text(static_cast<std::size_t>(width), L' ');
        DWORD n = 0;
        ReadConsoleOutputCharacterW(buffer_, text.data(), static_cast<DWORD>(width), COORD{0, static_cast<SHORT>(row - 1)},
                                    &n);
        return text;
    }
    WORD attribute(int row, int column) {
        WORD a = 0;
        DWORD n = 0;
        ReadConsoleOutputAttribute(buffer_, &a, 1, COORD{static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1)},
                                   &n);
        return a;
    }
    COORD cursor() {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(buffer_, &info);
        return info.dwCursorPosition;
    }
    void start() { term = std::make_unique<Terminal>(out_, in_, nullptr); }

    HANDLE buffer_ = INVALID_HANDLE_VALUE;
    HANDLE input_ = INVALID_HANDLE_VALUE;
    std::FILE* out_ = nullptr;
    std::FILE* in_ = nullptr;
    std::unique_ptr<Terminal> term;
};

TEST_F(ConsoleTerminal, AWaitShowsTheBatchAndPlacesTheCursor) {
    Screen screen;
    start();
    screen.attach(term.get());
    screen.locate(3, 5);
    screen.color(14, 1);
    screen.write("Mass (g) \x94\xc9");
    screen.locate(10, 20);
    // Before the wait the changes may wait; after it they all stand.
    term->aboutToWait();
    // Column 5 leaves four blanks in front. The bytes 0x94 and 0xC9 come out as their code page
    // 437 characters, and five blanks fill up the 20.
    EXPECT_EQ(row(3).substr(0, 20), L"    Mass (g) \u00f6\u2554     ");
    // Colour 14 is red 4, green 2 and intensity 8; background 1 is blue.
    EXPECT_EQ(attribute(3, 5), FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY | BACKGROUND_BLUE);
    // The console counts from 0, so row 10, column 20 is Y 9, X 19.
    EXPECT_EQ(cursor().X, 19);
    EXPECT_EQ(cursor().Y, 9);
    // A key wait does as much.
    screen.locate(1, 1);
    screen.write("Q");
    EXPECT_EQ(term->readKey(0), std::nullopt);
    EXPECT_EQ(row(1).substr(0, 2), L"Q ");
    EXPECT_EQ(cursor().X, 1);
    EXPECT_EQ(cursor().Y, 0);
    // The screen ends with the test body while term lives until TearDown, so they are parted while
    // both exist.
    screen.attach(nullptr);
}

TEST_F(ConsoleTerminal, KeysArriveDecoded) {
    Screen screen;
    start();
    screen.attach(term.get());
    type('K', L'K');
    type(VK_INSERT, 0);
    type(VK_SHIFT, 0);  // no key of the PC
    type(0, L'\u2554');
    EXPECT_EQ(term->readKey(1), Key("K"));
    // Asking whether a key waits must not take it: the next read still gets Insert.
    EXPECT_TRUE(term->keyWaiting(1));
    EXPECT_EQ(term->readKey(1), keys::insert);
    // Shift was queued before this character and is passed over without ending the read.
    EXPECT_EQ(term->readKey(1), Key("\xc9"));
    // Nothing is left over, neither from Shift nor from the key-up records.
    EXPECT_EQ(term->readKey(0.05), std::nullopt);
    screen.attach(nullptr);
}

TEST_F(ConsoleTerminal, ASmallWindowShowsTheNoticeAndRefusesKeysUntilEnlarged) {
    Screen screen;
    start();
    screen.attach(term.get());
    screen.write("MAIN MENU");
    term->aboutToWait();
    ASSERT_TRUE(term->showsModel());

    resize(60, 20);
    // Queued ahead of the key, so the window is already known to be too small when the key is
    // read.
    tellResize(60, 20);
    type('1', L'1');
    // The key would act on a screen the operator cannot see.
    EXPECT_EQ(term->readKey(0.2), std::nullopt);
    EXPECT_FALSE(term->showsModel());
    // The notice may break at column 60, so two rows are joined before the search.
    const std::wstring notice = row(1, 60) + row(2, 60);
    EXPECT_NE(notice.find(L"at least 80 by 25 characters (now 60x20)"), std::wstring::npos)
        << std::string(notice.begin(), notice.end());

    resize(80, 25);
    tellResize(80, 25);
    type('2', L'2');
    // Getting 2 here shows that the 1 typed at the small window was dropped, not kept for later.
    EXPECT_EQ(term->readKey(1), Key("2"));
    EXPECT_TRUE(term->showsModel());
    // The test has not written the text again, so the terminal redrew it from the screen.
    EXPECT_EQ(row(1).substr(0, 10), L"MAIN MENU ");
    screen.attach(nullptr);
}

}  // namespace
}  // namespace tevrak
