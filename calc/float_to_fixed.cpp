#include "calc/float_to_fixed.h"

#include <array>
#include <charconv>
#include <cmath>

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

} // namespace

void FloatToFixed(double x, int digits, std::string& dest) {
    const bool negative = std::signbit(x);
    if (!std::isfinite(x)) {
        dest = std::isnan(x) ? "NAN" : negative ? "-INF" : "INF";
        return;
    }
    const double magnitude = std::fabs(x);
    // The first decimal form, exact to its last digit (to_chars rounds the binary value exactly
    // and never looks at the user's locale).
    std::array<char, 400> buf{};
    const auto result = magnitude < 10
                            ? std::to_chars(buf.data(), buf.data() + buf.size(), magnitude,
                                            std::chars_format::fixed, 17)
                            : std::to_chars(buf.data(), buf.data() + buf.size(), magnitude,
                                            std::chars_format::scientific, 17);
    std::string form(buf.data(), result.ptr);

    // Split into all digits and the position of the decimal point within them.
    std::string all;
    long long pointAt = 0;
    if (const auto e = form.find('e'); e != std::string::npos) {
        const long long exponent = std::stoll(form.substr(e + 1));
        all = form.substr(0, 1) + form.substr(2, e - 2);
        pointAt = 1 + exponent;
    } else {
        const auto dot = form.find('.');
        all = form.substr(0, dot) + form.substr(dot + 1);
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

    std::string intPart = all.substr(0, std::size_t(pointAt));
    if (intPart.empty())
        intPart = "0";
    const std::string fraction = all.substr(std::size_t(pointAt));
    const bool zero = all.find_first_not_of('0') == std::string::npos;
    dest = (negative && !zero ? "-" : "") + intPart + (digits > 0 ? "." + fraction : "");
}

} // namespace kel
