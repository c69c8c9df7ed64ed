/*
 * Adds, empties and drops rows below the header; a row added or emptied gets its own index as its
 * number.
 */
#include "table/commands.h"

#include "table/fleet_table.h"

#include <algorithm>
#include <string>

namespace kel {

namespace {

void EmptyNumberedRow(kvStringGrid& grid, int row) {
    grid.EmptyRow(row);
    grid.SetCell(kColN, row, std::to_string(row));
}

} // namespace

void AddRow(kvStringGrid& grid) {
    AddRows(grid, 1);
}

void AddRows(kvStringGrid& grid, int count) {
    const int oldCount = grid.RowCount();
    count = std::min(count, kMaxRowCount - oldCount);
    if (count <= 0)
        return;
    // Asked before the grid grows, because afterwards the bottom row is a new one.
    const bool hadTotals = LastRowIsTotals(grid);
    grid.SetRowCount(oldCount + count);
    const int last = grid.RowCount() - 1;
    // With totals in row 4, adding 2 copies them to row 6 and reuses row 4 as data; the loop below
    // then numbers only row 5.
    if (hadTotals) {
        grid.CopyRow(oldCount - 1, last);
        EmptyNumberedRow(grid, oldCount - 1);
    }
    // The numbers as one run: a paste adds up to 100,000 rows at once.
    ColumnTexts numbers;
    for (int row = oldCount; row <= last - (hadTotals ? 1 : 0); ++row)
        numbers.Add(std::to_string(row));
    grid.SetCells(kColN, oldCount, numbers);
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
    // Cutting to two rows keeps row 1's old texts, so they are emptied here.
    EmptyNumberedRow(grid, 1);
}

} // namespace kel
