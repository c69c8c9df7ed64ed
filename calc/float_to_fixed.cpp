#include "calc/float_to_fixed.h"

#include "table/extended.h"

#include <array>
#include <charconv>
#include <cmath>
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

// The digits of magnitude·10^decimals rounded to an integer, with `decimals` <= 3, found without
// the decimal form, whose making costs most of a table row's time, for the values that allow it.
// Below 10^13 the form keeps at least five decimals, so its rounding is that of the magnitude
// itself unless it lies so close to a halfway point that the form's own rounding, half a unit in
// its last digit, could move it across: after scaling by 10^decimals that is less than
// margin = 10^(decimals - 17)·(1 + magnitude). magnitude·10^decimals is exact in extended
// precision (53 bits times the at most 7 bits of 5^decimals), and so is its distance to the
// nearest integer.
std::optional<std::string_view> QuickDigits(double magnitude, int decimals,
                                            std::array<char, 24>& buf) {
    static constexpr Extended kScale[] = {1, 10, 100, 1000};
    if (decimals < 0 || decimals > 3 || !(magnitude < 1e13))
        return std::nullopt;
    const Extended scaled = magnitude * kScale[decimals];
    const long long nearest = std::llrint(scaled);
    const Extended margin = (1 + magnitude) * kScale[decimals] * 1e-17L;
    if (std::fabs(scaled - static_cast<Extended>(nearest)) >= 0.5L - margin)
        return std::nullopt;
    const char* end = std::to_chars(buf.data(), buf.data() + buf.size(), nearest).ptr;
    return std::string_view(buf.data(), std::size_t(end - buf.data()));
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
