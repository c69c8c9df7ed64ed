#pragma once
// Extended precision, the 80-bit format in which the literal readers and the calculation work,
// and its one way back to double, with the overflow check. No Qt.

#include "common/error.h"

#include <cmath>
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64,
              "Kelmarund computes in the 80-bit extended format (64-bit significand): build it "
              "on x86 or x86-64, where long double is that format");

namespace kel {

using Extended = long double;

// Rounds an extended value to double; beyond the range of a double it is "Floating point
// overflow".
inline double ToDouble(Extended value) {
    const double d = static_cast<double>(value);
    if (std::isinf(d))
        throw Error(kFloatOverflow);
    return d;
}

} // namespace kel
