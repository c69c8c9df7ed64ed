#include "common/error.h"
#include "table/literals.h"
#include "test_support/expect_throw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

using namespace kel;

TEST(IntLiteral, Grammar) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"plain", "12", 12},
        {"leading_spaces", "   12", 12},
        {"trailing_space_is_not_allowed", "12 ", std::nullopt},
        {"plus", "+7", 7},
        {"minus", "-7", -7},
        {"leading_zeros", "007", 7},
        {"int_max", "2147483647", 2147483647},
        {"int_max_plus_one", "2147483648", std::nullopt},
        {"int_min", "-2147483648", INT32_MIN},
        {"int_min_minus_one", "-2147483649", std::nullopt},
        {"dollar_hex", "$1F", 31},
        {"x_hex", "x1f", 31},
        {"X_hex", "X1F", 31},
        {"0x_hex", "0x1F", 31},
        {"0X_hex", "0X1f", 31},
        {"hex_all_ones", "$FFFFFFFF", -1},
        {"hex_sign_bit", "$80000000", INT32_MIN},
        {"hex_leading_zeros", "$000000001", 1},
        {"hex_too_big", "$100000000", std::nullopt},
        {"signed_hex", "-$1F", std::nullopt},
        {"plus_hex", "+$1F", std::nullopt},
        {"hex_without_digits", "$", std::nullopt},
        {"0x_without_digits", "0x", std::nullopt},
        {"junk_after", "12abc", std::nullopt},
        {"empty", "", std::nullopt},
        {"sign_only", "-", std::nullopt},
        {"decimal_comma", "1,5", std::nullopt},
        {"real", "1.0", std::nullopt},
        {"hex_junk", "$1G", std::nullopt},
        {"eight_digits", "12345678", 12345678},
        {"nine_digits", "123456789", 123456789},
        {"plus_int_max", "+2147483647", 2147483647},
        {"int_max_leading_zeros", "0000000002147483647", 2147483647},
        {"int_max_plus_one_leading_zeros", "000000002147483648", std::nullopt},
        {"int_min_leading_zeros", "-000000002147483648", INT32_MIN},
        {"int_min_minus_one_leading_zeros", "-00000000002147483649", std::nullopt},
        {"many_leading_zeros", "000000000000000000000000000001", 1},
        {"zeros_only", "0000000000", 0},
        {"minus_zero", "-0", 0},
        {"eleven_digits", "10000000000", std::nullopt},
        {"ten_digits_over_32_bits", "4294967297", std::nullopt},
        {"two_to_the_64", "18446744073709551616", std::nullopt},
        {"two_to_the_64_plus_one", "18446744073709551617", std::nullopt},
        {"junk_after_eight_digits", "12345678x", std::nullopt},
        {"space_inside", "1234 5678", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseIntLiteral(c.text), c.value);
    }
}

// Digits are read in blocks of eight bytes: a byte that is no digit ends a run wherever it
// stands in a block, and in texts that end inside one.
TEST(Literals, NonDigitAtEachPlace) {
    const std::string digits = "98765432109876543210";
    for (const char bad : {'/', ':', ' ', '\0', '\x80', '\xb9', '\xc0', '\xff', '.'}) {
        for (std::size_t length = 1; length <= digits.size(); ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                if (bad == ' ' && at == 0)
                    continue; // leading spaces are allowed
                std::string text = digits.substr(0, length);
                text[at] = bad;
                SCOPED_TRACE(::testing::Message()
                             << "byte " << int(bad) << " at " << at << " of " << length);
                EXPECT_EQ(ParseIntLiteral(text), std::nullopt);
                if (bad != '.') {
                    EXPECT_EQ(ParseRealLiteral(text), std::nullopt);
                }
            }
        }
    }
}

TEST(RealLiteral, Grammar) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<double> value;
    } cases[] = {
        {"integer", "12", 12.0},
        {"leading_spaces", "  12", 12.0},
        {"fraction", "2.5", 2.5},
        {"exponent", "2.5e1", 25.0},
        {"capital_exponent_signed", "25E-1", 2.5},
        {"exponent_plus", "1e+2", 100.0},
        {"trailing_point", "5.", 5.0},
        {"leading_point", ".5", 0.5},
        {"signs", "-0.25", -0.25},
        {"plus", "+3", 3.0},
        {"point_only", ".", 0.0},
        {"decimal_comma", "1,5", std::nullopt},
        {"hex_is_not_real", "$1F", std::nullopt},
        {"0x_is_not_real", "0x1F", std::nullopt},
        {"junk_after", "12abc", std::nullopt},
        {"exponent_without_digits", "1e", std::nullopt},
        {"double_point", "1.2.3", std::nullopt},
        {"inf_word", "inf", std::nullopt},
        {"nan_word", "nan", std::nullopt},
        {"underflow_is_zero", "1e-400", 0.0},
        {"max_double", "1.7976931348623157e308", std::numeric_limits<double>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseRealLiteral(c.text), c.value);
    }
}

