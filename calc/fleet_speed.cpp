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
            grid.SetCell(kColSpeed, row, Fixed(Speed(in.tech, in.massDrive, in.massShip)));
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

void CalculateFleet(kvStringGrid& grid, std::string& speedText) {
    speedText = kNoSpeed;
    if (LastRowIsTotals(grid))
        grid.SetRowCount(grid.RowCount() - 1);
    if (grid.RowCount() >= kMaxRowCount) {
        FillBlankCells(grid);
        throw Error(kTableFull);
    }

    const FleetSums sums = ComputeRows(grid);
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
    // The data rows had their blank fill once they were computed.
    FillBlankRow(grid, totals);
    speedText = fleetText;
}

} // namespace kel
