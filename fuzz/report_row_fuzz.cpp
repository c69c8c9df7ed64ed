// Any table: each row line is the eight trimmed texts laid out in their columns, joined by seven
// bars, with no trailing space and nothing cut; the report holds one such line per data row, the
// dashed line before the last, and its fixed header and footer.
#include "common/cp1251.h"
#include "fuzz/literal_oracle.h"
#include "report/report.h"
#include "table/fleet_table.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kel;
using kel::fuzz::Check;

std::string_view StripSpaces(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    return s;
}

std::string ExpectedLine(const kvStringGrid& grid, int row) {
    // Width and how many of the missing spaces go before the text; -1 = all of them.
    struct Layout {
        std::size_t width;
        int before;
    };
    static constexpr Layout kLayout[kFleetColumns] = {{4, -1},  {18, 0}, {5, -1},  {11, -1},
                                                      {11, -1}, {5, -1}, {10, -1}, {0, -1}};
    std::string line;
    for (int col = 0; col < kFleetColumns; ++col) {
        const std::string_view text = StripSpaces(grid.Cell(col, row));
        const std::size_t width = kLayout[col].width;
        const std::size_t missing = text.size() < width ? width - text.size() : 0;
        const std::size_t before = kLayout[col].before < 0 ? missing : missing / 2;
        if (col > 0)
            line += '|';
        line.append(before, ' ').append(text).append(missing - before, ' ');
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

struct MemorySink : ReportSink {
    void WriteLine(std::string_view utf8Line) override { lines.emplace_back(utf8Line); }
    std::vector<std::string> lines;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    kvStringGrid grid;
    SetupFleetTable(grid);
    grid.SetRowCount(in.ConsumeIntegralInRange(1, 6));
    for (int row = 1; row < grid.RowCount(); ++row)
        for (int col = 0; col < kFleetColumns; ++col)
            grid.SetCell(col, row, in.ConsumeRandomLengthString(64));

    const std::string input(reinterpret_cast<const char*>(data), size);
    for (int row = 1; row < grid.RowCount(); ++row)
        Check(ReportRowLine(grid, row) == ExpectedLine(grid, row), "row line", input);

    MemorySink sink;
    WriteReportTo(sink, grid, "01.02.2003");
    const std::size_t dataRows = std::size_t(grid.RowCount() - 1);
    Check(sink.lines.size() == 8 + dataRows + (dataRows > 0 ? 1 : 0) + 5, "line count", input);
    Check(sink.lines[0] == "Vorlanthex.   Date = 01.02.2003", "date line", input);
    for (std::size_t r = 1; r <= dataRows; ++r) {
        const std::size_t at = 8 + (r - 1) + (r == dataRows ? 1 : 0);
        Check(sink.lines[at] == Cp1251ToUtf8(ExpectedLine(grid, int(r))), "report row", input);
    }
    if (dataRows > 0)
        Check(sink.lines[8 + dataRows - 1] == std::string(77, '-'), "dashed line", input);
    Check(grid.Row() == int(dataRows > 0 ? dataRows : 0), "current row", input);
    return 0;
}
