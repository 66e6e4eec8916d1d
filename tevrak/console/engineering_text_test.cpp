#include "tevrak/console/engineering_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "tevrak/console/number_text.h"

namespace tevrak {
namespace {

struct EngCase {
    float value;
    const char* text;
};

TEST(EngineeringText, FourDigits) {
    const EngCase cases[] = {
        {0.0f, " 0.000E+00"},
        {-0.0f, " 0.000E+00"},
        {1.0f, " 1.000E+00"},
        {-1.0f, "-1.000E+00"},
        {3.14159f, " 3.142E+00"},
        {12.345f, " 12.35E+00"},
        {123.456f, " 123.5E+00"},
        {1234.5f, " 1.235E+03"},
        {999.96f, " 1.000E+03"},
        {0.9999f, " 999.9E-03"},
        {0.99996f, " 1.000E+00"},
        {0.5f, " 500.0E-03"},
        {0.1f, " 100.0E-03"},
        {0.012345f, " 12.35E-03"},
        {-0.056789f, "-56.79E-03"},
        {0.0001234f, " 123.4E-06"},
        {-0.0004f, "-400.0E-06"},
        {1E-10f, " 100.0E-12"},
        {1E-30f, " 1.000E-30"},
        {6.02E+23f, " 602.0E+21"},
        {1000.0f, " 1.000E+03"},
        {-999.96f, "-1.000E+03"},
        {0.00099996f, " 1.000E-03"},
        {FLT_MAX, " 340.3E+36"},
        {-FLT_MAX, "-340.3E+36"},
        {FLT_MIN, " 11.75E-39"},
        {FLT_TRUE_MIN, " 1.401E-45"},
        {1.23456e-40f, " 123.5E-42"},
        {-6.1064986e-11f, "-61.07E-12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engineeringText(c.value, 4), c.text) << "value " << c.value;
    }
}

TEST(EngineeringText, PowersOfTenGetTheirOwnExponent) {
    // ln(v)/ln(10) may fall just short of a whole number here. Below -40
    // the nearest float is too coarse to stand for the power of ten.
    const char* mantissas[] = {" 1.000E", " 10.00E", " 100.0E"};
    for (int k = -40; k <= 38; ++k) {
        const float p = std::strtof(("1e" + std::to_string(k)).c_str(), nullptr);
        const int e3 = 3 * static_cast<int>(std::floor(k / 3.0));
        char exponent[8];
        std::snprintf(exponent, sizeof exponent, "%+03d", e3);
        const std::string want = mantissas[k - e3] + std::string(exponent);
        EXPECT_EQ(engineeringText(p, 4), want) << "1e" << k;
        EXPECT_EQ(engineeringText(-p, 4), "-" + want.substr(1)) << "-1e" << k;
    }
}

TEST(EngineeringText, OtherDigitCounts) {
    EXPECT_EQ(engineeringText(3.14159f, 5), " 3.1416E+00");
    EXPECT_EQ(engineeringText(0.0001234f, 3), " 123.E-06");
    EXPECT_EQ(engineeringText(0.0f, 3), " 0.00E+00");
    EXPECT_EQ(engineeringText(12.345f, 7), " 12.34500E+00");
    EXPECT_EQ(engineeringText(2.0f, 1), " 2.E+00");
    EXPECT_EQ(engineeringText(50.0f, 1), " 50.E+00");  // longer than 3
    EXPECT_EQ(engineeringText(2.0f, 0), engineeringText(2.0f, 1));
    EXPECT_EQ(engineeringText(std::numeric_limits<float>::infinity(), 4), " INF");
}

// Every value gives ten characters with a mantissa from 1 to below 1000 and
// an exponent that is a multiple of 3, and reads back as the value rounded
// to four digits. The roundings to seven digits before (and the single
// precision of the scaled value) may move it by a little more than half a
// unit of the fourth digit: -6.1064986e-11 becomes -61.07E-12.
TEST(EngineeringText, RandomValuesKeepTheirWidthAndValue) {
    std::mt19937 gen(77u);
    for (int i = 0; i < 100000; ++i) {
        const float x = std::bit_cast<float>(static_cast<std::uint32_t>(gen()));
        if (!std::isfinite(x) || x == 0.0f) {
            continue;
        }
        const std::string t = engineeringText(x, 4);
        ASSERT_EQ(t.size(), 10u) << x << " \"" << t << '"';
        ASSERT_EQ(t[0], x < 0 ? '-' : ' ') << x;
        ASSERT_EQ(t[6], 'E') << x << " \"" << t << '"';
        const double mantissa = std::fabs(std::strtod(t.substr(0, 6).c_str(), nullptr));
        ASSERT_GE(mantissa, 1.0) << x << " \"" << t << '"';
        ASSERT_LT(mantissa, 1000.0) << x << " \"" << t << '"';
        const int exponent = std::atoi(t.substr(7).c_str());
        ASSERT_EQ(exponent % 3, 0) << x << " \"" << t << '"';
        const double read = static_cast<double>(mantissa) * std::pow(10.0, exponent);
        const double a = std::fabs(static_cast<double>(x));
        const double unit = std::pow(10.0, std::floor(std::log10(a)) - 3);
        ASSERT_LE(std::fabs(read - a), 0.502 * unit) << x << " \"" << t << '"';
    }
}

}  // namespace
}  // namespace tevrak
