#include "calc/float_to_fixed.h"

#include "test_support/fixed_text_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <random>
#include <vector>

using namespace kel;

TEST(FloatToFixed, RoundsTheDecimalFormHalfAwayFromZero) {
    struct Case {
        const char* name;
        double x;
        int digits;
        std::string text;
    } cases[] = {
        {"rounds_up", 12.3456, 3, "12.346"},
        {"zero", 0.0, 3, "0.000"},
        {"binary_exact_half", 0.0625, 3, "0.063"},
        {"decimal_half_below_in_binary", 0.0045, 3, "0.005"},
        {"decimal_half_above_ten_cents", 0.1245, 3, "0.125"},
        {"negative_half", -0.0625, 3, "-0.063"},
        {"carry_into_integer", 9.9996, 3, "10.000"},
        {"large_uses_18_digits", 123456789.0125, 3, "123456789.013"},
        {"negative_rounding_to_zero", -0.0001, 3, "0.000"},
        {"negative_zero", -0.0, 3, "0.000"},
        {"no_decimals", 2.5, 0, "3"},
        {"pads_decimals", 6, 3, "6.000"},
        {"big_integer", 1e20, 3, "100000000000000000000.000"},
        {"leading_zero_decimals", 0.007, 3, "0.007"},
        {"negative_small", -0.0021, 3, "-0.002"},
        {"decimal_half_two_digits", 2.345, 2, "2.35"},
        {"just_below_1e13", 9999999999999.123, 3, "9999999999999.123"},
        {"four_digits", 1.00005, 4, "1.0001"},
        // 2e13 is a multiple of 1/256: its own third decimal is 5, the form's 18 digits end
        // in .1055, and that rounds up.
        {"form_rounds_across_half", 20000000000000.10546875, 3, "20000000000000.106"},
        {"halfway_near_5e13", 54305870951441.0625, 3, "54305870951441.063"},
        {"near_half_near_5e13", 54305870951441.0234375, 3, "54305870951441.023"},
        {"just_below_1e14", 99999999999999.984375, 3, "99999999999999.984"},
        {"at_1e14", 1e14, 3, "100000000000000.000"},
        {"above_1e14_form_has_three_decimals", 100000000000000.0625, 3, "100000000000000.062"},
        // Long numbers are written eight digits at a time: runs of zeros inside them stay.
        {"nine_digits_with_zeros", 100000.001, 3, "100000.001"},
        {"zeros_across_the_digit_groups", 10000000000000.0078125, 3, "10000000000000.008"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        FloatToFixed(c.x, c.digits, text);
        EXPECT_EQ(text, c.text);
    }
}

TEST(FloatToFixed, IgnoresTheUsersDecimalComma) {
    if (!std::setlocale(LC_ALL, "ru_RU.UTF-8") && !std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    std::string text;
    FloatToFixed(1.5, 3, text);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(text, "1.500");
}

// Values across the decades, both signs, and values a few units in the last place from the
// halfway points of the last decimal asked for, and from where the decimal form's own rounding
// can reach them, against the form as its definition reads.
TEST(FloatToFixed, MatchesTheDecimalFormRoundedHalfAway) {
    std::mt19937_64 random(20261221);
    const auto mismatches = [](double x, int digits) {
        std::string text;
        FloatToFixed(x, digits, text);
        const std::string expected = FixedTextReference(x, digits);
        if (text == expected)
            return 0;
        ADD_FAILURE() << "x = " << std::hexfloat << x << std::defaultfloat << " digits " << digits
                      << ": " << text << ", expected " << expected;
        return 1;
    };
    int failures = 0;
    for (const int digits : {0, 1, 2, 3, 4, 5, 6, 9}) {
        const long double scale = std::pow(10.0L, digits);
        for (int decade = -4; decade <= 14 && failures < 20; ++decade) {
            const double low = std::pow(10.0, decade);
            std::uniform_real_distribution<double> inDecade(low, 10 * low);
            // The form's last unit after scaling: its distance to a halfway point is where the
            // form can round otherwise than the value.
            const int formDecimals = 17 - std::max(decade, 0);
            const long double unit = std::pow(10.0L, -(formDecimals - digits));
            for (int i = 0; i < 300; ++i) {
                const double x = inDecade(random);
                failures += mismatches(i % 2 ? -x : x, digits);
                const long double n = std::floor(x * scale);
                for (const long double offset :
                     {0.5L, 0.5L - unit / 2, 0.5L + unit / 2, 0.5L - unit, 0.5L - 2 * unit}) {
                    const double near = static_cast<double>((n + offset) / scale);
                    double below = near, above = near;
                    for (int ulps = 0; ulps < 4; ++ulps) {
                        failures += mismatches(below, digits) + mismatches(above, digits);
                        below = std::nextafter(below, 0.0);
                        above = std::nextafter(above, 1e300);
                    }
                }
            }
        }
        // Either side of each power of ten, where the form gains a digit before the point.
        for (int decade = 1; decade <= 17; ++decade) {
            const double power = std::pow(10.0, decade);
            for (const double x : {std::nextafter(power, 0.0), power, std::nextafter(power, 1e300)})
                failures += mismatches(x, digits);
        }
    }
}
