#include "calc/float_to_fixed.h"

#include <gtest/gtest.h>

#include <clocale>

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
