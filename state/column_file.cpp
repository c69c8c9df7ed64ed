#include "state/column_file.h"

#include "common/error.h"
#include "state/input_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace kel {

namespace {

// Reads and writes go in pieces of this size.
constexpr std::size_t kReadChunk = 64 * 1024;
// A column's texts are given room for the whole file up to this size at once; beyond it they
// grow as the lines come, as only RowCount lines of a huge file are ever read.
constexpr std::size_t kReserveAtMost = 16 * 1024 * 1024;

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

void WriteColumn(const StringGrid& grid, int col, StagedFile& file) {
    // Lines go out in large pieces: a call per cell would cost more than the writing itself.
    std::vector<char> piece(kReadChunk);
    std::size_t used = 0;
    const auto line = [&](std::string_view text) {
        if (used + text.size() + 2 > piece.size()) {
            file.Write(std::string_view(piece.data(), used));
            used = 0;
        }
        if (text.size() + 2 > piece.size()) {
            file.Write(text);
            file.Write("\r\n");
            return;
        }
        if (!text.empty()) // an empty text may have no bytes at all to copy from
            std::memcpy(piece.data() + used, text.data(), text.size());
        used += text.size();
        piece[used++] = '\r';
        piece[used++] = '\n';
    };
    const ColumnTexts& texts = grid.Texts(col);
    const int filled = std::min(texts.Count(), grid.RowCount());
    for (int row = 0; row < filled; ++row)
        line(texts.Text(row));
    for (int row = filled; row < grid.RowCount(); ++row)
        line({});
    file.Write(std::string_view(piece.data(), used));
}

void LoadColumn(const std::string& path, StringGrid& grid, int col) {
    int error = 0;
    auto file = InputFile::Open(path, error);
    if (!file)
        throw ErrorWith(kCannotOpenFile, path);
    // The lines are gathered apart and put into the column in one step, however the reading
    // ends: a call per cell would cost more than the reading itself.
    const int rows = grid.RowCount();
    ColumnTexts texts;
    texts.Reserve(std::min(file->Size(), kReserveAtMost), rows);
    struct PutInPlace {
        StringGrid& grid;
        int col;
        ColumnTexts& texts;
        ~PutInPlace() { grid.SetColumn(col, std::move(texts)); }
    } putInPlace{grid, col, texts};
    // An empty line fills no cell, so CR LF may count as two line ends.
    std::string line;
    auto put = [&] {
        if (!line.empty())
            texts.Add(line);
        line.clear();
    };
    // One byte more than is read: a NUL behind the bytes stops the search for a line end.
    std::vector<char> chunk(kReadChunk + 1);
    while (texts.Count() < rows) {
        const long n = file->Read(chunk.data(), kReadChunk);
        if (n < 0)
            throw Error(kStreamReadError);
        if (n == 0)
            break;
        const char* const end = chunk.data() + n;
        chunk[std::size_t(n)] = '\0';
        for (const char* p = chunk.data(); p < end && texts.Count() < rows;) {
            const char* const stop = LineEnd(p);
            if (stop == end) {
                line.append(p, stop);
                break;
            }
            if (line.empty() && stop != p)
                texts.Add(std::string_view(p, std::size_t(stop - p)));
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
    if (texts.Count() < rows)
        put();
}

} // namespace kel
