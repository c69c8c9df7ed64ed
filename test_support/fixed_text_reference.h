#pragma once
// The fixed-point text as its definition reads, from std::to_chars's decimal form by integer
// arithmetic: the reference that the tests hold FloatToFixed against. Not part of the program.

#include <string>

namespace kel {

// X's decimal form (17 decimals below 10, else 18 significant digits) rounded to `digits`
// decimals, 0 <= digits <= 17, with halves away from zero. X must be finite.
std::string FixedTextReference(double x, int digits);

} // namespace kel
