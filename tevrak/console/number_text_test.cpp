/*
 * Checks number texts in both directions: floats written by numberText, fieldText and the
 * fixed-width forms, and texts read by fieldNumber and scanNumber. Tables of chosen cases fix the
 * exact layouts, and long runs over edge values and random floats check the round trip. Those runs
 * do not expect x itself back, since seven digits cannot hold every float; the reference is the
 * float nearest to the seven-digit decimal, computed by sevenDigitFloat through the C library or
 * taken from numberText.
 */
#include "tevrak/console/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tevrak {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

// Comparing bit patterns keeps 0 and -0 apart, which == on floats would not.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The float that the 7-digit decimal of x, rounded half up, stands for, by
// another route: the C library's printf and strtof. printf rounds an exact
// tie at the 8th digit to the even digit, so a tie (a 5 and then only zeros,
// here as far as the 41st digit) is nudged outwards first.
float sevenDigitFloat(float x) {
    double d = x;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.40e", std::fabs(d));
    const std::string digits = buf;
    // The seven kept digits and the point take positions 0 to 7, so position 8 holds the first
    // digit to be dropped.
    const std::string tail = digits.substr(8, digits.find('e') - 8);  // from the 8th digit on
    if (tail.find_first_not_of('0', 1) == std::string::npos && tail[0] == '5') {
        // Without the nudge 1234568.5 would print as 1.234568e+06, the even neighbour; one double
        // step outwards makes it 1.234569e+06, as half up requires.
        d = std::nextafter(d, d < 0 ? -HUGE_VAL : HUGE_VAL);
    }
    std::snprintf(buf, sizeof buf, "%.6e", d);
    // Reading straight to float avoids the second rounding of a detour through double.
    return std::strtof(buf, nullptr);
}

std::vector<float> edgeValues() {
    std::vector<float> v = {
        0.0f, -0.0f, 1.0f, -1.0f, FLT_MIN, -FLT_MIN, FLT_MAX, -FLT_MAX,
        FLT_TRUE_MIN, -FLT_TRUE_MIN, std::nextafter(FLT_MIN, 0.0f), 2 * FLT_TRUE_MIN,
        9999999.0f, 99999.99609375f, 999999.96875f, 1234567.5f, 1234568.5f, 0.00048828125f,
        16777216.0f, 16777215.0f, 8388607.5f, 0.1f, 0.5f, 1e-7f, 1e-8f, 0.000099999997f,
        std::nextafter(FLT_MAX, 0.0f), 3.4028231e38f, -1.2345678e-12f, 1.2345678e-12f,
    };
    for (int k = -45; k <= 38; ++k) {
        const float p = std::strtof(("1e" + std::to_string(k)).c_str(), nullptr);
        // The layout and exponent change around powers of ten, so both neighbours are taken. At
        // the top 9.999999f * 1e38 overflows to infinity and is left out.
        for (float q : {p, std::nextafter(p, 0.0f), std::nextafter(p, inf), 9.999999f * p}) {
            if (std::isfinite(q)) {
                v.push_back(q);
                v.push_back(-q);
            }
        }
    }
    return v;
}

// The fixed seed repeats the same values in each run, so a failure can be reproduced. Random bit
// patterns spread the values over all exponents, subnormals included, which a uniform range of
// values would hardly reach.
std::vector<float> randomFiniteValues(std::size_t count) {
    std::mt19937 gen(20240611u);
    std::vector<float> v;
    v.reserve(count);
    while (v.size() < count) {
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(gen()));
        if (std::isfinite(f)) {
            v.push_back(f);
        }
    }
    return v;
}

struct TextCase {
    float value;
    const char* text;
};

