#pragma once
// The fleet's power sum: a product added once per ship, in extended precision, the sum rounded to
// double after every addition. No Qt.

#include "table/extended.h"

#include <cstdint>

namespace kel {

// `sum` + p, `count` times: each addition in extended precision and its sum rounded to double
// (ToDouble), so "Floating point overflow" once a sum leaves the range of a double. The same
// double, bit for bit, and the same failure as that many single additions, but its cost grows
// with the number of binades the sum passes through, not with `count`.
double AddRepeated(double sum, Extended p, std::int64_t count);

} // namespace kel
