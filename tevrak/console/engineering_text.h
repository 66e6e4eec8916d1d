#pragma once
// Engineering notation of small results.
#include <string>

namespace tevrak {

// Mantissa of at least 1 and below 1000 with `digits` significant digits,
// in digits + 2 characters (sign position, point, trailing zeros), then "E"
// and a signed exponent, a multiple of 3, in at least two digits:
// engineeringText(0.0001234f, 4) is " 123.4E-06". Digits below 1 count as 1
// and above 38 as 38; with fewer than 3 a mantissa of 3 digits makes the
// text longer. Infinities and NaN give their numberText.
std::string engineeringText(float value, int digits);

}  // namespace tevrak
