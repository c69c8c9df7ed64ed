#pragma once
// The column files: one table column per file, one line per row, each line ended by CR LF; bytes
// as the cells hold them. No Qt.

#include "state/saved_files.h"
#include "state/staging.h"
#include "table/string_grid.h"

#include <string>

namespace kel {

// Exactly RowCount lines: cell (col, 0) to cell (col, RowCount - 1).
void WriteColumn(const StringGrid& grid, int col, StagedFile& file);

// Empties rows 0 .. RowCount - 1 of the column, then puts each non-empty line of the file into
// the next cell, top down; a line ends at CR, LF or CR LF, a NUL byte ends the text, and lines
// beyond the last row are never read. Throws "Cannot open file <path>" (the column is then
// untouched) or "Stream read error".
void LoadColumn(const std::string& path, StringGrid& grid, int col);

} // namespace kel
