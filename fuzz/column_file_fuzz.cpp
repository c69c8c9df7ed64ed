// Any column file: loading it puts its non-empty lines (ended by CR, LF or CR LF, the text ended by
// a NUL byte) into the column's cells from the top, drops what does not fit and touches no other
// column. Any column without line ends or NULs in its cells saves and loads back the same, its
// empty cells closing up.
#include "fuzz/literal_oracle.h"
#include "state/column_file.h"
#include "state/file_commit.h"
#include "test_support/temp_dir.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace kel;
using kel::fuzz::Check;
using Lines = std::vector<std::string>;

constexpr int kCol = 2;

Lines ExpectedLoad(const std::string& bytes, int rows) {
    const std::string text = bytes.substr(0, bytes.find('\0'));
    Lines cells(static_cast<std::size_t>(rows));
    std::size_t next = 0;
    std::size_t start = 0;
    while (start <= text.size() && next < cells.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        if (end > start)
            cells[next++] = text.substr(start, end - start);
        start = end + 1;
    }
    return cells;
}

void CheckLoad(FuzzedDataProvider& in) {
    const int rows = in.ConsumeIntegralInRange(1, 40);
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    const std::string path = kel::test::ScratchDir().Path() + ColumnFileName(kCol);
    kel::test::WriteBytes(path, bytes);
    StringGrid grid;
    grid.SetColCount(4);
    grid.SetRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 4; ++c)
            grid.SetCell(c, r, "old");
    LoadColumn(path, grid, kCol);
    Check(grid.Column(kCol) == ExpectedLoad(bytes, rows), "loaded cells", bytes);
    for (int c : {0, 1, 3})
        Check(grid.Column(c) == Lines(std::size_t(rows), "old"), "another column changed", bytes);
}

void CheckRoundTrip(FuzzedDataProvider& in) {
    StringGrid grid;
    grid.SetColCount(4);
    grid.SetRowCount(in.ConsumeIntegralInRange(1, 40));
    std::string expectedBytes;
    Lines kept;
    for (int r = 0; r < grid.RowCount(); ++r) {
        std::string cell = in.ConsumeRandomLengthString(80);
        std::erase_if(cell, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
        expectedBytes += cell + "\r\n";
        if (!cell.empty())
            kept.push_back(cell);
        grid.SetCell(kCol, r, std::move(cell));
    }
    const std::string path = kel::test::ScratchDir().Path() + ColumnFileName(kCol);
    FileCommit commit(kel::test::ScratchDir().Path());
    StagedFile& file = commit.Stage(path);
    WriteColumn(grid, kCol, file);
    file.Finish();
    commit.Commit();
    Check(kel::test::ReadBytes(path) == expectedBytes, "saved bytes", expectedBytes);
    LoadColumn(path, grid, kCol);
    kept.resize(std::size_t(grid.RowCount()));
    Check(grid.Column(kCol) == kept, "loaded back", expectedBytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool())
        CheckRoundTrip(in);
    else
        CheckLoad(in);
    return 0;
}
