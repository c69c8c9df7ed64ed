// Any clipboard text, in a locale with a decimal point or one of three with a decimal comma: the
// paste leaves no line break or NUL in a cell, and the program's own copy of what it pasted pastes
// back to the very same cells, with nothing replaced and no number converted a second time.
#include "fuzz/literal_oracle.h"
#include "table/clipboard.h"
#include "table/fleet_table.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace kel;
using kel::fuzz::Check;

const NumberSeparators kLocales[] = {{".", ","}, {",", "\u00A0"}, {",", "."}, {",", "\u202F"}};

void SetUp(kvStringGrid& grid) {
    SetupFleetTable(grid);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const NumberSeparators& locale = kLocales[in.ConsumeIntegralInRange(0, 3)];
    const std::string text = in.ConsumeRemainingBytesAsString();

    kvStringGrid grid;
    SetUp(grid);
    PasteText(grid, 1, 1, text, locale);
    for (int row = 1; row < grid.RowCount(); ++row)
        for (int col = 1; col < kFleetColumns; ++col)
            Check(grid.Cell(col, row).find_first_of(std::string("\r\n\0", 3)) == std::string::npos,
                  "line break or NUL in a cell", text);

    kvStringGrid again;
    SetUp(again);
    const std::size_t replaced = PasteText(
        again, 1, 1, CopyRange(grid, {1, 1, kFleetColumns - 1, grid.RowCount() - 1}), locale);
    Check(replaced == 0, "own copy replaced characters", text);
    Check(again.RowCount() == grid.RowCount(), "own copy row count", text);
    for (int row = 1; row < grid.RowCount(); ++row)
        for (int col = 0; col < kFleetColumns; ++col)
            Check(again.Cell(col, row) == grid.Cell(col, row), "own copy cell", text);
    return 0;
}
