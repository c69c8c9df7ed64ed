#include "table/literals.h"

#include "common/str.h"
#include "table/extended.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

std::size_t SkipDigits(std::string_view s, std::size_t from) {
    while (from < s.size() && IsDigit(s[from]))
        ++from;
    return from;
}

// Runs of digits are read eight bytes at a time. std::from_chars reads digits only on its way
// to a correctly rounded double, and the table's numbers are rounded to extended first.
constexpr std::size_t kBlock = 8;
constexpr std::uint64_t kEachByte = 0x0101010101010101;

static_assert(std::endian::native == std::endian::little, "a block holds its first byte lowest");

// Eight bytes of text, the first in the low byte.
std::uint64_t LoadBlock(const char* p) {
    std::uint64_t block;
    std::memcpy(&block, p, kBlock);
    return block;
}

// 0 when the block's eight bytes are all digits; otherwise its lowest bit set is the high bit of
// the first byte that is not one. Below that byte neither sum carries, and that byte gets its
// high bit from one of them.
std::uint64_t NotDigitBits(std::uint64_t block) {
    return ((block + 0x46 * kEachByte) | (block - '0' * kEachByte)) & (0x80 * kEachByte);
}

// How many of the block's bytes, from the first on, are digits.
std::size_t LeadingDigits(std::uint64_t block) {
    const std::uint64_t notDigit = NotDigitBits(block);
    return notDigit == 0 ? kBlock : std::size_t(std::countr_zero(notDigit)) / 8;
}

// The number written by eight digit values 0..9, the first in the low byte: pairs, then fours,
// then all eight, each step one multiplication without a carry between the lanes.
std::uint64_t BlockValue(std::uint64_t digits) {
    digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FF;
    digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFF;
    return (digits * 10000 + (digits >> 32)) & 0xFFFFFFFF;
}

constexpr std::uint64_t kBlockPowersOfTen[kBlock + 1] = {1,      10,      100,      1000,     10000,
                                                         100000, 1000000, 10000000, 100000000};

// value * 10^count + the number written by the block's first `count` bytes, all digits.
std::uint64_t AppendBlock(std::uint64_t value, std::uint64_t block, std::size_t count) {
    if (count == 0)
        return value;
    // The subtraction borrows only from the bytes after a non-digit, which the shift drops; the
    // zeros shifted in are leading zeros.
    const std::uint64_t digits = (block - '0' * kEachByte) << (8 * (kBlock - count));
    return value * kBlockPowersOfTen[count] + BlockValue(digits);
}

// The end of a run of digits and the number read up to it.
struct DigitsRead {
    std::size_t end;
    std::uint64_t value;
};

// ReadDigits for a text of at least eight bytes: a block at a time, and the run's end within
// the text's last eight bytes.
DigitsRead ReadDigitBlocks(std::string_view s, std::size_t from, std::uint64_t value) {
    std::size_t i = from;
    while (s.size() - i >= kBlock) {
        const std::uint64_t block = LoadBlock(s.data() + i);
        const std::size_t count = LeadingDigits(block);
        value = AppendBlock(value, block, count);
        i += count;
        if (count < kBlock)
            return {i, value};
    }
    const std::size_t rest = s.size() - i;
    if (rest == 0)
        return {i, value};
    // The bytes already read are shifted out; the zero bytes shifted in end the run.
    const std::uint64_t block = LoadBlock(s.data() + s.size() - kBlock) >> (8 * (kBlock - rest));
    const std::size_t count = LeadingDigits(block);
    return {i + count, AppendBlock(value, block, count)};
}

