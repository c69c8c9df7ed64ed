#include "calc/float_to_fixed.h"

#include "table/extended.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace kel {

namespace {

// Adds one unit at the last digit of a string of decimal digits, carrying to the left.
void IncrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// floor(e·log10 2) for a binary exponent 0 <= e <= 63, without a logarithm (1233/4096 is near
// enough to log10 2 for every such e, as the check below makes sure).
constexpr int DecadeOfPowerOfTwo(int e) {
    return (e * 1233) >> 12;
}

constexpr bool DecadeOfPowerOfTwoHolds() {
    for (int e = 0; e <= 63; ++e) {
        int decade = 0;
        for (std::uint64_t p = std::uint64_t{1} << e; p >= 10; p /= 10)
            ++decade;
        if (DecadeOfPowerOfTwo(e) != decade)
            return false;
    }
    return true;
}
static_assert(DecadeOfPowerOfTwoHolds());

// The eight decimal digits of x < 10^8, leading zeros included, as byte values 0..9 with the
// first digit in the low byte: x split into two halves of four digits, each half into two pairs,
// each pair into two digits, every step one multiplication for all the lanes at once.
constexpr std::uint64_t EightDigits(std::uint32_t x) {
    const std::uint64_t halves = x / 10000 | std::uint64_t(x % 10000) << 32;
    const std::uint64_t high = (halves * 10486 >> 20) & 0x0000007F0000007F;
    const std::uint64_t pairs = high | (halves - 100 * high) << 16;
    const std::uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000F;
    return tens | (pairs - 10 * tens) << 8;
}

// The two divisions by a multiplication hold for every lane value: a half is below 10^4, a
// pair below 100.
constexpr bool LaneDivisionsHold() {
    for (std::uint64_t y = 0; y < 10000; ++y) {
        if ((y * 10486 >> 20) != y / 100)
            return false;
    }
    for (std::uint64_t z = 0; z < 100; ++z) {
        if ((z * 103 >> 10) != z / 10)
            return false;
    }
    return true;
}
static_assert(LaneDivisionsHold());
static_assert(EightDigits(12345678) == 0x0807060504030201);

constexpr std::uint64_t kDigitZeros = 0x3030303030303030;
constexpr std::uint64_t kEightDigitsLimit = 100000000;

// The first digit in the low byte is the first in memory only where the low byte comes first.
static_assert(std::endian::native == std::endian::little);

void StoreDigits(char* at, std::uint64_t digits) {
    const std::uint64_t text = digits + kDigitZeros;
    std::memcpy(at, &text, sizeof text);
}

// The decimal digits of n < 10^24 without leading zeros, in `buf`. std::to_chars takes a step
// for every two digits: below 10^8 its few steps end sooner than the lanes' chain of
// multiplications, and a longer number, such as a total of a fleet's masses, is written eight
// digits at a time, each group on its own.
std::string_view DecimalDigits(std::uint64_t n, std::array<char, 24>& buf) {
    if (n < kEightDigitsLimit) {
        const char* end = std::to_chars(buf.data(), buf.data() + buf.size(), n).ptr;
        return std::string_view(buf.data(), std::size_t(end - buf.data()));
    }
    StoreDigits(buf.data() + 16, EightDigits(std::uint32_t(n % kEightDigitsLimit)));
    std::uint64_t first = n / kEightDigitsLimit;
    std::size_t start = 8;
    if (first >= kEightDigitsLimit) {
        StoreDigits(buf.data() + 8, EightDigits(std::uint32_t(first % kEightDigitsLimit)));
        first /= kEightDigitsLimit;
        start = 0;
    }
    const std::uint64_t digits = EightDigits(std::uint32_t(first));
    StoreDigits(buf.data() + start, digits);
    // The leading zeros are the zero bytes below the first digit that is not 0.
    const std::size_t skip = std::size_t(std::countr_zero(digits)) / 8;
    return std::string_view(buf.data() + start + skip, buf.size() - start - skip);
}

// When the decimal form keeps k more decimals than asked, a scaled value nearer than
// 1/2 - 10^-k/2 to an integer rounds as the form does (see QuickDigits). Each bound is a slack of
// 2^-62 below that, more than its own roundings in the making (together below 2^-64), so that a
// value it lets through also meets the exact bound.
constexpr std::array<Extended, 18> kQuickDistance = [] {
    std::array<Extended, 18> distance{};
    Extended unit = 1;
    for (std::size_t k = 1; k < distance.size(); ++k) {
        unit *= 10;
        distance[k] = (0.5L - 0.5L / unit) - 0x1p-62L;
    }
    return distance;
}();

// The digits of magnitude·10^decimals rounded to an integer, with `decimals` <= 4, found without
// the decimal form, whose making costs most of a table row's time, for the values that allow it.
// Why they are the form's digits: let 10^d <= magnitude < 10^(d+1) (d = 0 below 10). The form is
// the magnitude rounded to a multiple of 10^(d-17), so after scaling, f = form·10^decimals lies
// within u/2 of s = magnitude·10^decimals, u = 10^-k, k = 17 - d - decimals. While k >= 1 the form
// keeps more decimals than asked, and if s lies nearer than 1/2 - u/2 to the integer n, f lies
// nearer than 1/2 to it too: both round to n, however halves go. s is exact in extended precision
// (53 bits times the at most 10 bits of 5^decimals), below 10^17 < 2^63 for llrint, and so is
// s - n (Sterbenz for n >= 1, s itself for n = 0).
std::optional<std::string_view> QuickDigits(double magnitude, int decimals,
                                            std::array<char, 24>& buf) {
    static constexpr Extended kScale[] = {1, 10, 100, 1000, 10000};
    static constexpr double kPower10[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                          1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
    // Beyond 10^17 no count of decimals is quick; the bound also keeps the decade in the table.
    if (decimals < 0 || decimals > 4 || !(magnitude < 1e17))
        return std::nullopt;
    int k = 17 - decimals;
    if (magnitude >= 10) {
        const int binaryExponent = int(std::bit_cast<std::uint64_t>(magnitude) >> 52) - 1023;
        int decade = DecadeOfPowerOfTwo(binaryExponent);
        decade += magnitude >= kPower10[decade + 1];
        k -= decade;
        if (k < 1)
            return std::nullopt;
    }
    const Extended scaled = magnitude * kScale[decimals];
    const long long nearest = std::llrint(scaled);
    if (!(std::fabs(scaled - static_cast<Extended>(nearest)) < kQuickDistance[std::size_t(k)]))
        return std::nullopt;
    return DecimalDigits(std::uint64_t(nearest), buf);
}

// The same digits by way of the decimal form: the magnitude rounded to 17 decimals (below 10) or
// 18 significant digits, then that form to `decimals` decimals with halves away from zero.
std::string DecimalFormDigits(double magnitude, int decimals) {
    // The first decimal form, exact to its last digit (to_chars rounds the binary value exactly
    // and never looks at the user's locale).
    std::array<char, 400> buf;
    const auto result = magnitude < 10
                            ? std::to_chars(buf.data(), buf.data() + buf.size(), magnitude,
                                            std::chars_format::fixed, 17)
                            : std::to_chars(buf.data(), buf.data() + buf.size(), magnitude,
                                            std::chars_format::scientific, 17);
    const std::string_view form(buf.data(), std::size_t(result.ptr - buf.data()));

    // Split into all digits and the position of the decimal point within them.
    std::string all;
    all.reserve(32);
    long long pointAt = 0;
    if (const auto e = form.find('e'); e != std::string_view::npos) {
        const char* exponentAt = form.data() + e + 1;
        if (*exponentAt == '+')
            ++exponentAt;
        long long exponent = 0;
        std::from_chars(exponentAt, form.data() + form.size(), exponent);
        all.append(form.substr(0, 1)).append(form.substr(2, e - 2));
        pointAt = 1 + exponent;
    } else {
        const auto dot = form.find('.');
        all.append(form.substr(0, dot)).append(form.substr(dot + 1));
        pointAt = static_cast<long long>(dot);
    }
    if (pointAt < 0) {
        all.insert(0, std::size_t(-pointAt), '0');
        pointAt = 0;
    }
    const std::size_t keep = std::size_t(pointAt) + std::size_t(decimals);
    if (all.size() < keep)
        all.append(keep - all.size(), '0');
    const bool roundUp = all.size() > keep && all[keep] >= '5';
    all.resize(keep);
    if (roundUp)
        IncrementDigits(all);
    return all;
}

// The text of a value rounded to `decimals` decimals from the digits of its magnitude times
// 10^decimals (leading zeros allowed) and its sign. A value that rounds to zero has no sign.
// Inline into both paths: the calculation writes one such text for every row.
inline void WriteFixed(bool negative, std::string_view digits, int decimals, std::string& dest) {
    std::size_t firstNonZero = 0;
    while (firstNonZero < digits.size() && digits[firstNonZero] == '0')
        ++firstNonZero;
    const auto fractionDigits = std::size_t(decimals);
    const auto wholeDigits = digits.size() > fractionDigits ? digits.size() - fractionDigits : 0;
    dest.clear();
    if (negative && firstNonZero < digits.size())
        dest += '-';
    if (firstNonZero < wholeDigits)
        dest.append(digits.data() + firstNonZero, wholeDigits - firstNonZero);
    else
        dest += '0';
    if (decimals > 0) {
        dest += '.';
        dest.append(fractionDigits - (digits.size() - wholeDigits), '0');
        dest.append(digits.data() + wholeDigits, digits.size() - wholeDigits);
    }
}

} // namespace

void FloatToFixed(double x, int digits, std::string& dest) {
    const double magnitude = std::fabs(x);
    std::array<char, 24> quick;
    if (const auto quickDigits = QuickDigits(magnitude, digits, quick))
        WriteFixed(std::signbit(x), *quickDigits, digits, dest);
    else
        WriteFixed(std::signbit(x), DecimalFormDigits(magnitude, digits), digits, dest);
}

} // namespace kel
