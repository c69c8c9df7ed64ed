#include "table/literals.h"

#include "common/error.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace kel {

namespace {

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

std::string_view SkipSpaces(std::string_view s) {
    s.remove_prefix(std::min(s.find_first_not_of(' '), s.size()));
    return s;
}

// strtold bound to the "C" locale, so that the user's decimal comma never applies.
long double CStrToLd(const std::string& s) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtold_l(s.c_str(), nullptr, c);
}

double RoundToDouble(long double value) {
    const double d = static_cast<double>(value);
    if (std::isinf(d))
        throw Error(kFloatOverflow);
    return d;
}

std::size_t DigitRun(std::string_view s, std::size_t from) {
    while (from < s.size() && IsDigit(s[from]))
        ++from;
    return from;
}

} // namespace

std::optional<std::int32_t> ParseIntLiteral(std::string_view text) {
    std::string_view s = SkipSpaces(text);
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
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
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
    const std::string_view s = SkipSpaces(text);
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    const std::size_t intEnd = DigitRun(s, i);
    // The leading digits are converted before anything after them is looked at.
    if (intEnd > i)
        RoundToDouble(CStrToLd(std::string(s.substr(i, intEnd - i))));
    std::size_t end = intEnd;
    if (end < s.size() && s[end] == '.')
        end = DigitRun(s, end + 1);
    const std::size_t mantissaEnd = end;
    if (end < s.size() && (s[end] == 'E' || s[end] == 'e')) {
        std::size_t exp = end + 1;
        if (exp < s.size() && (s[exp] == '+' || s[exp] == '-'))
            ++exp;
        end = DigitRun(s, exp);
        if (end == exp)
            return std::nullopt; // the exponent needs a digit
    }
    if (end != s.size())
        return std::nullopt;
    // A mantissa without any digit ("." or "-.e5") is a literal worth 0.
    if (s.substr(0, mantissaEnd).find_first_of("0123456789") == std::string_view::npos)
        return 0.0;
    return RoundToDouble(CStrToLd(std::string(s)));
}

} // namespace kel
