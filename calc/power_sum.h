#pragma once
// The fleet's power sum: a product added once per ship, in extended precision, the sum rounded to
// double after every addition. No Qt.

#include "calc/extended.h"

#include <cstdint>

namespace kel {

// `sum` + p, `count` times, one addition at a time. Throws "Floating point overflow" when a sum
// leaves the range of a double.
double AddRepeatedLoop(double sum, Extended p, std::int64_t count);

// The same double as AddRepeatedLoop, bit for bit, and the same failure; the calculation's one.
// Its cost grows with the number of binades the sum passes through, not with `count`.
double AddRepeated(double sum, Extended p, std::int64_t count);

} // namespace kel
