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

void FillBlankRow(kvStringGrid& grid, int row) {
    if (row < 1 || row >= grid.RowCount())
        return;
    const int cols = grid.ColCount();
    for (int col = 1; col < cols; ++col)
        // Looked at in place: copying every cell to trim it would cost more than the fill.
        if (IsBlankSp(grid.Texts(col).Text(row)))
            grid.SetCell(col, row, BlankFill(grid, col));
}

void FillBlankCells(kvStringGrid& grid) {
    FillBlankCellsExcept(grid, {});
}

void FillBlankCellsExcept(kvStringGrid& grid, const TColSet& filled) {
    // Column by column: each column's texts are read straight from its store.
    const int cols = grid.ColCount();
    const int lastRow = grid.RowCount() - 1;
    for (int col = 1; col < cols; ++col) {
        if (filled.Contains(col))
            continue;
        const ColumnTexts& texts = grid.Texts(col);
        const char* const blank = BlankFill(grid, col);
        for (int row = 1; row <= lastRow; ++row)
            if (IsBlankSp(texts.Text(row)))
                grid.SetCell(col, row, blank);
    }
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
