#include "tevrak/console/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <vector>

namespace tevrak {
namespace {

// A positive decimal number: `digits` (first one nonzero, no trailing
// zeros) with the first digit standing at the place 10^exp10. No digits
// means zero.
struct Decimal {
    std::string digits;
    int exp10 = 0;

    bool operator==(const Decimal&) const = default;
    int lastPlace() const { return exp10 - static_cast<int>(digits.size()) + 1; }
};

void trimTrailingZeros(Decimal& d) {
    while (!d.digits.empty() && d.digits.back() == '0') {
        d.digits.pop_back();
    }
}

// The double of a float has at most 112 significant decimal digits, so
// with 121 digits the conversion is exact and rounds nothing; all rounding
// below is then done on the true decimal value, half up.
constexpr int exactPrecision = 120;

Decimal exactDecimal(double magnitude) {
    char buf[exactPrecision + 16];
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude,
                                   std::chars_format::scientific, exactPrecision);
    const std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t ePos = s.find('e');
    Decimal d;
    d.digits.reserve(ePos);
    d.digits += s[0];
    d.digits.append(s.substr(2, ePos - 2));
    std::size_t expPos = ePos + 1;
    const bool negativeExp = s[expPos] == '-';
    if (s[expPos] == '-' || s[expPos] == '+') {
        ++expPos;
    }
    int exp = 0;
    std::from_chars(s.data() + expPos, s.data() + s.size(), exp);
    d.exp10 = negativeExp ? -exp : exp;
    trimTrailingZeros(d);
    return d;
}

// Keep `count` significant digits (count >= 1); a following digit of 5 or
// more rounds up.
Decimal roundSignificant(Decimal d, std::size_t count) {
    if (d.digits.size() <= count) {
        return d;
    }
    const bool up = d.digits[count] >= '5';
    d.digits.resize(count);
    if (up) {
        std::size_t i = count;
        while (i > 0 && d.digits[i - 1] == '9') {
            --i;
        }
        if (i == 0) {
            d.digits = "1";
            ++d.exp10;
        } else {
            d.digits.resize(i);
            ++d.digits[i - 1];
        }
    }
    trimTrailingZeros(d);
    return d;
}

// Round to `decimals` places after the point, half up.
Decimal roundToDecimals(Decimal d, int decimals) {
    if (d.digits.empty()) {
        return d;
    }
    const int keep = d.exp10 + 1 + decimals;
    if (keep >= static_cast<int>(d.digits.size())) {
        return d;
    }
    if (keep < 0) {
        return Decimal{};
    }
    if (keep == 0) {
        // The first digit is the one that decides.
        if (d.digits[0] >= '5') {
            return Decimal{"1", -decimals};
        }
        return Decimal{};
    }
    return roundSignificant(std::move(d), static_cast<std::size_t>(keep));
}

std::string twoDigitExponent(int x) {
    std::string t = x < 0 ? "-" : "+";
    const int a = std::abs(x);
    if (a < 10) {
        t += '0';
    }
    t += std::to_string(a);
    return t;
}

// Plain digits with the point where it belongs, however long that gets.
std::string plainText(const Decimal& d) {
    const int n = static_cast<int>(d.digits.size());
    const int lead = d.exp10 + 1;  // digits before the point
    if (lead <= 0) {
        return "." + std::string(static_cast<std::size_t>(-lead), '0') + d.digits;
    }
    if (lead < n) {
        return d.digits.substr(0, static_cast<std::size_t>(lead)) + "." +
               d.digits.substr(static_cast<std::size_t>(lead));
    }
    return d.digits + std::string(static_cast<std::size_t>(lead - n), '0');
}

// The layout of numberText, without its sign position.
std::string canonicalText(const Decimal& d) {
    const int n = static_cast<int>(d.digits.size());
    const int e = d.lastPlace();
    if (std::abs(e) <= 7 && n + e <= 7) {
        return plainText(d);
    }
    std::string t(1, d.digits[0]);
    if (n > 1) {
        t += '.';
        t.append(d.digits, 1);
    }
    t += 'E';
    t += twoDigitExponent(d.exp10);
    return t;
}

// The shortest text of d that fieldNumber reads: plain, or the digits with
// the point at any place and a bare exponent ("3402823E32", "1.5E-9").
std::string compactText(const Decimal& d) {
    std::string best = plainText(d);
    const std::size_t n = d.digits.size();
    for (std::size_t p = 0; p <= n; ++p) {
        const int x = d.exp10 - static_cast<int>(p) + 1;
        std::string t = d.digits.substr(0, p);
        if (p < n) {
            t += '.';
            t.append(d.digits, p);
        }
        if (x != 0) {
            t += 'E';
            t += std::to_string(x);
        }
        if (t.size() < best.size()) {
            best = std::move(t);
        }
    }
    return best;
}

// The single-precision value of d, or infinity when it overflows.
float decimalToFloat(const Decimal& d) {
    const std::string t = d.digits + "e" + std::to_string(d.lastPlace());
    float f = 0;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), f);
    if (res.ec == std::errc::result_out_of_range) {
        return std::numeric_limits<float>::infinity();
    }
    return f;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The extent of the number at the start of text and its form for
