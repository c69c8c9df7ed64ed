// Any clipboard text, in a locale with a decimal point or one of three with a decimal comma: the
// paste finds the rows and fields a strict reader of tab-separated text finds, leaves no control
// character in a cell, and the program's own copy of what it pasted, numbers in the locale's
// form, pastes back to the very same cells, with nothing replaced and no number converted a
// second time.
#include "common/cp1251.h"
#include "fuzz/literal_oracle.h"
#include "table/clipboard.h"
#include "table/fleet_table.h"
#include "test_support/strict_tsv.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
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
    const auto rows = kel::test::StrictRows(text);
    const bool nothing = kel::test::NothingToPaste(rows);
    Check(grid.RowCount() - 1 == (nothing ? 1 : std::min<int>(int(rows.size()), kMaxRowCount - 1)),
          "rows of a strict reader", text);
    for (int row = 1; row < grid.RowCount(); ++row)
        for (int col = 1; col < kFleetColumns; ++col) {
            const std::string_view cell = grid.Cell(col, row);
            Check(std::none_of(cell.begin(), cell.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
                  "control character in a cell", text);
            if (nothing || IsNumberColumn(col))
                continue;
            const auto& fields = rows[std::size_t(row - 1)];
            const std::size_t f = std::size_t(col - 1);
            Check(cell == (f < fields.size() ? Utf8ToCp1251Replacing(fields[f]).bytes : ""),
                  "field of a strict reader", text);
        }

    kvStringGrid again;
    SetUp(again);
    const PasteResult result =
        PasteText(again, 1, 1,
                  CopyRange(grid, {1, 1, kFleetColumns - 1, grid.RowCount() - 1}, locale), locale);
    Check(result.replaced == 0 && result.controls == 0, "own copy replaced characters", text);
    Check(again.RowCount() == grid.RowCount(), "own copy row count", text);
    for (int row = 1; row < grid.RowCount(); ++row)
        for (int col = 0; col < kFleetColumns; ++col)
            Check(again.Cell(col, row) == grid.Cell(col, row), "own copy cell", text);
    return 0;
}
