/*
 * Sums one rounded step at a time; a count below 1 returns sum.
 */
#include "test_support/power_sum_loop.h"

namespace kel {

double AddRepeatedLoop(double sum, Extended p, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i)
        sum = ToDouble(Extended(sum) + p);
    return sum;
}

} // namespace kel
