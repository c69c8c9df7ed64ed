#pragma once
// The power sum as its definition reads, one addition per ship: the reference that the tests and
// benchmarks hold the calculation's AddRepeated against. Not part of the program. No Qt.

#include "table/extended.h"

#include <cstdint>

namespace kel {

// `sum` + p, `count` times, one addition at a time, each rounded to double. Throws "Floating
// point overflow" when a sum leaves the range of a double.
double AddRepeatedLoop(double sum, Extended p, std::int64_t count);

} // namespace kel
