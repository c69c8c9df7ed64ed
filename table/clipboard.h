#pragma once
// Copy and paste of cell ranges as tab-separated text, the way spreadsheets exchange them. No Qt.

#include "table/kv_string_grid.h"
#include "table/number_text.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kel {

// A rectangle of cells, corners included.
struct CellRange {
    int left, top, right, bottom;
};

// The cells of `range` as UTF-8 lines of tab-separated texts, each line ended by "\n". A text
// holding a tab, a line break or a quote is quoted, its quotes doubled. A number of Count to
// Speed is written in the locale's form (ToLocaleForm), so that a spreadsheet there reads it.
std::string CopyRange(const kvStringGrid& grid, CellRange range,
                      const NumberSeparators& locale = {});

// What a paste had to change beyond the texts' own characters.
struct PasteResult {
    std::size_t replaced = 0; // characters that Windows-1251 cannot hold, now '?'
    std::size_t controls = 0; // control characters, now spaces
};

// Pastes tab-separated UTF-8 text with its top-left at (col, row), moved to row 1 / column 1
// when it lies in the header row or column. A field is quoted only when it starts with a quote,
// every quote inside it is doubled and its closing quote stands right before a tab, a line end
// or the end of the text; any other field is literal text up to the next tab or line end, quotes
// and all. Tabs and line breaks inside a quoted field, and every other control character, become
// spaces, as a cell holds one line. Texts past the last column are dropped; the rows missing
// are added at once, as the add-a-row command adds them. A number in the locale's form landing
// in Count to Speed is written in the table's form (FromLocaleForm).
PasteResult PasteText(kvStringGrid& grid, int col, int row, std::string_view utf8,
                      const NumberSeparators& locale = {});

// Whether the text is more than one cell: a paste of it into an open cell editor goes to the
// grid instead.
bool IsCellRange(std::string_view utf8);
// The UTF-8 text that a paste of the first cell of `utf8` writes into column `col`, as PasteText
// writes it, before any character becomes '?': for a paste into an open cell editor.
std::string PastedCellText(std::string_view utf8, int col, const NumberSeparators& locale = {});

// A number in the locale's form (`separators`) as a paste writes it into a number column
// (FromLocaleForm: '1 234,5' -> '1234.5'); every other text as it is. UTF-8 in and out.
std::string PastedNumberText(std::string_view utf8, const NumberSeparators& separators);

// Empties the editable cells of `range`; the header row and column 0 stay.
void EmptyCells(kvStringGrid& grid, CellRange range);

} // namespace kel
