#pragma once
// Fixed-point text of a number, as the table and the speed field show it. No Qt.

#include <string>

namespace kel {

// X with exactly `digits` decimals, "." as separator, "-" for negative values, no grouping.
// X is first rounded to 17 decimals (|X| < 10) or 18 significant digits, then that decimal
// form to `digits` decimals with halves away from zero: 0.0625 gives "0.063". X must be finite;
// every value the calculation formats is (finite operands, no division by 0, and ToDouble stops
// an overflow).
void FloatToFixed(double x, int digits, std::string& dest);

} // namespace kel