// A text stays plain while its last digit stands no lower than 10^-7 and at most seven digits come
// before the point. So 1.5e-6 ends at 10^-7 and is plain, 1.5e-7 ends at 10^-8 and takes an
// exponent; 1000000 is plain, 10000000 is not.
TEST(NumberText, WritesShortDecimalTexts) {
    const TextCase cases[] = {
        {1234567.0f, " 1234567"},
        {12345678.0f, " 1.234568E+07"},
        {0.1f, " .1"},
        {0.5f, " .5"},
        {-0.0012345f, "-.0012345"},
        {0.0000001f, " .0000001"},
        {0.00000001f, " 1E-08"},
        {10.0f, " 10"},
        {12.3f, " 12.3"},
        {0.0f, " 0"},
        {-0.0f, " 0"},
        {-1.0f, "-1"},
        {100.0f, " 100"},
        {1000000.0f, " 1000000"},
        {10000000.0f, " 1E+07"},
        {-123.456f, "-123.456"},
        {0.000012345f, " 1.2345E-05"},
        {1.5e-6f, " .0000015"},
        {1.5e-7f, " 1.5E-07"},
        {1.25e-8f, " 1.25E-08"},
        {1e20f, " 1E+20"},
        // carries through all seven digits into a new one
        {99999.99609375f, " 100000"},
        {999999.96875f, " 1000000"},
        {99999.9921875f, " 99999.99"},
        {9999999.0f, " 9999999"},
        {99999992.0f, " 9.999999E+07"},
        // exact ties at the 8th digit round up, whatever the 7th digit
        {1234567.5f, " 1234568"},
        {1234568.5f, " 1234569"},
        {0.00048828125f, " 4.882813E-04"},
        {8388607.5f, " 8388608"},
        {16777216.0f, " 1.677722E+07"},
        {FLT_MAX, " 3.402823E+38"},
        {-FLT_MAX, "-3.402823E+38"},
        {FLT_MIN, " 1.175494E-38"},
        {FLT_TRUE_MIN, " 1.401298E-45"},
        {-FLT_TRUE_MIN, "-1.401298E-45"},
        {inf, " INF"},
        {-inf, "-INF"},
        {std::numeric_limits<float>::quiet_NaN(), " NAN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numberText(c.value), c.text) << "value " << c.value;
    }
    // Sign, seven digits with a point, and exponent make 1 + 8 + 4 = 13, three more than a
    // 10-character field holds; hence the shorter layouts of fieldText.
    EXPECT_EQ(numberText(12345678.0f).size(), 13u);
}

TEST(NumberText, NumberItemAddsOneBlank) {
    EXPECT_EQ(numberItem(3.0f), " 3 ");
    EXPECT_EQ(numberItem(-0.25f), "-.25 ");
}

struct FieldCase {
    const char* text;
    float value;
};

// Reading stops at the first character that cannot belong to the number, so "12,5" gives 12, and
// an exponent letter without digits is ignored, so "1E+" gives 1. A mantissa without digits gives
// a positive 0, even after a minus.
TEST(FieldNumber, ReadsFieldTexts) {
    const FieldCase cases[] = {
        {" .5      ", 0.5f},
        {"-.0012345 ", -0.0012345f},
        {" 1E-08", 0.00000001f},
        {"0         ", 0.0f},
        {"          ", 0.0f},
        {"", 0.0f},
        {" 1.234568E+07", 12345680.0f},
        {" 12345680 ", 12345680.0f},
        {"3402823E32", 3.402823e38f},
        {"-340282E33", -3.40282e38f},
        {" 1.5D+03", 1500.0f},
        {" 2.5d-1", 0.25f},
        {" 1e5", 100000.0f},
        {"+5", 5.0f},
        {"5.", 5.0f},
        {" 100  200", 100.0f},
        {"12,5", 12.0f},
        {"  -3.5abc", -3.5f},
        {"1E", 1.0f},
        {"1E+", 1.0f},
        {"1.5E3.7", 1500.0f},
        {"-", 0.0f},
        {".", 0.0f},
        {"-.E5", 0.0f},
        {"E5", 0.0f},
        {"abc", 0.0f},
        {" 1.401298E-45", FLT_TRUE_MIN},
        {" 3.402823E+38", 3.402823e38f},
        {"1E39", inf},
        {"-1E39", -inf},
        {"1E99999999999999999999", inf},
        {"1E-50", 0.0f},
        {"0.000000000000000000000000000000000000000000000000000001E50", 1e-4f},
        // ties to even in binary, and a decimal just above a tie that a
        // detour through double would round down
        {"16777217", 16777216.0f},
        {"1.0000000596046447753906250000001", 1.00000012f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bits(fieldNumber(c.text)), bits(c.value)) << '"' << c.text << '"';
    }
    EXPECT_TRUE(std::signbit(fieldNumber("-1E-50")));
}

struct ScanCase {
    const char* text;
    double value;
    std::size_t used;
};

// Unlike in fieldNumber, a leading blank means no number, with 0 characters used. The dangling
// exponent of "1E-" is not counted, so used is 1.
TEST(ScanNumber, TellsHowMuchOfTheTextIsTheNumber) {
    const ScanCase cases[] = {
        {"12.5E+3xyz", 12500.0, 7},
        {"-.5", -0.5, 3},
        {"+7", 7.0, 2},
        {"1.5D-2", 0.015, 6},
        {"1E", 1.0, 1},
        {"1E-", 1.0, 1},
        {"3,4", 3.0, 1},
        {"0", 0.0, 1},
        {" 5", 0.0, 0},
        {"", 0.0, 0},
        {"-", 0.0, 0},
        {"+.e5", 0.0, 0},
        {"x1", 0.0, 0},
        {"0.1", 0.1, 3},
        {"1e400", std::numeric_limits<double>::infinity(), 5},
        {"-1e-400", -0.0, 7},
    };
    for (const auto& c : cases) {
        const NumberScan s = scanNumber(c.text);
        EXPECT_EQ(s.used, c.used) << '"' << c.text << '"';
        EXPECT_EQ(s.value, c.value) << '"' << c.text << '"';
    }
}

TEST(NumberText, ReadsBackAsTheNearestFloatOfSevenDigits) {
    std::vector<float> values = edgeValues();
    const std::vector<float> random = randomFiniteValues(300000);
    values.insert(values.end(), random.begin(), random.end());
    for (float x : values) {
        const std::string t = numberText(x);
        const float back = fieldNumber(t);
        // numberText writes -0 as " 0", so both zeros must come back as +0, whereas
        // sevenDigitFloat would keep the sign.
        ASSERT_EQ(bits(back), bits(x == 0.0f ? 0.0f : sevenDigitFloat(x)))
            << "x=" << x << " text \"" << t << '"';
        // a value read back and stored again does not drift
        ASSERT_EQ(bits(fieldNumber(numberText(back))), bits(back)) << "x=" << x;
    }
}

// Every value a number field can hold reads back to itself: millions of
// random bit patterns, each taken as it is written and read once.
TEST(NumberText, EveryWrittenValueReadsBackItself) {
    for (float x : randomFiniteValues(3000000)) {
        // The first round trip turns x into a value that a text can hold; the second must then
        // change nothing.
        const float written = fieldNumber(numberText(x));
        ASSERT_EQ(bits(fieldNumber(numberText(written))), bits(written)) << "x=" << x;
    }
}

struct FormCase {
    float value;
    const char* text;
};

// Walks through the fallbacks of fieldText. With its blank FLT_MAX needs 11 characters and fits
// only without it; -FLT_MAX cannot give up its minus and loses a digit instead. In 3 characters
// 12345678 keeps one digit, and in 4 even "-3E38" is too long, so the exact text is written past
// the width.
TEST(FieldText, PadsShortTextsAndKeepsLongOnesReadable) {
    const struct {
        float value;
        std::size_t width;
        const char* text;
    } cases[] = {
        {1.5f, 10, " 1.5      "},
        {-0.0012345f, 10, "-.0012345 "},
        {0.0f, 10, " 0        "},
        {1234567.0f, 10, " 1234567  "},
        {12345678.0f, 10, " 12345680 "},
        {1.5e20f, 10, " 1.5E+20  "},
        {1.234568e12f, 10, " 1234568E6"},
        {-1.234568e12f, 10, "-1234568E6"},
        {FLT_MAX, 10, "3402823E32"},
        {0.001234568f, 10, ".001234568"},
        {0.01234568f, 10, " .01234568"},
        {FLT_TRUE_MIN, 10, " 1.401E-45"},
        {-FLT_TRUE_MIN, 10, "-1.401E-45"},
        {FLT_TRUE_MIN, 6, " 1E-45"},
        {FLT_MIN, 10, "117549E-43"},
        {FLT_MIN, 13, " 1.175494E-38"},
        {12345678.0f, 13, " 1.234568E+07"},
        // no exact text fits: rounded to the digits that do
        {-FLT_MAX, 10, "-340282E33"},
        {-0.001234568f, 10, "-.00123457"},
        {1.234568e-12f, 10, "123457E-17"},
        {12345678.0f, 3, "1E7"},
        // a field too narrow for even one digit keeps the value whole
        {-FLT_MAX, 4, "-3402823E32"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fieldText(c.value, c.width), c.text) << c.value << " in " << c.width;
    }
}

TEST(FieldText, TenCharacterFieldReadsBackLikeNumberText) {
    std::vector<float> values = edgeValues();
    const std::vector<float> random = randomFiniteValues(200000);
    values.insert(values.end(), random.begin(), random.end());
    for (float x : values) {
        const float want = fieldNumber(numberText(x));
        const std::string t = fieldText(x, 10);
        ASSERT_EQ(t.size(), 10u) << "x=" << x << " \"" << t << '"';
        ASSERT_NE(t[0], '0') << "taken for the not-given marker: x=" << x;
        const float got = fieldNumber(t);
        const float a = std::fabs(want);
        // Exact wherever some text of the value fits; only values with
        // seven digits far from 1 are rounded, to no fewer than five digits.
        const bool mustBeExact = a == 0.0f || (a >= 0.01f && a < 1e16f) || (x > 0 && a >= 0.001f);
        // The bounds follow from ten characters: "-.01234568" just fits from 0.01 up, and
        // "-1234568E9" fits below 1e16, where E10 would need an eleventh. A positive value can
        // drop its blank, so ".001234568" and "3402823E32" fit too.
        if (mustBeExact) {
            ASSERT_EQ(bits(got), bits(want)) << "x=" << x << " \"" << t << '"';
        } else {
            ASSERT_TRUE(std::isfinite(got)) << "x=" << x << " \"" << t << '"';
            ASSERT_EQ(std::signbit(got), std::signbit(want)) << "x=" << x;
            // Rounding to five digits is off by at most half a unit of the fifth, which against a
            // leading digit of 1 is 0.5 / 10000 = 5e-5.
            ASSERT_LE(std::fabs(static_cast<double>(got) - want), 5e-5 * a) << "x=" << x << " \"" << t << '"';
        }
    }
}

// The form is 8 + 1 + 1 = 10 characters wide. A minus takes one of the eight places, so -1234567
// fits and -12345678 gets the "%". The float nearest to 99999999 is 100000000, nine digits, so it
// gets one as well.
TEST(OutputForms, OneDecimal) {
    const FormCase cases[] = {
        {123.46f, "     123.5"},
        {-2.26f, "      -2.3"},
        {0.5f, "       0.5"},
        {0.0f, "       0.0"},
        {-0.0f, "       0.0"},
        {-0.04f, "       0.0"},  // a rounded zero has no sign
        {-0.5f, "      -0.5"},
        {0.05f, "       0.1"},  // 0.05f lies just above 0.05
        {0.25f, "       0.3"},  // exact halves go away from zero
        {-0.25f, "      -0.3"},
        {99999999.0f, "%100000000.0"},
        {12345678.0f, "12345678.0"},
        {-1234567.0f, "-1234567.0"},
        {-12345678.0f, "%-12345678.0"},
        {123456792.0f, "%123456792.0"},
        {1e10f, "%10000000000.0"},
        {inf, "%INF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formOneDecimal(c.value), c.text) << c.value;
    }
}

TEST(OutputForms, TwoDecimals) {
    const FormCase cases[] = {
        {123.456f, "     123.46"},
        {-2.255f, "      -2.26"},  // -2.255f lies just beyond -2.255
        {0.125f, "       0.13"},
        {-0.005f, "       0.00"},  // -0.005f lies just short of -0.005
        {-0.0050001f, "      -0.01"},
        {-0.004f, "       0.00"},
        {1.0f, "       1.00"},
        {99999999.0f, "%100000000.00"},
        {-9999999.0f, "-9999999.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formTwoDecimals(c.value), c.text) << c.value;
    }
}

// Halves go away from zero, so 2.5 gives 3 and not the even 2. The width is judged after rounding:
// 999.5 becomes 1000, four places, and overflows, while 999.4 still fits.
TEST(OutputForms, ThreeDigits) {
    const FormCase cases[] = {
        {100.0f, "100"},
        {5.0f, "  5"},
        {0.0f, "  0"},
        {-0.4f, "  0"},
        {0.4f, "  0"},
        {0.5f, "  1"},
        {-0.5f, " -1"},
        {2.5f, "  3"},
        {-2.5f, " -3"},
        {-99.0f, "-99"},
        {-100.0f, "%-100"},
        {999.4f, "999"},
        {999.5f, "%1000"},
        {12345.0f, "%12345"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formThreeDigits(c.value), c.text) << c.value;
    }
}

// The sign is counted before the optional zero: with one place -0.5 spends it on the minus, with
// two it has room for both. -1.5 needs two places for the minus and the 1, so a single place gives
// the "%".
TEST(OutputForms, ZeroBeforeThePointOnlyWhenAPlaceIsFree) {
    EXPECT_EQ(formatOutput(0.5f, 1, 2), "0.50");
    EXPECT_EQ(formatOutput(-0.5f, 1, 2), "-.50");
    EXPECT_EQ(formatOutput(-0.5f, 2, 2), "-0.50");
    EXPECT_EQ(formatOutput(-1.5f, 1, 1), "%-1.5");
}

}  // namespace
}  // namespace tevrak