// std::from_chars ("-", mantissa, "e", exponent).
struct Token {
    std::size_t used = 0;
    bool negative = false;
    std::string text;
    // Power of ten of the first nonzero digit, roughly: tells an overflow
    // from an underflow when the conversion is out of range.
    std::int64_t magnitude = 0;
};

Token scanToken(std::string_view s) {
    Token tok;
    std::size_t pos = 0;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        tok.negative = s[pos] == '-';
        ++pos;
    }
    const std::size_t mantissaStart = pos;
    std::size_t intDigits = 0;
    std::size_t leadingZeros = 0;
    bool nonzeroSeen = false;
    while (pos < s.size() && isDigit(s[pos])) {
        if (s[pos] != '0') {
            nonzeroSeen = true;
        }
        if (nonzeroSeen) {
            ++intDigits;
        }
        ++pos;
    }
    const bool anyIntDigit = pos > mantissaStart;
    bool anyFracDigit = false;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        while (pos < s.size() && isDigit(s[pos])) {
            anyFracDigit = true;
            if (s[pos] != '0') {
                nonzeroSeen = true;
            } else if (!nonzeroSeen) {
                ++leadingZeros;
            }
            ++pos;
        }
    }
    if (!anyIntDigit && !anyFracDigit) {
        return Token{};
    }
    tok.text = tok.negative ? "-" : "";
    tok.text.append(s.substr(mantissaStart, pos - mantissaStart));
    std::int64_t exponent = 0;
    if (pos < s.size() && (s[pos] == 'E' || s[pos] == 'e' || s[pos] == 'D' || s[pos] == 'd')) {
        std::size_t q = pos + 1;
        bool negativeExp = false;
        if (q < s.size() && (s[q] == '+' || s[q] == '-')) {
            negativeExp = s[q] == '-';
            ++q;
        }
        if (q < s.size() && isDigit(s[q])) {
            const std::size_t digitsStart = q;
            while (q < s.size() && isDigit(s[q])) {
                if (exponent < 1'000'000'000) {
                    exponent = exponent * 10 + (s[q] - '0');
                }
                ++q;
            }
            tok.text += negativeExp ? "e-" : "e";
            tok.text.append(s.substr(digitsStart, q - digitsStart));
            if (negativeExp) {
                exponent = -exponent;
            }
            pos = q;
        }
    }
    tok.used = pos;
    tok.magnitude = exponent + (intDigits > 0 ? static_cast<std::int64_t>(intDigits) - 1
                                              : -static_cast<std::int64_t>(leadingZeros) - 1);
    return tok;
}

template <typename Real>
Real tokenValue(const Token& tok) {
    Real value = 0;
    const auto res = std::from_chars(tok.text.data(), tok.text.data() + tok.text.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone when it rounds to an infinity
        // or to zero; the magnitude tells which.
        value = tok.magnitude > 0 ? std::numeric_limits<Real>::infinity() : Real{0};
        if (tok.negative) {
            value = -value;
        }
    }
    return value;
}

}  // namespace

std::string numberText(float x) {
    if (std::isnan(x)) {
        return " NAN";
    }
    if (std::isinf(x)) {
        return x < 0 ? "-INF" : " INF";
    }
    if (x == 0.0f) {
        return " 0";
    }
    const Decimal d = roundSignificant(exactDecimal(std::fabs(static_cast<double>(x))), 7);
    return (x < 0 ? "-" : " ") + canonicalText(d);
}

float fieldNumber(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') {
        ++start;
    }
    const Token tok = scanToken(text.substr(start));
    if (tok.used == 0) {
        return 0.0f;
    }
    return tokenValue<float>(tok);
}

NumberScan scanNumber(std::string_view text) {
    const Token tok = scanToken(text);
    if (tok.used == 0) {
        return NumberScan{0.0, 0};
    }
    return NumberScan{tokenValue<double>(tok), tok.used};
}

std::string numberItem(float x) { return numberText(x) + " "; }

