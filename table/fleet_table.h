#pragma once
// What the fleet table means: its eight columns, the numbering of data rows, the totals row, the
// set-up of a new table and the blank fill. No Qt.

#include "table/kv_string_grid.h"

namespace kel {

enum FleetColumn : int {
    kColN = 0,
    kColNameShip = 1,
    kColCount = 2,
    kColMassShip = 3,
    kColMassDrive = 4,
    kColTechDrive = 5,
    kColSpeed = 6,
    kColText = 7,
};
inline constexpr int kFleetColumns = 8;

// Count, MassShip, MassDrive and TechDrive: the columns the calculation reads as numbers. Speed
// is a numeric column too, but the calculation only writes it.
inline bool IsInputNumberColumn(int col) {
    return col == kColCount || col == kColMassShip || col == kColMassDrive || col == kColTechDrive;
}
// The four above and Speed: the columns whose texts are numbers.
inline bool IsNumberColumn(int col) {
    return IsInputNumberColumn(col) || col == kColSpeed;
}

inline constexpr const char* kTotalsMark = "RES";
inline constexpr const char* kNumericColumns = "2 3 4 5 6";
inline constexpr const char* kNumericBlank = "0";
inline constexpr const char* kTextBlank = "-";

// The header text of column `col` (0 .. 7) in row 0.
const char* FleetHeader(int col);

// Eight columns with their widths and headers, the numeric columns, and "1" in row 1.
void SetupFleetTable(kvStringGrid& grid);

// Puts "0" (the grid's NumCols) or "-" into every empty or all-space data cell.
void FillBlankCells(kvStringGrid& grid);
// The same for the cells of one data row.
void FillBlankRow(kvStringGrid& grid, int row);
// What the blank fill puts into a cell of column `col`: "0" or "-".
inline const char* BlankFill(const kvStringGrid& grid, int col) {
    return grid.NumCols().Contains(col) ? kNumericBlank : kTextBlank;
}
// FillBlankCells for every column outside `filled`, whose cells had their fill already.
void FillBlankCellsExcept(kvStringGrid& grid, const TColSet& filled);

bool IsTotalsRow(const kvStringGrid& grid, int row);
// Whether the bottom row is the totals row, which is no data: the calculation removes it first.
bool LastRowIsTotals(const kvStringGrid& grid);
// The last row of data: the bottom row, or the one above it when that is the totals row. 0 when
// there is none.
int LastDataRow(const kvStringGrid& grid);

} // namespace kel
