#include "table/literals.h"

#include "common/str.h"
#include "table/extended.h"

#include <array>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <string>

namespace kel {

namespace {

// The digits of the largest double's integer part (1.797...e308): a shorter run of digits always
// lies within the range of a double.
constexpr std::size_t kMaxDoubleDigits = 309;
// The limits of the conversion without strtold: 19 significant digits stay below 10^19 < 2^64,
// and the powers of ten up to 10^27 are exact in extended precision (5^27 < 2^64).
constexpr int kMaxExactDigits = 19;
constexpr int kMaxExactPowerOfTen = 27;
// Reading an exponent stops above this, long before it could overflow; such a literal goes to
// strtold (only a fraction of more than 970 digits could bring its power of ten back in reach).
constexpr long long kMaxQuickExponent = 1000;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Steps over a "+" or "-" at s[i]; true for "-".
bool TakeSign(std::string_view s, std::size_t& i) {
    if (i >= s.size() || (s[i] != '+' && s[i] != '-'))
        return false;
    return s[i++] == '-';
}

// strtold bound to the "C" locale, so that the user's decimal comma never applies.
Extended CStrToLd(const std::string& s) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtold_l(s.c_str(), nullptr, c);
}

std::size_t DigitRun(std::string_view s, std::size_t from) {
    while (from < s.size() && IsDigit(s[from]))
        ++from;
    return from;
}

// 10^0 .. 10^kMaxExactPowerOfTen, all exact in extended precision.
constexpr auto kPowersOfTen = [] {
    std::array<Extended, kMaxExactPowerOfTen + 1> powers{};
    Extended power = 1;
    for (Extended& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

// A checked real literal of at most kMaxExactDigits significant digits and a power of ten within
// 10^±kMaxExactPowerOfTen, converted without strtold: the digits as an integer and the power of
// ten are both exact in extended precision, so one multiplication or division rounds the exact
// value once, to the same result. Most cells of a table look like that, and strtold is slow.
std::optional<Extended> ShortDecimal(std::string_view s) {
    std::size_t i = 0;
    const bool negative = TakeSign(s, i);
    std::uint64_t digits = 0;
    int count = 0;
    long long scale = 0;
    bool fraction = false;
    for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
        if (s[i] == '.') {
            fraction = true;
            continue;
        }
        if (count > 0 || s[i] != '0')
            ++count;
        if (count > kMaxExactDigits)
            return std::nullopt;
        digits = digits * 10 + std::uint64_t(s[i] - '0');
        scale -= fraction ? 1 : 0;
    }
    if (i < s.size()) {
        ++i;
        const bool negativeExponent = TakeSign(s, i);
        long long exponent = 0;
        for (; i < s.size(); ++i) {
            exponent = exponent * 10 + (s[i] - '0');
            if (exponent > kMaxQuickExponent)
                return std::nullopt;
        }
        scale += negativeExponent ? -exponent : exponent;
    }
    if (scale < -kMaxExactPowerOfTen || scale > kMaxExactPowerOfTen)
        return std::nullopt;
    const Extended power = kPowersOfTen[std::size_t(scale < 0 ? -scale : scale)];
    const Extended magnitude = scale < 0 ? static_cast<Extended>(digits) / power : digits * power;
    return negative ? -magnitude : magnitude;
}

// The shape of nearly every cell, [+|-]digits[.digits] with at least one digit, at most
// kMaxExactDigits significant ones and nothing else, read in one pass to the value ShortDecimal
// gives it (the same arithmetic). None for any other text, which the full reading takes.
std::optional<double> PlainDecimal(std::string_view s) {
    constexpr std::size_t kMaxPlainLength = 40;
    if (s.size() > kMaxPlainLength)
        return std::nullopt;
    std::size_t i = 0;
    const bool negative = TakeSign(s, i);
    std::uint64_t digits = 0;
    int count = 0;
    int fractionDigits = 0;
    bool point = false;
    bool anyDigit = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (IsDigit(c)) {
            anyDigit = true;
            if (count > 0 || c != '0')
                ++count;
            digits = digits * 10 + std::uint64_t(c - '0');
            fractionDigits += point ? 1 : 0;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!anyDigit || count > kMaxExactDigits || fractionDigits > kMaxExactPowerOfTen)
        return std::nullopt;
    const Extended magnitude =
        static_cast<Extended>(digits) / kPowersOfTen[std::size_t(fractionDigits)];
    return ToDouble(negative ? -magnitude : magnitude);
}

} // namespace

std::optional<std::int32_t> ParseIntLiteral(std::string_view text) {
    std::string_view s = TrimmedLeftSp(text);
    std::size_t hexStart = std::string_view::npos;
    if (s.starts_with("0x") || s.starts_with("0X"))
        hexStart = 2;
    else if (!s.empty() && (s[0] == '$' || s[0] == 'x' || s[0] == 'X'))
        hexStart = 1;
    if (hexStart != std::string_view::npos) {
        s.remove_prefix(hexStart);
        if (s.empty())
            return std::nullopt;
        std::uint64_t value = 0;
        for (char c : s) {
            const int digit = HexValue(c);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + std::uint64_t(digit);
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
    std::size_t signEnd = 0;
    const bool negative = TakeSign(s, signEnd);
    s.remove_prefix(signEnd);
    if (s.empty())
        return std::nullopt;
    std::int64_t value = 0;
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    for (char c : s) {
        if (!IsDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::optional<double> ParseRealLiteral(std::string_view text) {
    const std::string_view s = TrimmedLeftSp(text);
    if (const auto plain = PlainDecimal(s))
        return plain;
    std::size_t i = 0;
    TakeSign(s, i);
    const std::size_t intEnd = DigitRun(s, i);
    // The leading digits are converted before anything after them is looked at. Fewer than
    // kMaxDoubleDigits of them stay below 10^308 and cannot overflow, so only longer runs cost
    // a conversion of their own.
    if (intEnd - i >= kMaxDoubleDigits)
        ToDouble(CStrToLd(std::string(s.substr(i, intEnd - i))));
    std::size_t end = intEnd;
    bool anyDigit = intEnd > i;
    if (end < s.size() && s[end] == '.') {
        end = DigitRun(s, end + 1);
        anyDigit = anyDigit || end > intEnd + 1;
    }
    if (end < s.size() && (s[end] == 'E' || s[end] == 'e')) {
        std::size_t exp = end + 1;
        TakeSign(s, exp);
        end = DigitRun(s, exp);
        if (end == exp)
            return std::nullopt; // the exponent needs a digit
    }
    if (end != s.size())
        return std::nullopt;
    // A mantissa without any digit ("." or "-.e5") is a literal worth 0.
    if (!anyDigit)
        return 0.0;
    if (const auto value = ShortDecimal(s))
        return ToDouble(*value);
    return ToDouble(CStrToLd(std::string(s)));
}

} // namespace kel