// The field text must read back as the same float that numberText gives.
// Texts are tried in this order, the first that fits wins:
//   1. with the sign position (" " or "-"), in the layout of numberText, for
//      7 significant digits down to the fewest that still read back exactly
//      (FLT_TRUE_MIN gives " 1.401E-45");
//   2. the same, in the shortest plain or exponent layout (" 12345680",
//      " 1234568E6");
//   3. a positive value without its leading blank ("3402823E32"); it still
//      cannot be taken for the not-given marker, which begins with "0";
//   4. fewer digits than the value needs, rounded half up: the value then
//      changes in its last kept digit. In a 10-character field only values
//      that need 7 digits and lie far from 1 get here: -FLT_MAX gives
//      "-340282E33", -0.001234568 gives "-.00123457", 1.234568E-12 gives
//      "123457E-17". A slightly rounded number is better than one cut
//      short, which could lose its exponent;
//   5. when not even one digit fits (a field of fewer than 6 characters),
//      the shortest exact text, longer than the field.
std::string fieldText(float x, std::size_t width) {
    std::string text = numberText(x);
    if (text.size() > width && std::isfinite(x)) {
        const float target = std::fabs(fieldNumber(text));
        const std::string sign = x < 0 ? "-" : " ";
        const Decimal exact = exactDecimal(static_cast<double>(target));
        std::vector<Decimal> exactForms;
        std::vector<Decimal> roundedForms;
        for (std::size_t k = 7; k >= 1; --k) {
            Decimal d = roundSignificant(exact, k);
            if ((!exactForms.empty() && exactForms.back() == d) ||
                (!roundedForms.empty() && roundedForms.back() == d)) {
                continue;
            }
            const float back = decimalToFloat(d);
            if (back == target) {
                exactForms.push_back(std::move(d));
            } else if (std::isfinite(back)) {
                roundedForms.push_back(std::move(d));
            }
        }
        auto chosen = [&]() -> std::string {
            if (exactForms.empty()) {
                return text;  // cannot happen: 7 digits always read back
            }
            for (const Decimal& d : exactForms) {
                std::string t = sign + canonicalText(d);
                if (t.size() <= width) {
                    return t;
                }
            }
            for (const Decimal& d : exactForms) {
                std::string t = sign + compactText(d);
                if (t.size() <= width) {
                    return t;
                }
            }
            if (x > 0) {
                for (const Decimal& d : exactForms) {
                    std::string t = compactText(d);
                    if (t.size() <= width) {
                        return t;
                    }
                }
            }
            for (const Decimal& d : roundedForms) {
                std::string t = sign + compactText(d);
                if (t.size() <= width) {
                    return t;
                }
                if (x > 0) {
                    t = compactText(d);
                    if (t.size() <= width) {
                        return t;
                    }
                }
            }
            const std::string fewest = compactText(exactForms.back());
            return x > 0 ? fewest : sign + fewest;
        };
        text = chosen();
    }
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

std::string formatOutput(float value, int digitPlaces, int decimals) {
    if (decimals < 0) {
        decimals = 0;
    }
    if (!std::isfinite(value)) {
        return "%" + numberText(value).substr(value < 0 ? 0 : 1);
    }
    Decimal d;
    if (value != 0.0f) {
        d = roundToDecimals(exactDecimal(std::fabs(static_cast<double>(value))), decimals);
    }
    const bool negative = value < 0 && !d.digits.empty();

    std::string whole;
    std::string fraction;
    if (!d.digits.empty()) {
        const int n = static_cast<int>(d.digits.size());
        for (int place = d.exp10; place >= 0; --place) {
            const int i = d.exp10 - place;
            whole += i < n ? d.digits[static_cast<std::size_t>(i)] : '0';
        }
        for (int j = 1; j <= decimals; ++j) {
            const int i = d.exp10 + j;
            fraction += (i >= 0 && i < n) ? d.digits[static_cast<std::size_t>(i)] : '0';
        }
    } else {
        fraction.assign(static_cast<std::size_t>(decimals), '0');
    }

    std::size_t places = whole.size() + (negative ? 1 : 0);
    if (whole.empty() && places + 1 <= static_cast<std::size_t>(std::max(digitPlaces, 0))) {
        whole = "0";
        ++places;
    }
    std::string body = negative ? "-" : "";
    body += whole;
    if (decimals > 0) {
        body += '.';
        body += fraction;
    }
    if (places > static_cast<std::size_t>(std::max(digitPlaces, 0))) {
        return "%" + body;
    }
    const std::size_t width =
        static_cast<std::size_t>(digitPlaces) + (decimals > 0 ? static_cast<std::size_t>(decimals) + 1 : 0);
    if (body.size() < width) {
        body.insert(0, width - body.size(), ' ');
    }
    return body;
}

std::string formOneDecimal(float v) { return formatOutput(v, 8, 1); }

std::string formTwoDecimals(float v) { return formatOutput(v, 8, 2); }

std::string formThreeDigits(float v) { return formatOutput(v, 3, 0); }

}  // namespace tevrak
