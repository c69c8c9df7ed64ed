#pragma once
// Which cells the calculation reads other than the player may have meant (as 0, or as another
// number than the locale's form says), and how to tell the user why. The calculation's own
// literal readers decide, so a mark always agrees with the result. No Qt.

#include "table/kv_string_grid.h"
#include "table/number_text.h"

#include <string>
#include <string_view>

namespace kel {

enum class NumberMark {
    kNone,          // blank, a number, or a cell the calculation does not read as a number
    kNotNumber,     // counts as 0
    kLocaleForm,    // counts as 0; a number in the locale's form, which a paste would convert
    kPointNotGroup, // read with '.' as the decimal point where the locale groups digits with it
    kNotWhole,      // a Count that is a number but no whole number: counts as 0
    kHex,           // a Count read as a hexadecimal number ('x10' is 16), as likely a typo
    kTooSmall,      // a number other than 0 that a double cannot hold: counts as 0
    kTooLarge,      // beyond the range of a double: the calculation stops on it
    kTooLargeWhole, // a Count beyond the 32-bit range: counts as 0
};

// How the calculation reads `text` (Windows-1251) in a column of whole numbers (Count) or of
// real numbers, for a user whose locale writes numbers as `locale` says.
NumberMark MarkOfText(std::string_view text, bool wholeNumbers,
                      const NumberSeparators& locale = {});

// The mark of cell (col, row) of the fleet table: Count, MassShip, MassDrive and TechDrive of the
// data rows; a totals row at the bottom is not read, as the calculation removes it first.
NumberMark MarkOfCell(const kvStringGrid& grid, int col, int row,
                      const NumberSeparators& locale = {});

// What the mark tells the user, as UTF-8; empty for kNone. `text` is the cell's text.
std::string MarkMessage(NumberMark mark, std::string_view text,
                        const NumberSeparators& locale = {});

} // namespace kel
