#include "calc/power_sum.h"

namespace kel {

double AddRepeatedLoop(double sum, Extended p, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i)
        sum = ToDouble(Extended(sum) + p);
    return sum;
}

double AddRepeated(double sum, Extended p, std::int64_t count) {
    return AddRepeatedLoop(sum, p, count);
}

} // namespace kel
