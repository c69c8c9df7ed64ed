#include "table/fleet_table.h"

#include "common/str.h"

#include <array>

namespace kel {

namespace {

constexpr std::array<const char*, kFleetColumns> kHeaders = {
    "N", "NameShip", "Count", "MassShip", "MassDrive", "TechDrive", "Speed", "Text"};

} // namespace

const char* FleetHeader(int col) {
    return kHeaders.at(std::size_t(col));
}

void SetupFleetTable(kvStringGrid& grid) {
    grid.SetColCount(kFleetColumns);
    // The default first: setting it drops the columns' own widths.
    grid.SetDefaultColWidth(64);
    grid.SetColWidth(kColN, 36);
    grid.SetColWidth(kColNameShip, 96);
    for (int col = 0; col < kFleetColumns; ++col)
        grid.SetCell(col, 0, FleetHeader(col));
    grid.SetColsIsNum(kNumericColumns);
    grid.SetCell(kColN, 1, "1");
}

void FillBlankCells(kvStringGrid& grid) {
    const TColSet& numCols = grid.NumCols();
    const int lastRow = grid.RowCount() - 1;
    for (int row = 1; row <= lastRow; ++row)
        for (int col = 1; col < grid.ColCount(); ++col)
            // Looked at in place: copying every cell to trim it would cost more than the fill.
            if (IsBlankSp(grid.Cell(col, row)))
                grid.SetCell(col, row, numCols.Contains(col) ? kNumericBlank : kTextBlank);
}

bool IsTotalsRow(const kvStringGrid& grid, int row) {
    return grid.GetCellText(kColN, row) == kTotalsMark;
}

bool LastRowIsTotals(const kvStringGrid& grid) {
    return IsTotalsRow(grid, grid.RowCount() - 1);
}

int LastDataRow(const kvStringGrid& grid) {
    return grid.RowCount() - 1 - (LastRowIsTotals(grid) ? 1 : 0);
}

} // namespace kel
