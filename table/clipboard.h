#pragma once
// Copy and paste of cell ranges as tab-separated text, the way spreadsheets exchange them. No Qt.

#include "table/kv_string_grid.h"

#include <string>
#include <string_view>

namespace kel {

// A rectangle of cells, corners included.
struct CellRange {
    int left, top, right, bottom;
};

// The cells of `range` as UTF-8 lines of tab-separated texts, each line ended by "\n". A text
// holding a tab, a line break or a quote is quoted, its quotes doubled.
std::string CopyRange(const kvStringGrid& grid, CellRange range);

// Pastes tab-separated UTF-8 text with its top-left at (col, row), moved to row 1 / column 1
// when it lies in the header row or column. Line breaks inside a quoted text become spaces, as a
// cell holds one line. Texts past the last column are dropped; rows are added as the add-a-row
// command adds them. Text that Windows-1251 cannot hold is refused with an Error, and nothing is
// pasted.
void PasteText(kvStringGrid& grid, int col, int row, std::string_view utf8);

// Empties the editable cells of `range`; the header row and column 0 stay.
void EmptyCells(kvStringGrid& grid, CellRange range);

} // namespace kel
