#pragma once
// The table commands of the grid's pop-up menu: add, empty and delete rows, empty the table. No Qt.

#include "table/kv_string_grid.h"

namespace kel {

// Appends a row numbered after the last one; a totals row at the bottom stays last, unchanged.
// Existing rows keep their numbers. Does nothing on a full table (kMaxRowCount rows).
void AddRow(kvStringGrid& grid);
// The same for `count` rows at once, as far as the table has room: the row count changes once.
void AddRows(kvStringGrid& grid, int count);

// The current row keeps only its number; a totals row thus becomes an ordinary numbered row.
// Does nothing while the header row is the only row, so the headers are never lost.
void EmptyCurrentRow(kvStringGrid& grid);

// Drops the last row with its texts; the header row and row 1 always stay.
void DeleteLastRow(kvStringGrid& grid);

// Back to the header row and an empty row 1, which becomes the current row. The window asks the
// user first.
void EmptyTable(kvStringGrid& grid);

} // namespace kel
