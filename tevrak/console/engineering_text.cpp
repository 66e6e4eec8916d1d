#include "tevrak/console/engineering_text.h"

#include <algorithm>
#include <cmath>

#include "tevrak/console/number_text.h"

namespace tevrak {
namespace {

// Rounded to 7 significant digits, in single precision.
float roundSeven(float v) { return fieldNumber(numberText(v)); }

// v * 10^k in double, so that the scale itself cannot overflow for the
// smallest values, stored as single precision.
float scaled(float v, int k) {
    double p = 1.0;
    for (int i = 0; i < std::abs(k); ++i) {
        p *= 10.0;  // exact up to 10^22, close enough beyond for a 7-digit value
    }
    return static_cast<float>(k >= 0 ? static_cast<double>(v) * p : static_cast<double>(v) / p);
}

int floorDiv(int a, int b) {
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

}  // namespace

std::string engineeringText(float value, int digits) {
    if (!std::isfinite(value)) {
        return numberText(value);
    }
    const int n = std::clamp(digits, 1, 38);
    const auto width = static_cast<std::size_t>(n) + 2;

    float v = roundSeven(value);
    if (v == 0.0f) {
        std::string m = " 0.";
        if (m.size() < width) {
            m.append(width - m.size(), '0');
        }
        return m + "E+00";
    }
    const bool negative = v < 0;
    v = std::fabs(v);

    // May come out one too small for a power of ten; the carry below then
    // gives the same text as the exact exponent.
    const int e = static_cast<int>(std::floor(std::log(static_cast<double>(v)) / std::log(10.0)));

    v = roundSeven(scaled(v, n - e - 1));
    v = std::floor(v + 0.5f);

    int e3 = 3 * floorDiv(e, 3);
    const int d = e - e3;

    v = scaled(v, d - n + 1);
    if (v >= 1000.0f) {
        v = v / 1000.0f;
        e3 += 3;
    }

    std::string m = numberText(v);
    if (negative) {
        m[0] = '-';
    }
    if (m.find('.') == std::string::npos) {
        m += '.';
    }
    if (m.size() < width) {
        m.append(width - m.size(), '0');
    }

    std::string x = numberText(static_cast<float>(e3)).substr(1);
    if (x.size() == 1) {
        x.insert(0, "0");
    }
    x.insert(0, e3 >= 0 ? "+" : "-");
    return m + "E" + x;
}

}  // namespace tevrak
