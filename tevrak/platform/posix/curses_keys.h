#pragma once
// The terminal on POSIX hosts, with ncurses: its key codes and escape
// sequences, and the last screen it leaves behind.
//
// The terminal stays in cbreak mode, so Ctrl-C still ends the program. A
// signal that ends the program (sent, like SIGTERM or SIGHUP, or a fault,
// like SIGSEGV) and exit() give the terminal its modes back first.
//
// The screen model and the keys are code page 437; the terminal speaks the
// encoding of LC_CTYPE as it is when the terminal is made, and stays while
// it lives (UTF-8 in practice). A cell's byte is drawn as its character in that encoding, '?'
// where the encoding has none; a typed character becomes its byte, and one
// that the code page does not hold is ignored like any key without a
// meaning. In an ASCII locale (C, POSIX) keys are the bytes typed.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tevrak/platform/cp437.h"
#include "tevrak/platform/keyboard.h"
#include "tevrak/platform/screen.h"

namespace tevrak {

inline constexpr double escapeDelaySeconds = 0.025;

// The key that an ncurses key code stands for; nullopt for codes that are
// no key of the old PC (they are ignored).
std::optional<Key> decodeKey(int code);
// The key of a character read in a multibyte encoding: ASCII as decodeKey
// has it, a character of the code page's upper half as its byte; nullopt for
// one the code page does not hold.
std::optional<Key> decodeCharacter(char32_t character);

// Escape sequences bound to ncurses key codes for terminals whose terminfo
// entry misses them (xterm, tmux/screen, rxvt and Linux console forms).
const std::vector<std::pair<std::string, int>>& extraKeySequences();

// The model's rows with ANSI colours, as left in the terminal when the
// program ends: trailing blanks on black cut, rows after the last one that
// shows something left out, each row ending in a colour reset and a line
// break. Without `sixteenColours` bright foregrounds are bold and bright
// backgrounds their base colour. The characters are in `encoding`.
std::string ansiScreenText(const Screen& screen, bool sixteenColours = true,
                           const Cp437Encoding& encoding = Cp437Encoding::ascii());

}  // namespace tevrak
