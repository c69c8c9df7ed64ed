// Any fleet file, in a locale with a decimal point or one with a decimal comma: reading it
// either refuses it with a message or gives rows without line breaks or NULs, no more than the
// table holds; and the program's own file of those rows reads back to the very same cells, with
// nothing replaced.
#include "common/error.h"
#include "fuzz/literal_oracle.h"
#include "state/fleet_file.h"
#include "table/fleet_table.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

using namespace kel;
using kel::fuzz::Check;

const NumberSeparators kLocales[] = {{".", ","}, {",", "\u00A0"}};

std::optional<FleetRows> Parse(const std::string& csv, const NumberSeparators& locale) {
    try {
        return ParseFleetCsv(csv, kFleetColumns, "f.csv", locale);
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const NumberSeparators& locale = kLocales[in.ConsumeIntegralInRange(0, 1)];
    const std::string text = in.ConsumeRemainingBytesAsString();

    std::optional<FleetRows> fleet = Parse(text, locale);
    if (!fleet)
        return 0;
    Check(fleet->rows < kMaxRowCount, "more rows than the table holds", text);
    kvStringGrid grid;
    SetupFleetTable(grid);
    std::string speed;
    PutFleet(grid, std::move(*fleet), speed);
    for (int row = 1; row < grid.RowCount(); ++row)
        for (int col = 0; col < kFleetColumns; ++col)
            Check(grid.Cell(col, row).find_first_of(std::string("\r\n\0", 3)) == std::string::npos,
                  "line break or NUL in a cell", text);

    std::string own;
    try {
        own = FleetCsv(grid);
    } catch (const Error&) {
        return 0; // a row too long for a line: not written
    }
    std::optional<FleetRows> back = Parse(own, locale);
    Check(back.has_value(), "own file refused", text);
    Check(back->replaced == 0, "own file replaced characters", text);
    kvStringGrid again;
    SetupFleetTable(again);
    std::string speedAgain;
    PutFleet(again, std::move(*back), speedAgain);
    Check(again.RowCount() == grid.RowCount(), "own file row count", text);
    Check(speedAgain == speed, "own file speed", text);
    for (int row = 0; row < grid.RowCount(); ++row)
        for (int col = 0; col < kFleetColumns; ++col)
            Check(again.Cell(col, row) == grid.Cell(col, row), "own file cell", text);
    return 0;
}
