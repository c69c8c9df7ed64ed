#include "state/column_file.h"

#include "common/error.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kel {

namespace {

// Reads and writes go in pieces of this size.
constexpr std::size_t kReadChunk = 64 * 1024;

// The bytes that end a line's text: CR, LF and NUL.
constexpr auto kEndsText = [] {
    std::array<bool, 256> ends{};
    ends['\r'] = ends['\n'] = ends['\0'] = true;
    return ends;
}();

// The first CR, LF or NUL from p on; the bytes read end in a NUL. Most lines are a few bytes
// long: a table look-up per byte beats any library search, which costs more to set up.
const char* LineEnd(const char* p) {
    while (!kEndsText[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

} // namespace

std::string ColumnFileName(int col) {
    return "~" + std::to_string(col) + ".col";
}

void WriteColumn(const StringGrid& grid, int col, StagedFile& file) {
    // Lines go out in large pieces: a call per cell would cost more than the writing itself.
    std::string piece;
    piece.reserve(kReadChunk + 64);
    for (int row = 0; row < grid.RowCount(); ++row) {
        piece.append(grid.Cell(col, row)).append("\r\n");
        if (piece.size() >= kReadChunk) {
            file.Write(piece);
            piece.clear();
        }
    }
    file.Write(piece);
}

void LoadColumn(const std::string& path, StringGrid& grid, int col) {
    int error = 0;
    auto file = InputFile::Open(path, error);
    if (!file)
        throw ErrorWith("Cannot open file %s", path);
    // The lines fill the column top down; the cells below the last one are emptied at the end,
    // however the reading ends: one pass over the column instead of two.
    const int rows = grid.RowCount();
    int row = 0;
    struct EmptyTheRest {
        StringGrid& grid;
        int col;
        const int& from;
        int rows;
        ~EmptyTheRest() {
            for (int r = from; r < rows; ++r)
                grid.SetCell(col, r, std::string());
        }
    } emptyTheRest{grid, col, row, rows};
    // An empty line fills no cell, so CR LF may count as two line ends.
    std::string line;
    auto put = [&] {
        if (!line.empty())
            grid.SetCell(col, row++, std::move(line));
        line.clear();
    };
    // One byte more than is read: a NUL behind the bytes stops the search for a line end.
    std::vector<char> chunk(kReadChunk + 1);
    while (row < rows) {
        const long n = file->Read(chunk.data(), kReadChunk);
        if (n < 0)
            throw Error("Stream read error");
        if (n == 0)
            break;
        const char* const end = chunk.data() + n;
        chunk[std::size_t(n)] = '\0';
        for (const char* p = chunk.data(); p < end && row < rows;) {
            const char* const stop = LineEnd(p);
            if (stop == end) {
                line.append(p, stop);
                break;
            }
            if (line.empty() && stop != p)
                grid.SetCell(col, row++, std::string(p, stop));
            else {
                line.append(p, stop);
                put();
            }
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
