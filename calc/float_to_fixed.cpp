#include "calc/float_to_fixed.h"

#include "calc/extended.h"

#include <array>
#include <charconv>
#include <cmath>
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

// The text of x rounded to `digits` <= 3 decimals without its decimal form, whose making costs
// most of a table row's time, for the values that allow it. Below 10^13 the form keeps at least
// five decimals, so its rounding is that of x itself unless x lies so close to a halfway point that
// the form's own rounding, half a unit in its last digit, could move it across: after scaling by
// 10^digits that is less than margin = 10^(digits - 17)·(1 + |x|). x·10^digits is exact in extended
// precision (53 bits times the at most 7 bits of 5^digits), and so is its distance to the nearest
// integer.
bool QuickFixed(double x, int digits, std::string& dest) {
    static constexpr Extended kScale[] = {1, 10, 100, 1000};
    const double magnitude = std::fabs(x);
    if (digits < 0 || digits > 3 || !(magnitude < 1e13))
        return false;
    const Extended scaled = magnitude * kScale[digits];
    const long long nearest = std::llrint(scaled);
    const Extended margin = (1 + magnitude) * kScale[digits] * 1e-17L;
    if (std::fabs(scaled - static_cast<Extended>(nearest)) >= 0.5L - margin)
        return false;
    std::array<char, 24> text;
    char* end = std::to_chars(text.data(), text.data() + text.size(), nearest).ptr;
    dest.clear();
    if (std::signbit(x) && nearest != 0)
        dest += '-';
    const auto length = std::size_t(end - text.data());
    const auto wholeDigits = length > std::size_t(digits) ? length - std::size_t(digits) : 0;
    if (wholeDigits == 0)
        dest += '0';
    dest.append(text.data(), wholeDigits);
    if (digits > 0) {
        dest += '.';
        dest.append(std::size_t(digits) - (length - wholeDigits), '0');
        dest.append(text.data() + wholeDigits, length - wholeDigits);
    }
    return true;
}

} // namespace

void FloatToFixed(double x, int digits, std::string& dest) {
    if (QuickFixed(x, digits, dest))
        return;
    const bool negative = std::signbit(x);
    if (!std::isfinite(x)) {
        dest = std::isnan(x) ? "NAN" : negative ? "-INF" : "INF";
        return;
    }
    const double magnitude = std::fabs(x);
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
    const std::size_t keep = std::size_t(pointAt) + std::size_t(digits);
    if (all.size() < keep)
        all.append(keep - all.size(), '0');
    const bool roundUp = all.size() > keep && all[keep] >= '5';
    all.resize(keep);
    if (roundUp) {
        const auto before = all.size();
        IncrementDigits(all);
        pointAt += static_cast<long long>(all.size() - before);
    }

    const bool zero = all.find_first_not_of('0') == std::string::npos;
    dest.clear();
    if (negative && !zero)
        dest += '-';
    if (pointAt == 0)
        dest += '0';
    else
        dest.append(all, 0, std::size_t(pointAt));
    if (digits > 0)
        dest.append(1, '.').append(all, std::size_t(pointAt));
}

} // namespace kel
