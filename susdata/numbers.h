#pragma once
// Numbers leave the data files as plain decimal text that spreadsheets and
// scripts read: the shortest that gives back the stored value.
#include <optional>
#include <string>
#include <string_view>

namespace susdata {

// The shortest decimal text that reads back as x in single precision,
// with its decimal point moved by `shift` places (a change of unit that
// adds no rounding: 53.3 with shift -6 is 0.0000533). Plain digits
// ("0.5", "12345680") from 1e-6 up to below 1e21, an exponent beyond
// ("1e-8", "3.4028235e+38"). Zero is "0".
std::string decimalText(float x, int shift = 0);
// The same for a double (treatments computed from state labels).
std::string decimalText(double x);
// decimalText(x) appended to `out`.
void appendDecimalText(std::string& out, float x);

// The value of a number field: one number as the programs read it,
// blanks before and after; nullopt for anything else (blank, letters,
// a second number, an overflow to infinity).
std::optional<float> readNumberField(std::string_view field);

}  // namespace susdata