TEST(RealLiteral, ConvertsInExtendedThenRoundsToDouble) {
    // 1 + 2^-53 + 2^-78: correctly rounded to double it is 1 + 2^-52, but rounded to the 64-bit
    // significand first it becomes the halfway 1 + 2^-53, which then rounds to even: 1.
    EXPECT_EQ(ParseRealLiteral("1.0000000000000001110223057712381"), 1.0);
}

// Short decimals take a quicker way than the full conversion; they must land on the same double.
TEST(RealLiteral, ShortDecimalsConvertAsTheFullConversion) {
    const auto full = [](const std::string& text) {
        return static_cast<double>(std::strtold(text.c_str(), nullptr));
    };
    std::vector<std::string> texts = {
        "9999999999999999999",
        "99999999999999999999",
        "0.0000000000000000000001234",
        "1234567890123456789e-27",
        "1234567890123456789e27",
        "1e-28",
        "1e28",
        "-0",
        "-0.0e5",
        // Beyond 10^27 powers of ten are no longer exact: a quick way would round twice here.
        "8237995427534441254e-28",
        "833367685450382091e-30",
        "2193017118784039383e29",
        "000123.4500",
        "3.14159265358979324",
        "0.1",
        "1.7976931348623157e308",
        "4.9e-324",
        "123456789012345678.9",
    };
    // Every length of a run of digits around the blocks of eight, with the point at each place.
    const std::string digits = "98765432109876543210";
    for (std::size_t length = 1; length <= digits.size(); ++length) {
        for (std::size_t point = 0; point <= length; ++point) {
            const std::string text =
                digits.substr(0, point) + "." + digits.substr(point, length - point);
            texts.push_back(text);
            texts.push_back("-" + text);
        }
        texts.push_back(digits.substr(0, length));
    }
    // Around 2^53, where a short fraction leaves the division in double; and longer fractions
    // that one division in double would round the other way.
    for (const char* text :
         {"9007199254740991.9", "9007199254740992.5", "9007199254740993.25", "9007199254740993.125",
          "9007199254740993.1255", "900719925474099.3125", "18014398509481985.5", "31523724.258684",
          "47250564.4184657"})
        texts.push_back(text);
    std::mt19937_64 rng(5);
    for (int i = 0; i < 20000; ++i) {
        // Up to nineteen digits, up to four of them after the point.
        const std::string text = std::to_string(rng() % 10000000000000000000u);
        const std::size_t point = text.size() - std::min<std::size_t>(rng() % 5, text.size());
        texts.push_back(text.substr(0, point) + "." + text.substr(point));
    }
    for (int i = 0; i < 5000; ++i) {
        std::string text = std::to_string(rng() % 10000000000) + "." +
                           std::to_string(rng() % 100000000) + "e" +
                           std::to_string(int(rng() % 60) - 30);
        texts.push_back((rng() & 1) ? "-" + text : text);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::optional<double> value = ParseRealLiteral(text);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(full(text)));
    }
}

TEST(RealLiteral, OverflowIsAnError) {
    // Just below the halfway point between the largest double and 2^1024, the extended value is
    // that point, which rounds to infinity: an overflow, as every reading in two steps gives.
    const std::string belowHalfway = "1.7976931348623158079e308";
    const std::string belowHalfwayRun = "17976931348623158079" + std::string(289, '0');
    for (const std::string& text : std::vector<std::string>{
             "1e400", "-1e400", "1e99999", std::string(400, '9') + "x",
             std::string(400, '9') + ",5", belowHalfway, belowHalfwayRun + "x"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW_MSG(ParseRealLiteral(text), Error, "Floating point overflow");
    }
}

TEST(RealLiteral, IgnoresTheUsersDecimalComma) {
    if (!std::setlocale(LC_ALL, "ru_RU.UTF-8") && !std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(ParseRealLiteral("1.5"), 1.5);
    EXPECT_EQ(ParseRealLiteral("1,5"), std::nullopt);
    std::setlocale(LC_ALL, "C");
}
