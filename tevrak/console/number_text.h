#pragma once
// Number texts of the data files, the screen and the printer, and the
// fixed-width numeric output forms.
#include <cstddef>
#include <string>
#include <string_view>

namespace tevrak {

// Short decimal text: " " or "-", the value rounded half up to 7 significant
// digits without trailing zeros, plain (" 12.3", " .0012345", " 1234567") or
// in exponent form (" 1.234568E+07", " 1E-08"). Zero gives " 0"; infinities
// and NaN give " INF", "-INF" and " NAN".
std::string numberText(float x);

// Skips leading blanks and reads the number at the start of text, rounded
// straight to single precision; 0 when there is none. Overflow gives an
// infinity, underflow a zero of the number's sign.
float fieldNumber(std::string_view text);

// Reads the number at the start of text like fieldNumber, and tells how many
// characters it used (0 = no number). Used by the line prompt to decide
// whether an answer is a readable number.
struct NumberScan {
    double value;
    std::size_t used;
};
// No leading-blank skipping; accepts an optional sign, digits with or without
// a point (at least one digit), and an exponent "E" or "D" (either case) with
// an optional sign and at least one digit.
NumberScan scanNumber(std::string_view text);

// Number item of a screen or printer line: numberText and one blank.
std::string numberItem(float x);

// A number field of a record: numberText left-justified and padded with
// blanks to width. When numberText is longer (only the exponent form can be
// in a 10-character field) a shorter text is written that fieldNumber reads
// back to the same single-precision value. When no such text fits, the value
// is rounded to as many digits as fit; see number_text.cpp.
std::string fieldText(float x, std::size_t width);

// Right-aligned output form with digitPlaces places before the point and
// decimals places after it (none and no point when decimals is 0). The value
// is rounded half away from zero on its exact decimal value. A minus sign
// takes a digit place, and a zero is written before the point when a place
// is free; a rounded zero has no sign. A value too wide is written in full
// after "%", and the text is then longer than the form.
std::string formatOutput(float value, int digitPlaces, int decimals);

std::string formOneDecimal(float v);   // "########.#"
std::string formTwoDecimals(float v);  // "########.##"
std::string formThreeDigits(float v);  // "###"

}  // namespace tevrak
