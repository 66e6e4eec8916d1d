#include "susdata/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "tevrak/console/number_text.h"

namespace susdata {
namespace {

// Digits (first one nonzero) with the first at the place 10^exp10, laid
// out the way a spreadsheet reads it back.
std::string layout(bool negative, std::string_view digits, int exp10) {
    std::string t = negative ? "-" : "";
    const int k = static_cast<int>(digits.size());
    const int lead = exp10 + 1;  // digits before the point
    if (lead > 0 && lead <= 21) {
        if (k <= lead) {
            t.append(digits);
            t.append(static_cast<std::size_t>(lead - k), '0');
        } else {
            t.append(digits.substr(0, static_cast<std::size_t>(lead)));
            t += '.';
            t.append(digits.substr(static_cast<std::size_t>(lead)));
        }
    } else if (lead <= 0 && lead > -6) {
        t += "0.";
        t.append(static_cast<std::size_t>(-lead), '0');
        t.append(digits);
    } else {
        t += digits[0];
        if (k > 1) {
            t += '.';
            t.append(digits.substr(1));
        }
        t += exp10 < 0 ? "e-" : "e+";
        t += std::to_string(std::abs(exp10));
    }
    return t;
}

// The shortest round-trip digits of a finite nonzero value, in
// scientific form "d.ddde±x", taken apart.
template <typename Real>
std::string shortest(Real x, int shift) {
    if (x == 0) return "0";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    const std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = s.find('e');
    std::string digits(1, s[0]);
    if (e > 1) digits.append(s.substr(2, e - 2));
    int exp10 = 0;
    const char* from = s.data() + e + 1;
    if (*from == '+') ++from;
    std::from_chars(from, s.data() + s.size(), exp10);
    return layout(std::signbit(x), digits, exp10 + shift);
}

}  // namespace

std::string decimalText(float x, int shift) { return shortest(x, shift); }

std::string decimalText(double x) { return shortest(x, 0); }

std::optional<float> readNumberField(std::string_view field) {
    std::size_t start = 0;
    while (start < field.size() && field[start] == ' ') ++start;
    if (start == field.size()) return std::nullopt;
    const tevrak::NumberScan scan = tevrak::scanNumber(field.substr(start));
    if (scan.used == 0) return std::nullopt;
    for (std::size_t i = start + scan.used; i < field.size(); ++i)
        if (field[i] != ' ') return std::nullopt;
    const float value = tevrak::fieldNumber(field);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace susdata
