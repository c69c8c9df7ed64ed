/*
 * Writes a double with a fixed number of decimals, working on its decimal digits as one integer.
 * The digits from std::to_chars become a mantissa and a power of ten, the surplus digits are
 * rounded off, and the point is put back by position.
 */
#include "test_support/fixed_text_reference.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace kel {

std::string FixedTextReference(double x, int digits) {
    if (digits < 0 || digits > 17 || !std::isfinite(x))
        throw std::invalid_argument("FixedTextReference: digits 0..17 and a finite value");
    const double magnitude = std::fabs(x);

    // The form as mantissa·10^exponent, the mantissa being all its digits as one integer.
    char buf[64];
    // Both forms give at most 18 digits, which fit in 64 bits.
    const bool fixed = magnitude < 10;
    const char* end =
        fixed ? std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, 17).ptr
              : std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 17)
                    .ptr;
    std::uint64_t mantissa = 0;
    int exponent = -17;
    for (const char* p = buf; p != end; ++p) {
        if (*p == 'e') {
            int e = 0;
            // std::from_chars accepts a minus sign but no plus, so the plus is skipped.
            std::from_chars(p + (p[1] == '+' ? 2 : 1), end, e);
            exponent = e - 17;
            break;
        }
        if (*p != '.')
            mantissa = mantissa * 10 + std::uint64_t(*p - '0');
    }

    // mantissa·10^(exponent + digits), rounded half away from zero, as a digit string.
    std::string number;
    const int shift = exponent + digits;
    if (shift >= 0) {
        number = std::to_string(mantissa) + std::string(std::size_t(shift), '0');
    } else {
        std::uint64_t unit = 1;
        for (int i = 0; i < -shift; ++i)
            unit *= 10;
        const std::uint64_t rest = mantissa % unit;
        // For 2.5 and no decimals, unit is 10^17 and rest is half of it, so 2 becomes 3.
        const std::uint64_t rounded = mantissa / unit + (rest >= unit - rest ? 1 : 0);
        number = std::to_string(rounded);
    }
    // 0.05 to one decimal rounds to "1", padded to "01" and written "0.1".
    if (number.size() < std::size_t(digits) + 1)
        number.insert(0, std::size_t(digits) + 1 - number.size(), '0');

    std::string text;
    // A negative value that rounds to zero gets no minus sign.
    if (std::signbit(x) && number.find_first_not_of('0') != std::string::npos)
        text += '-';
    text.append(number, 0, number.size() - std::size_t(digits));
    if (digits > 0)
        text.append(".").append(number, number.size() - std::size_t(digits));
    return text;
}

} // namespace kel
