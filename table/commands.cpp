#include "table/commands.h"

#include "table/fleet_table.h"

#include <string>

namespace kel {

namespace {

void EmptyNumberedRow(kvStringGrid& grid, int row) {
    grid.EmptyRow(row);
    grid.SetCell(kColN, row, std::to_string(row));
}

} // namespace

void AddRow(kvStringGrid& grid) {
    if (grid.RowCount() >= kMaxRowCount)
        return;
    const bool hadTotals = LastRowIsTotals(grid);
    grid.SetRowCount(grid.RowCount() + 1);
    const int last = grid.RowCount() - 1;
    if (hadTotals) {
        grid.CopyRow(last - 1, last);
        EmptyNumberedRow(grid, last - 1);
    } else {
        grid.SetCell(kColN, last, std::to_string(last));
    }
}

void EmptyCurrentRow(kvStringGrid& grid) {
    if (grid.Row() < 1)
        return;
    EmptyNumberedRow(grid, grid.Row());
}

void DeleteLastRow(kvStringGrid& grid) {
    if (grid.RowCount() > 2)
        grid.SetRowCount(grid.RowCount() - 1);
}

void EmptyTable(kvStringGrid& grid) {
    grid.SetRowCount(2);
    grid.SetRow(1);
    EmptyNumberedRow(grid, 1);
}

} // namespace kel
