#pragma once
// The integer and real text forms that convert to numbers; "." is the only decimal separator,
// whatever the user's locale. No Qt.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kel {

// Leading spaces, then [+|-]digits within the signed 32-bit range, or $/x/X/0x/0X and at most
// eight significant hex digits read as a 32-bit two's-complement number; nothing may follow.
std::optional<std::int32_t> ParseIntLiteral(std::string_view text);

// Leading spaces, [+|-], digits, [. digits], [(E|e) [+|-] digits]; nothing may follow.
// Converted in extended precision, then rounded to double. Throws "Floating point overflow"
// for a number beyond the range of a double, and also when the leading run of digits alone is
// beyond it, whatever follows.
std::optional<double> ParseRealLiteral(std::string_view text);

} // namespace kel
