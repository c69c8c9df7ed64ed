#include "calc/fleet_speed.h"

#include "calc/fleet_sums.h"
#include "calc/float_to_fixed.h"
#include "common/error.h"
#include "table/fleet_table.h"

#include <cstdint>

namespace kel {

namespace {

constexpr int kDecimals = 3;

} // namespace

std::string SpeedText(double x) {
    std::string text;
    FloatToFixed(x, kDecimals, text);
    return text;
}

void CalculateFleet(kvStringGrid& grid, std::string& speedText) {
    speedText = kNoSpeed;
    FillBlankCells(grid);
    grid.SetRowCount(LastDataRow(grid) + 1);
    if (grid.RowCount() >= kMaxRowCount)
        throw Error(kTableFull);

    FleetSums sums;
    for (int row = 1; row <= grid.RowCount() - 1; ++row) {
        grid.SetRow(row);
        const std::int32_t count = grid.GetCellInt(kColCount, row);
        const double massShip = grid.GetCellFloat(kColMassShip, row);
        const double massDrive = grid.GetCellFloat(kColMassDrive, row);
        const double tech = grid.GetCellFloat(kColTechDrive, row);
        grid.SetCell(kColSpeed, row, SpeedText(RowSpeed(tech, massDrive, massShip)));
        sums.Add(count, massShip, massDrive, tech);
    }

    const std::string fleetText = SpeedText(sums.FleetSpeed());

    grid.SetRowCount(grid.RowCount() + 1);
    const int totals = grid.RowCount() - 1;
    grid.SetCell(kColN, totals, kTotalsMark);
    grid.SetCell(kColCount, totals, std::to_string(static_cast<std::int32_t>(sums.totalCount)));
    grid.SetCell(kColMassShip, totals, SpeedText(sums.shipMass));
    grid.SetCell(kColMassDrive, totals, SpeedText(sums.driveMass));
    grid.SetCell(kColTechDrive, totals, kTextBlank);
    grid.SetCell(kColSpeed, totals, fleetText);
    FillBlankCells(grid);
    speedText = fleetText;
}

} // namespace kel
