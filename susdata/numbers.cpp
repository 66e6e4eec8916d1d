#include "susdata/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "tevrak/console/number_text.h"

namespace susdata {
namespace {

// Digits (first one nonzero) with the first at the place 10^exp10, laid
// out the way a spreadsheet reads it back.
void layout(std::string& t, bool negative, std::string_view digits, int exp10) {
    if (negative) t += '-';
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
}

// The shortest round-trip digits of x, in scientific form "d.ddde±x",
// taken apart. Whatever the value, nothing is read beyond what to_chars
// wrote: an infinity or NaN has no exponent to find.
template <typename Real>
void shortest(std::string& out, Real x, int shift) {
    if (x == 0) {
        out += '0';
        return;
    }
    if (!std::isfinite(x)) {
        out += std::isnan(x) ? "nan" : std::signbit(x) ? "-inf" : "inf";
        return;
    }
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    const char* const end = res.ec == std::errc{} ? res.ptr : buf;
    const char* const e = std::find(static_cast<const char*>(buf), end, 'e');
    if (e == end || e + 2 >= end) {
        out += "nan";  // no form to_chars gives for a finite value
        return;
    }
    char digits[sizeof buf];
    std::size_t n = 0;
    digits[n++] = buf[0];
    for (const char* p = buf + 2; p < e; ++p) digits[n++] = *p;
    int exp10 = 0;
    const bool negativeExponent = e[1] == '-';
    for (const char* p = e + 2; p < end; ++p) exp10 = exp10 * 10 + (*p - '0');
    if (negativeExponent) exp10 = -exp10;
    layout(out, std::signbit(x), std::string_view(digits, n), exp10 + shift);
}

}  // namespace

std::string decimalText(float x, int shift) {
    std::string t;
    shortest(t, x, shift);
    return t;
}

std::string decimalText(double x) {
    std::string t;
    shortest(t, x, 0);
    return t;
}

void appendDecimalText(std::string& out, float x) { shortest(out, x, 0); }

std::string labelText(double x) {
    const std::optional<float> f = finiteFloat(x);
    return f ? decimalText(*f) : decimalText(x);
}

std::optional<float> finiteFloat(double x) {
    const float f = static_cast<float>(x);
    if (!std::isfinite(f)) return std::nullopt;
    return f;
}

std::optional<float> Overflows::kept(double value, const std::string& file, std::int64_t record,
                                     std::string_view what, std::string_view done, std::int64_t other) {
    const std::optional<float> f = finiteFloat(value);
    if (f) return f;
    ++count_;
    *warnings_ << "susdata: " << file;
    if (other == 0 || other == record)
        *warnings_ << ", record " << record;
    else
        *warnings_ << ", records " << std::min(record, other) << " and " << std::max(record, other);
    *warnings_ << ": " << what << " overflows (beyond 3.4e+38); " << done << "\n";
    return std::nullopt;
}

std::optional<float> readNumberField(std::string_view field) {
    std::size_t start = 0;
    while (start < field.size() && field[start] == ' ') ++start;
    if (start == field.size()) return std::nullopt;
    // The common case, plain digits with a point: read to the float the
    // programs' reader gives (it rounds the same text once, correctly).
    std::size_t end = field.size();
    while (field[end - 1] == ' ') --end;
    {
        std::size_t i = start, digits = 0, decimals = 0;
        bool point = false;
        std::uint64_t m = 0;
        const bool negative = field[i] == '-';
        if (negative) ++i;
        for (; i < end; ++i) {
            const char c = field[i];
            if (c >= '0' && c <= '9') {
                if (m < (std::uint64_t{1} << 40)) m = m * 10 + static_cast<std::uint64_t>(c - '0');
                else m = std::uint64_t{1} << 62;  // too many digits for the quick way
                ++digits;
                decimals += point;
            } else if (c == '.' && !point) {
                point = true;
            } else {
                break;
            }
        }
        if (i == end && digits > 0 && field[end - 1] != '.') {
            // Both exact in a float, so one division rounds correctly.
            static constexpr float powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
            if (m <= (std::uint64_t{1} << 24) && decimals <= 10) {
                const float v = static_cast<float>(m) / powers[decimals];
                return negative ? -v : v;
            }
            float value = 0;
            const auto res = std::from_chars(field.data() + start, field.data() + end, value);
            if (res.ec == std::errc{} && res.ptr == field.data() + end) return value;
        }
    }
    const tevrak::NumberScan scan = tevrak::scanNumber(field.substr(start));
    if (scan.used == 0) return std::nullopt;
    for (std::size_t i = start + scan.used; i < field.size(); ++i)
        if (field[i] != ' ') return std::nullopt;
    const float value = tevrak::fieldNumber(field);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace susdata
