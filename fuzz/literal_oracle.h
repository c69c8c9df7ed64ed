#pragma once
// Second readers of the integer and real literals for the fuzz targets, written from the grammar
// with std::regex and std::from_chars so that they share no code with table/literals. No Qt.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace kel::fuzz {

// Texts longer than this are not handed to the regular expressions (libstdc++'s matcher
// recurses once per character).
inline constexpr std::size_t kMaxOracleText = 512;

std::optional<std::int32_t> OracleInt(std::string_view text);

struct RealOverflow {};
// What reading `text` as a real must give: no literal, a value, a value that is only known to
// lie below the smallest normal double (underflow), or "Floating point overflow".
struct RealUnderflow {};
using RealOutcome = std::variant<std::nullopt_t, double, RealUnderflow, RealOverflow>;
RealOutcome OracleReal(std::string_view text);

// Aborts with both texts on stderr when `ok` is false.
void Check(bool ok, std::string_view what, std::string_view input);

} // namespace kel::fuzz
