#pragma once
// Copy and paste of cell ranges as tab-separated text, the way spreadsheets exchange them. No Qt.

#include "table/kv_string_grid.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kel {

// A rectangle of cells, corners included.
struct CellRange {
    int left, top, right, bottom;
};

// How the user's locale writes numbers, as UTF-8 texts.
struct NumberSeparators {
    std::string decimal = ".";
    std::string group = ",";
};

// A number in the form of a locale that writes a decimal comma ('-1 234,5E+3': digits in groups
// of three or ungrouped, one decimal separator, digits, an exponent), in the form the table reads
// ('-1234.5E+3'); nullopt for every other text. Spaces around it stay. Read by hand: the C
// library takes separators only from installed system locales, never from the caller.
std::optional<std::string> WithDecimalPoint(std::string_view text, const NumberSeparators& seps);

// The cells of `range` as UTF-8 lines of tab-separated texts, each line ended by "\n". A text
// holding a tab, a line break or a quote is quoted, its quotes doubled.
std::string CopyRange(const kvStringGrid& grid, CellRange range);

// Pastes tab-separated UTF-8 text with its top-left at (col, row), moved to row 1 / column 1
// when it lies in the header row or column. A text is quoted only when it starts with a quote
// and its closing quote stands before a tab, a line end or the end of the text; line breaks
// inside it become spaces, as a cell holds one line. Texts past the last column are dropped;
// rows are added as the add-a-row command adds them. Where the locale writes a decimal comma, a
// number in its form landing in Count, MassShip, MassDrive or TechDrive is written with a point
// ('1 234,5' -> '1234.5'). Characters that Windows-1251 cannot hold become '?'; the result is how
// many did.
std::size_t PasteText(kvStringGrid& grid, int col, int row, std::string_view utf8,
                      const NumberSeparators& separators = {});

// A number typed in the form of the locale (`separators`) as the table reads it, for the input
// columns ('1 234,5' -> '1234.5'); every other text as it is. UTF-8 in and out.
std::string PastedNumberText(std::string_view utf8, const NumberSeparators& separators);

// Empties the editable cells of `range`; the header row and column 0 stay.
void EmptyCells(kvStringGrid& grid, CellRange range);

} // namespace kel
