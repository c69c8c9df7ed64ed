#include "state/column_file.h"

#include "common/error.h"

#include <algorithm>
#include <vector>

namespace kel {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

bool EndsText(char c) {
    return c == '\r' || c == '\n' || c == '\0';
}

} // namespace

std::string ColumnFileName(int col) {
    return "~" + std::to_string(col) + ".col";
}

void WriteColumn(const StringGrid& grid, int col, StagedFile& file) {
    for (int row = 0; row < grid.RowCount(); ++row) {
        file.Write(grid.Cell(col, row));
        file.Write("\r\n");
    }
}

void LoadColumn(const std::string& path, StringGrid& grid, int col) {
    int error = 0;
    auto file = InputFile::Open(path, error);
    if (!file)
        throw ErrorWith("Cannot open file %s", path);
    const int rows = grid.RowCount();
    for (int row = 0; row < rows; ++row)
        grid.SetCell(col, row, std::string());
    // An empty line fills no cell, so CR LF may count as two line ends.
    int row = 0;
    std::string line;
    auto put = [&] {
        if (!line.empty())
            grid.SetCell(col, row++, std::move(line));
        line.clear();
    };
    std::vector<char> chunk(kReadChunk);
    while (row < rows) {
        const long n = file->Read(chunk.data(), chunk.size());
        if (n < 0)
            throw Error("Stream read error");
        if (n == 0)
            break;
        const char* const end = chunk.data() + n;
        for (const char* p = chunk.data(); p < end && row < rows;) {
            const char* stop = std::find_if(p, end, EndsText);
            line.append(p, stop);
            if (stop == end)
                break;
            put();
            if (*stop == '\0')
                return;
            // A run of line ends fills nothing; skipping it whole keeps a file of nothing but
            // line ends as quick to read as any other.
            p = std::find_if(stop + 1, end, [](char c) { return c != '\r' && c != '\n'; });
        }
    }
    if (row < rows)
        put();
}

} // namespace kel
