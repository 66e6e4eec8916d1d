#pragma once
// The terminal on Windows, the console: rows drawn into its window with
// WriteConsoleOutputW, keys read with ReadConsoleInputW. Its attributes are
// the PC's 16 colours (the same numbers, foreground and background); it has
// no blinking, so a blinking cell shows steadily. A cell's byte is drawn as
// its code page 437 character (the PC's glyphs for the control bytes).
// Ctrl-C ends the program with the console's modes given back.
#include <optional>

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

}  // namespace tevrak
