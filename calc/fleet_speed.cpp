#include "calc/fleet_speed.h"

#include "calc/fleet_sums.h"
#include "calc/float_to_fixed.h"
#include "common/error.h"
#include "table/fleet_table.h"

#include <cstdint>

namespace kel {

namespace {

constexpr int kDecimals = 3;

// The four numbers of a data row. A blank cell reads as 0, as the "0" or "-" the blank fill puts
// there does.
struct RowInput {
    std::int32_t count;
    double massShip;
    double massDrive;
    double tech;
};

RowInput ReadRow(const kvStringGrid& grid, int row) {
    return {grid.GetCellInt(kColCount, row), grid.GetCellFloat(kColMassShip, row),
            grid.GetCellFloat(kColMassDrive, row), grid.GetCellFloat(kColTechDrive, row)};
}

// Each data row's speed and the sums over them, the current row moving down the rows, then the
// blank fill of the table, whether the rows all complete or one fails. A blank input reads as
// the 0 the fill puts there, and the speeds written are no blanks: the fill after the rows leaves
// the table the fill before them would, with one write of each speed cell.
FleetSums ComputeRows(kvStringGrid& grid) {
    FleetSums sums;
    try {
        for (int row = 1; row <= grid.RowCount() - 1; ++row) {
            grid.SetRow(row);
            const RowInput in = ReadRow(grid, row);
            grid.SetCell(kColSpeed, row, SpeedText(RowSpeed(in.tech, in.massDrive, in.massShip)));
            sums.Add(in.count, in.massShip, in.massDrive, in.tech);
        }
    } catch (...) {
        FillBlankCells(grid);
        throw;
    }
    FillBlankCells(grid);
    return sums;
}

} // namespace

std::string SpeedText(double x) {
    std::string text;
    FloatToFixed(x, kDecimals, text);
    return text;
}

void CalculateFleet(kvStringGrid& grid, std::string& speedText) {
    speedText = kNoSpeed;
    grid.SetRowCount(LastDataRow(grid) + 1);
    if (grid.RowCount() >= kMaxRowCount) {
        FillBlankCells(grid);
        throw Error(kTableFull);
    }

    const FleetSums sums = ComputeRows(grid);
    const std::string fleetText = SpeedText(sums.FleetSpeed());

    grid.SetRowCount(grid.RowCount() + 1);
    const int totals = grid.RowCount() - 1;
    grid.SetCell(kColN, totals, kTotalsMark);
    grid.SetCell(kColCount, totals, std::to_string(static_cast<std::int32_t>(sums.totalCount)));
    grid.SetCell(kColMassShip, totals, SpeedText(sums.shipMass));
    grid.SetCell(kColMassDrive, totals, SpeedText(sums.driveMass));
    grid.SetCell(kColTechDrive, totals, kTextBlank);
    grid.SetCell(kColSpeed, totals, fleetText);
    // The data rows had their blank fill once they were computed.
    FillBlankRow(grid, totals);
    speedText = fleetText;
}

} // namespace kel
