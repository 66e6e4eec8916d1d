#include "susdata/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "brolix/sus_file.h"
#include "tevrak/console/number_text.h"

namespace susdata {
namespace {

// What a field holds, as the programs write it, and the CSV number it
// becomes: the shortest text that reads back to the field's float.
TEST(SusdataNumbers, FieldTextsBecomeShortestDecimals) {
    struct Case {
        const char* field;
        const char* csv;
    } cases[] = {
        // engineering texts of tivan's small results
        {" 500.0E-03", "0.5"},
        {" 999.9E-03", "0.9999"},
        {" 1.000E+03", "1000"},
        {" 100.0E-12", "1e-10"},
        {" 602.0E+21", "6.02e+23"},
        {" 0.000E+00", "0"},
        // tenths and short decimal texts
        {" 53.3     ", "53.3"},
        {" 123.4", "123.4"},
        {" .5        ", "0.5"},
        {" 125.0253  ", "125.0253"},
        {" 1234567   ", "1234567"},
        {" .0000001  ", "1e-7"},
        {" 1E-08     ", "1e-8"},
        // long numbers, shortened to fit their field
        {" 12345680 ", "12345680"},
        {" 1.234568E+07", "12345680"},
        {" 3402823E32", "3.402823e+38"},
        {"3402823E32", "3.402823e+38"},
        // negatives
        {"-400.0E-06", "-0.0004"},
        {"-12.50E+00", "-12.5"},
        {"-.0012345 ", "-0.0012345"},
        {"-1        ", "-1"},
    };
    for (const Case& c : cases) {
        const std::optional<float> v = readNumberField(c.field);
        ASSERT_TRUE(v.has_value()) << c.field;
        EXPECT_EQ(decimalText(*v), c.csv) << c.field;
    }
}

TEST(SusdataNumbers, FieldsThatHoldNoNumber) {
    for (const char* field : {"", "          ", "abc       ", " 12x      ", " 1 2      ", " 1E99     ", " .        ",
                              "--1       ", " INF      ", " 5E       x"})
        EXPECT_FALSE(readNumberField(field).has_value()) << '"' << field << '"';
}

// The quick reading of plain digits gives what the programs' own reader
// gives, on the texts brolix writes and on odd ones near float boundaries.
TEST(SusdataNumbers, QuickReadingAgreesWithTheProgramsReader) {
    std::vector<std::string> fields{" 16777217 ", " 0.1      ", "-0.0      ", " 00012.50 ", " 1.",        " -.5",
                                    "-5.       ", " 3.4028236E38", " 9999999999", " .000000001", " 1.0000001"};
    for (std::uint32_t bits = 0x3F800000u - 500000; bits < 0x3F800000u + 500000; bits += 997) {
        float x;
        std::memcpy(&x, &bits, sizeof x);
        fields.push_back(brolix::numberField(x));
        fields.push_back(brolix::numberField(-x * 1000));
    }
    // Texts of up to ten characters, the point anywhere.
    std::uint64_t seed = 1;
    for (int n = 0; n < 200000; ++n) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const int length = 1 + static_cast<int>((seed >> 33) % 10);
        std::string t = (seed >> 20) % 4 == 0 ? "-" : " ";
        for (int k = 0; k < length; ++k) t += static_cast<char>('0' + (seed >> (k * 3 + 2)) % 10);
        const std::size_t point = static_cast<std::size_t>((seed >> 45) % static_cast<std::uint64_t>(length + 1));
        if (point < static_cast<std::size_t>(length)) t.insert(1 + point, ".");
        fields.push_back(t);
    }
    for (const std::string& f : fields) {
        const std::optional<float> v = readNumberField(f);
        if (!v) continue;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(*v), std::bit_cast<std::uint32_t>(tevrak::fieldNumber(f))) << '"' << f << '"';
    }
}

// A change of unit moves the point and adds no binary rounding.
TEST(SusdataNumbers, ShiftedUnits) {
    struct Case {
        float value;
        int shift;
        const char* text;
    } cases[] = {
        {53.3f, -6, "0.0000533"}, {0.5f, -6, "5e-7"}, {125.0253f, -9, "1.250253e-7"},
        {1.0f, -6, "0.000001"},   {-400.0f, -6, "-0.0004"}, {12345680.0f, -9, "0.01234568"},
    };
    for (const Case& c : cases) EXPECT_EQ(decimalText(c.value, c.shift), c.text) << c.value;
    EXPECT_EQ(decimalText(573.0), "573");
    EXPECT_EQ(decimalText(20 / 1000.0), "0.02");
}

// The formatter takes any value, however it was computed: every finite one
// reads back to itself, and nothing else is taken for a number.
TEST(SusdataNumbers, EveryValueHasAText) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double doubles[] = {inf, -inf, std::nan(""), -std::nan(""), DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN,
                              -DBL_TRUE_MIN, 1e300, 4e38, 3.4641016151377546e38, 1e-320};
    for (double x : doubles) {
        const std::string t = decimalText(x);
        if (std::isfinite(x))
            EXPECT_EQ(std::strtod(t.c_str(), nullptr), x) << t;
        else
            EXPECT_EQ(t, std::isnan(x) ? "nan" : x < 0 ? "-inf" : "inf");
    }
    const float floats[] = {static_cast<float>(inf), static_cast<float>(-inf), std::nanf(""), FLT_MAX, -FLT_MAX,
                            FLT_MIN, FLT_TRUE_MIN, -FLT_TRUE_MIN, 3e38f};
    for (float x : floats)
        for (int shift : {0, -3, -6, -9}) {
            const std::string t = decimalText(x, shift);
            if (!std::isfinite(x)) {
                EXPECT_EQ(t, std::isnan(x) ? "nan" : x < 0 ? "-inf" : "inf");
                continue;
            }
            // The point moved back gives the float again.
            EXPECT_EQ(static_cast<float>(std::strtod(t.c_str(), nullptr) * std::pow(10.0, -shift)), x) << t;
            std::string appended = "x";
            appendDecimalText(appended, x);
            EXPECT_EQ(appended, "x" + decimalText(x));
        }
}

// What the outputs may write of a computed value: what a float holds.
TEST(SusdataNumbers, ComputedValuesBeyondAFloatAreNotWritten) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (double x : {inf, -inf, std::nan(""), 4e38, -4e38, 3.4641016151377546e38, DBL_MAX})
        EXPECT_FALSE(finiteFloat(x).has_value()) << x;
    for (double x : {0.0, 1.0, 3.4028234663852886e38, -3.4028234663852886e38, 1e-50, 1e-40})
        EXPECT_EQ(finiteFloat(x), static_cast<float>(x)) << x;
}

}  // namespace
}  // namespace susdata
