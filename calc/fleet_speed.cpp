#include "calc/fleet_speed.h"

#include "calc/fleet_sums.h"
#include "calc/float_to_fixed.h"
#include "common/error.h"
#include "common/str.h"
#include "table/fleet_table.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kel {

namespace {

constexpr int kDecimals = 3;

// The four cells of a data row the calculation reads, as texts and as numbers. A blank cell
// reads as 0, as the "0" or "-" the blank fill puts there does.
struct RowInput {
    std::string_view countText, massShipText, massDriveText, techText;
    std::int32_t count;
    double massShip;
    double massDrive;
    double tech;
};

RowInput ReadRow(const kvStringGrid& grid, int row) {
    RowInput in;
    in.countText = grid.Cell(kColCount, row);
    in.massShipText = grid.Cell(kColMassShip, row);
    in.massDriveText = grid.Cell(kColMassDrive, row);
    in.techText = grid.Cell(kColTechDrive, row);
    in.count = kvStringGrid::TextInt(in.countText);
    in.massShip = kvStringGrid::TextFloat(in.massShipText);
    in.massDrive = kvStringGrid::TextFloat(in.massDriveText);
    in.tech = kvStringGrid::TextFloat(in.techText);
    return in;
}

// The blank fill of a cell read as `text`. Each column's texts stay put while the other columns
// change, so the texts of a row stay valid until their own cell is written.
void FillIfBlank(kvStringGrid& grid, int col, int row, std::string_view text) {
    if (IsBlankSp(text))
        grid.SetCell(col, row, BlankFill(grid, col));
}

// The columns whose cells the row walk fills itself: the four it reads and the speed it writes.
const TColSet& RowWalkColumns() {
    static const TColSet columns{kColCount, kColMassShip, kColMassDrive, kColTechDrive, kColSpeed};
    return columns;
}

// Each data row's speed and the sums over them, then the blank fill of the table, whether the
// rows all complete or one fails; the current row ends on the last row computed, or on the one
// that failed. A blank input reads as the 0 the fill puts there, so a row's input cells have
// their fill right after they are read, and the speeds written are no blanks: the table is the
// one the fill before the rows would leave, with one look at each cell the walk reads.
FleetSums ComputeRows(kvStringGrid& grid) {
    FleetSums sums;
    std::string speed;
    const int lastRow = grid.RowCount() - 1;
    int row = 1;
    try {
        for (; row <= lastRow; ++row) {
            const RowInput in = ReadRow(grid, row);
            FillIfBlank(grid, kColCount, row, in.countText);
            FillIfBlank(grid, kColMassShip, row, in.massShipText);
            FillIfBlank(grid, kColMassDrive, row, in.massDriveText);
            FillIfBlank(grid, kColTechDrive, row, in.techText);
            FloatToFixed(RowSpeed(in.tech, in.massDrive, in.massShip), kDecimals, speed);
            grid.SetCell(kColSpeed, row, speed);
            sums.Add(in.count, in.massShip, in.massDrive, in.tech);
        }
    } catch (...) {
        grid.SetRow(row);
        FillBlankCells(grid);
        throw;
    }
    if (lastRow >= 1)
        grid.SetRow(lastRow);
    FillBlankCellsExcept(grid, RowWalkColumns());
    return sums;
}

} // namespace

std::string SpeedText(double x) {
    std::string text;
    FloatToFixed(x, kDecimals, text);
    return text;
}

void CalculateFleet(kvStringGrid& grid, std::string& speedText) {
    // The totals' texts are made in the buffer of the last run's speed text, which its longest
    // text left large enough: a run makes no heap block for them. Until the run completes, the
    // speed text says there is no speed.
    std::string text = std::move(speedText);
    speedText = kNoSpeed;
    grid.SetRowCount(LastDataRow(grid) + 1);
    if (grid.RowCount() >= kMaxRowCount) {
        FillBlankCells(grid);
        throw Error(kTableFull);
    }

    const FleetSums sums = ComputeRows(grid);
    const double fleetSpeed = sums.FleetSpeed();

    grid.SetRowCount(grid.RowCount() + 1);
    const int totals = grid.RowCount() - 1;
    grid.SetCell(kColN, totals, kTotalsMark);
    // The fleet speed is made last, so that it moves on to `speedText`; the count fits on the
    // stack.
    const auto setNumber = [&](int col, double x) {
        FloatToFixed(x, kDecimals, text);
        grid.SetCell(col, totals, text);
    };
    char count[16];
    const auto countEnd =
        std::to_chars(count, count + sizeof count, static_cast<std::int32_t>(sums.totalCount)).ptr;
    grid.SetCell(kColCount, totals, std::string_view(count, std::size_t(countEnd - count)));
    setNumber(kColMassShip, sums.shipMass);
    setNumber(kColMassDrive, sums.driveMass);
    grid.SetCell(kColTechDrive, totals, kTextBlank);
    setNumber(kColSpeed, fleetSpeed);
    // The data rows had their blank fill once they were computed.
    FillBlankRow(grid, totals);
    speedText = std::move(text);
}

} // namespace kel
