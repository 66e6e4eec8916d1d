#pragma once
// Numbers leave the data files as plain decimal text that spreadsheets and
// scripts read: the shortest that gives back the stored value.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace susdata {

// The shortest decimal text that reads back as x in single precision,
// with its decimal point moved by `shift` places (a change of unit that
// adds no rounding: 53.3 with shift -6 is 0.0000533). Plain digits
// ("0.5", "12345680") from 1e-6 up to below 1e21, an exponent beyond
// ("1e-8", "3.4028235e+38"). Zero is "0"; an infinity is "inf" or "-inf"
// and NaN "nan", which the outputs do not write (see finiteFloat).
std::string decimalText(float x, int shift = 0);
// The same for a double (treatments computed from state labels).
std::string decimalText(double x);
// A computed value for a label (an axis tick): the float it rounds to
// where one holds it (2e-5, not the double's 2.0000000000000002e-5), else
// the double.
std::string labelText(double x);
// decimalText(x) appended to `out`.
void appendDecimalText(std::string& out, float x);

// A value computed from the records (a spread, a ratio) as the outputs
// hold it, in single precision like the records; nullopt when no float
// holds it (beyond 3.4e+38, an infinity, NaN), which the outputs leave
// empty and tell.
std::optional<float> finiteFloat(double x);

// The computed values a run cannot write, told as they are met, each with
// its file and record, and counted: a count above 0 makes the exit status 1.
class Overflows {
public:
    explicit Overflows(std::ostream& warnings) : warnings_(&warnings) {}
    // finiteFloat(value), or nullopt and the warning "FILE, record N: WHAT
    // overflows (beyond 3.4e+38); DONE" ("records N and M" with `other`).
    std::optional<float> kept(double value, const std::string& file, std::int64_t record, std::string_view what,
                              std::string_view done = "left empty", std::int64_t other = 0);
    std::int64_t count() const { return count_; }

private:
    std::ostream* warnings_;
    std::int64_t count_ = 0;
};

// The value of a number field: one number as the programs read it,
// blanks before and after; nullopt for anything else (blank, letters,
// a second number, an overflow to infinity).
std::optional<float> readNumberField(std::string_view field);

}  // namespace susdata