// Reads the run of digits at s[from] on after the `value` read before it: value * 10^n + the
// run of n digits, modulo 2^64. Inline, for the short texts of most cells that take the loop.
[[gnu::always_inline]] inline DigitsRead ReadDigits(std::string_view s, std::size_t from,
                                                    std::uint64_t value) {
    if (s.size() >= kBlock)
        return ReadDigitBlocks(s, from, value);
    std::size_t i = from;
    for (; i < s.size() && IsDigit(s[i]); ++i)
        value = value * 10 + std::uint64_t(s[i] - '0');
    return {i, value};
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

// The shape of nearly every cell, [+|-]digits[.digits] with at least one and at most
// kMaxExactDigits digits and nothing else, read in one pass to the double ShortDecimal's value
// rounds to. Not ok for any other text, which the full reading takes.
RealLiteral PlainDecimal(std::string_view s) {
    std::size_t i = 0;
    const bool negative = TakeSign(s, i);
    const DigitsRead integer = ReadDigits(s, i, 0);
    DigitsRead run = integer;
    std::size_t fractionDigits = 0;
    if (run.end < s.size() && s[run.end] == '.') {
        run = ReadDigits(s, run.end + 1, run.value);
        fractionDigits = run.end - integer.end - 1;
    }
    const std::size_t count = integer.end - i + fractionDigits;
    if (run.end != s.size() || count == 0 || count > std::size_t(kMaxExactDigits))
        return {};
    const std::uint64_t digits = run.value;
    // An integer below 2^53 over 10^k differs from a halfway point between doubles, unless it
    // is one, by at least its binade * 2^-53 / 5^k: for k <= 4 (5^4 < 2^11) more than half an
    // extended ulp, so the division in double rounds as extended and then double would.
    constexpr std::uint64_t kExactInDouble = std::uint64_t(1) << 53;
    constexpr std::size_t kMaxDoubleFraction = 4;
    static constexpr double kDoublePowersOfTen[kMaxDoubleFraction + 1] = {1, 10, 100, 1000, 10000};
    double magnitude;
    if (digits < kExactInDouble && fractionDigits <= kMaxDoubleFraction)
        magnitude = static_cast<double>(digits) / kDoublePowersOfTen[fractionDigits];
    else
        magnitude =
            static_cast<double>(static_cast<Extended>(digits) / kPowersOfTen[fractionDigits]);
    return {negative ? -magnitude : magnitude, true};
}

// The reading of every text PlainDecimal leaves, s without its leading spaces. Out of line, so
// that the plain cells do not set up the frame it needs.
[[gnu::noinline]] RealLiteral ReadAnyReal(std::string_view s) {
    std::size_t i = 0;
    TakeSign(s, i);
    const std::size_t intEnd = SkipDigits(s, i);
    // The leading digits are converted before anything after them is looked at. Fewer than
    // kMaxDoubleDigits of them stay below 10^308 and cannot overflow, so only longer runs cost
    // a conversion of their own.
    if (intEnd - i >= kMaxDoubleDigits)
        ToDouble(CStrToLd(std::string(s.substr(i, intEnd - i))));
    std::size_t end = intEnd;
    bool anyDigit = intEnd > i;
    if (end < s.size() && s[end] == '.') {
        end = SkipDigits(s, end + 1);
        anyDigit = anyDigit || end > intEnd + 1;
    }
    if (end < s.size() && (s[end] == 'E' || s[end] == 'e')) {
        std::size_t exp = end + 1;
        TakeSign(s, exp);
        end = SkipDigits(s, exp);
        if (end == exp)
            return {}; // the exponent needs a digit
    }
    if (end != s.size())
        return {};
    // A mantissa without any digit ("." or "-.e5") is a literal worth 0.
    if (!anyDigit)
        return {0.0, true};
    if (const auto value = ShortDecimal(s))
        return {ToDouble(*value), true};
    return {ToDouble(CStrToLd(std::string(s))), true};
}

} // namespace

IntLiteral ReadIntLiteral(std::string_view text) {
    std::string_view s = TrimmedLeftSp(text);
    std::size_t hexStart = std::string_view::npos;
    if (s.starts_with("0x") || s.starts_with("0X"))
        hexStart = 2;
    else if (!s.empty() && (s[0] == '$' || s[0] == 'x' || s[0] == 'X'))
        hexStart = 1;
    if (hexStart != std::string_view::npos) {
        s.remove_prefix(hexStart);
        if (s.empty())
            return {};
        std::uint64_t value = 0;
        for (char c : s) {
            const int digit = HexValue(c);
            if (digit < 0)
                return {};
            value = value * 16 + std::uint64_t(digit);
            if (value > 0xFFFFFFFFu)
                return {};
        }
        return {static_cast<std::int32_t>(static_cast<std::uint32_t>(value)), true};
    }
    std::size_t signEnd = 0;
    const bool negative = TakeSign(s, signEnd);
    s.remove_prefix(signEnd);
    if (s.empty())
        return {};
    std::size_t first = 0;
    while (first < s.size() && s[first] == '0')
        ++first;
    // More than ten bytes after the leading zeros are more than ten digits, or not all digits.
    constexpr std::size_t kMaxIntDigits = 10;
    const std::size_t count = s.size() - first;
    if (count > kMaxIntDigits)
        return {};
    std::uint64_t value;
    if (count > kBlock) {
        // Two blocks that overlap and lie within the text: the first eight bytes and the last
        // eight. The last block is the number's last eight digits, the first block's leading one
        // or two digits the ones before them.
        const std::uint64_t head = LoadBlock(s.data() + first);
        const std::uint64_t tail = LoadBlock(s.data() + s.size() - kBlock);
        if ((NotDigitBits(head) | NotDigitBits(tail)) != 0)
            return {};
        const std::uint64_t headDigits = head - '0' * kEachByte;
        const std::uint64_t lead =
            count == kBlock + 1 ? headDigits & 0xFF : (headDigits * 10 + (headDigits >> 8)) & 0xFF;
        value = lead * kBlockPowersOfTen[kBlock] + BlockValue(tail - '0' * kEachByte);
    } else {
        const DigitsRead run = ReadDigits(s, first, 0);
        if (run.end != s.size())
            return {};
        value = run.value;
    }
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    if (value > limit)
        return {};
    const auto magnitude = static_cast<std::int64_t>(value);
    return {static_cast<std::int32_t>(negative ? -magnitude : magnitude), true};
}

RealLiteral ReadRealLiteral(std::string_view text) {
    const std::string_view s = TrimmedLeftSp(text);
    const RealLiteral plain = PlainDecimal(s);
    return plain.ok ? plain : ReadAnyReal(s);
}

} // namespace kel
