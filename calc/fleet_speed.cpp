#include "calc/fleet_speed.h"

#include "calc/float_to_fixed.h"
#include "calc/power_sum.h"
#include "common/error.h"
#include "table/extended.h"
#include "table/fleet_table.h"

#include <cstdint>

namespace kel {

namespace {

constexpr int kDecimals = 3;

std::string Fixed(double x) {
    std::string text;
    FloatToFixed(x, kDecimals, text);
    return text;
}

struct FleetSums {
    std::uint32_t totalCount = 0; // wraps like the signed 32-bit count it stands for
    double shipMass = 0;
    double driveMass = 0;
    double power = 0;

    void Add(std::int32_t count, double massShip, double massDrive, double tech) {
        totalCount += static_cast<std::uint32_t>(count);
        if (count <= 0)
            return;
        driveMass = ToDouble(Extended(driveMass) + Extended(count) * massDrive);
        shipMass = ToDouble(Extended(shipMass) + Extended(count) * massShip);
        power = AddRepeated(power, Extended(massDrive) * tech, count);
    }
};

// ((20 × tech) × massDrive) ÷ massShip, in extended precision.
double Speed(double tech, double massDrive, double massShip) {
    if (massShip == 0)
        return 0;
    return ToDouble(Extended(kSpeedFactor) * tech * massDrive / massShip);
}

} // namespace

void CalculateFleet(kvStringGrid& grid, std::string& speedText) {
    speedText = kNoSpeed;
    FillBlankCells(grid);
    if (LastRowIsTotals(grid))
        grid.SetRowCount(grid.RowCount() - 1);
    if (grid.RowCount() >= kMaxRowCount)
        throw Error(kTableFull);

    FleetSums sums;
    for (int row = 1; row <= grid.RowCount() - 1; ++row) {
        grid.SetRow(row);
        const std::int32_t count = grid.GetCellInt(kColCount, row);
        const double massShip = grid.GetCellFloat(kColMassShip, row);
        const double massDrive = grid.GetCellFloat(kColMassDrive, row);
        const double tech = grid.GetCellFloat(kColTechDrive, row);
        grid.SetCell(kColSpeed, row, Fixed(Speed(tech, massDrive, massShip)));
        sums.Add(count, massShip, massDrive, tech);
    }

    const double fleetSpeed =
        sums.shipMass == 0 ? 0.0 : ToDouble(Extended(kSpeedFactor) * sums.power / sums.shipMass);
    const std::string fleetText = Fixed(fleetSpeed);

    grid.SetRowCount(grid.RowCount() + 1);
    const int totals = grid.RowCount() - 1;
    grid.SetCell(kColN, totals, kTotalsMark);
    grid.SetCell(kColCount, totals, std::to_string(static_cast<std::int32_t>(sums.totalCount)));
    grid.SetCell(kColMassShip, totals, Fixed(sums.shipMass));
    grid.SetCell(kColMassDrive, totals, Fixed(sums.driveMass));
    grid.SetCell(kColTechDrive, totals, kTextBlank);
    grid.SetCell(kColSpeed, totals, fleetText);
    FillBlankCells(grid);
    speedText = fleetText;
}

} // namespace kel
