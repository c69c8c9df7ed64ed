#pragma once
// Which cells the calculation reads as 0 although they hold text, and how to tell the user why.
// The calculation's own literal readers decide, so a mark always agrees with the result. No Qt.

#include "table/kv_string_grid.h"

#include <string>
#include <string_view>

namespace kel {

enum class NumberMark {
    kNone,         // blank, a number, or a cell the calculation does not read as a number
    kNotNumber,    // counts as 0
    kDecimalComma, // counts as 0; with a point in place of its comma it would be a number
    kNotWhole,     // a Count that is a number but no 32-bit whole number: counts as 0
    kTooLarge,     // beyond the range of a double: the calculation stops on it
};

// How the calculation reads `text` in a column of whole numbers (Count) or of real numbers.
NumberMark MarkOfText(std::string_view text, bool wholeNumbers);

// The mark of cell (col, row) of the fleet table: Count, MassShip, MassDrive and TechDrive of the
// data rows; a totals row at the bottom is not read, as the calculation removes it first.
NumberMark MarkOfCell(const kvStringGrid& grid, int col, int row);

// What the mark tells the user, as UTF-8; empty for kNone. `text` is the cell's text.
std::string MarkMessage(NumberMark mark, std::string_view text);

} // namespace kel
