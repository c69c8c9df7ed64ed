#pragma once
// The calculation's arithmetic, shared by the calculation and the count search: a row's speed,
// the fleet's running sums and the fleet speed from them, each step in extended precision and
// rounded to double as the calculation does it. No Qt.

#include "calc/power_sum.h"
#include "table/extended.h"

#include <cstdint>

namespace kel {

inline constexpr int kSpeedFactor = 20;

// ((20 × tech) × massDrive) ÷ massShip, in extended precision; 0 for a massless ship.
inline double RowSpeed(double tech, double massDrive, double massShip) {
    if (massShip == 0)
        return 0;
    return ToDouble(Extended(kSpeedFactor) * tech * massDrive / massShip);
}

struct FleetSums {
    std::uint32_t totalCount = 0; // wraps like the signed 32-bit count it stands for
    double shipMass = 0;
    double driveMass = 0;
    double power = 0;

    // A row adds to the masses and the power only with ships in it; the order of the three sums
    // is the calculation's, so an overflow stops it at the same place.
    void Add(std::int32_t count, double massShip, double massDrive, double tech) {
        totalCount += static_cast<std::uint32_t>(count);
        if (count <= 0)
            return;
        driveMass = ToDouble(Extended(driveMass) + Extended(count) * massDrive);
        shipMass = ToDouble(Extended(shipMass) + Extended(count) * massShip);
        power = AddRepeated(power, Extended(massDrive) * tech, count);
    }

    // 20 × power ÷ ship mass; 0 while the fleet has no mass.
    double FleetSpeed() const {
        return shipMass == 0 ? 0.0 : ToDouble(Extended(kSpeedFactor) * power / shipMass);
    }
};

} // namespace kel
