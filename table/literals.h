#pragma once
// The integer and real text forms that convert to numbers; "." is the only decimal separator,
// whatever the user's locale. No Qt.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kel {

// A literal's value, or ok false (and value 0) for a text that is not one. Unlike an optional,
// these come back in registers, which the calculation's cell reads notice.
struct IntLiteral {
    std::int32_t value = 0;
    bool ok = false;
};
struct RealLiteral {
    double value = 0;
    bool ok = false;
};

// Leading spaces, then [+|-]digits within the signed 32-bit range, or $/x/X/0x/0X and at most
// eight significant hex digits read as a 32-bit two's-complement number; nothing may follow.
IntLiteral ReadIntLiteral(std::string_view text);

// ReadIntLiteral as an optional.
inline std::optional<std::int32_t> ParseIntLiteral(std::string_view text) {
    const IntLiteral literal = ReadIntLiteral(text);
    return literal.ok ? std::optional<std::int32_t>(literal.value) : std::nullopt;
}

// Leading spaces, [+|-], digits, [. digits], [(E|e) [+|-] digits]; nothing may follow.
// Converted in extended precision, then rounded to double. Throws "Floating point overflow"
// for a number beyond the range of a double, and also when the leading run of digits alone is
// beyond it, whatever follows.
RealLiteral ReadRealLiteral(std::string_view text);

// ReadRealLiteral as an optional.
inline std::optional<double> ParseRealLiteral(std::string_view text) {
    const RealLiteral literal = ReadRealLiteral(text);
    return literal.ok ? std::optional<double>(literal.value) : std::nullopt;
}

} // namespace kel
