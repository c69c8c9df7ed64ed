#include "table/clipboard.h"

#include "common/cp1251.h"
#include "common/error.h"
#include "table/commands.h"
#include "table/fleet_table.h"

#include <algorithm>
#include <vector>

namespace kel {

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string Quoted(const std::string& text) {
    if (text.find_first_of("\t\r\n\"") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// Splits tab-separated lines (LF, CR LF or CR) into rows of texts. A text that starts with a
// quote runs to the matching quote and may hold tabs and line breaks; "" inside it is one quote.
// A cell is one line of its saved column file, so each line break inside a quote becomes a space.
Rows SplitRows(std::string_view text) {
    Rows rows(1, std::vector<std::string>(1));
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string& cell = rows.back().back();
        const char c = text[i];
        if (c == '"' && cell.empty()) {
            std::size_t j = i + 1;
            std::string inner;
            for (; j < text.size(); ++j) {
                if (text[j] == '"') {
                    if (j + 1 < text.size() && text[j + 1] == '"') {
                        inner += '"';
                        ++j;
                        continue;
                    }
                    break;
                }
                if (text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n')
                    ++j;
                inner += text[j] == '\r' || text[j] == '\n' ? ' ' : text[j];
            }
            if (j < text.size()) { // a closed quote: the quoted text is the cell
                cell = inner;
                i = j;
                continue;
            }
            cell += c; // an unmatched quote is an ordinary character
        } else if (c == '\t') {
            rows.back().emplace_back();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            rows.emplace_back(1);
        } else {
            cell += c;
        }
    }
    // The line break that ends the last line does not start another row.
    if (rows.size() > 1 && rows.back().size() == 1 && rows.back().front().empty())
        rows.pop_back();
    return rows;
}

int LastDataRow(const kvStringGrid& grid) {
    return grid.RowCount() - 1 - (LastRowIsTotals(grid) ? 1 : 0);
}

} // namespace

std::string CopyRange(const kvStringGrid& grid, CellRange range) {
    std::string text;
    for (int row = range.top; row <= range.bottom; ++row) {
        for (int col = range.left; col <= range.right; ++col) {
            if (col > range.left)
                text += '\t';
            text += Quoted(Cp1251ToUtf8(grid.Cell(col, row)));
        }
        text += '\n';
    }
    return text;
}

void PasteText(kvStringGrid& grid, int col, int row, std::string_view utf8) {
    const auto cp1251 = Utf8ToCp1251(utf8);
    if (!cp1251)
        throw Error("Текст содержит знаки, которых нет в кодировке Windows-1251; "
                    "ничего не вставлено");
    // A NUL byte would end the cell's saved column file early.
    std::string text = *cp1251;
    std::replace(text.begin(), text.end(), '\0', ' ');
    const Rows rows = SplitRows(text);
    if (rows.size() == 1 && rows.front().size() == 1 && rows.front().front().empty())
        return;
    col = std::max(col, StringGrid::FixedCols);
    row = std::max(row, StringGrid::FixedRows);
    const long long lastNeeded =
        static_cast<long long>(row) + static_cast<long long>(rows.size()) - 1;
    while (LastDataRow(grid) < lastNeeded && grid.RowCount() < kMaxRowCount)
        AddRow(grid);
    for (std::size_t r = 0; r < rows.size() && row + int(r) <= LastDataRow(grid); ++r)
        for (std::size_t c = 0; c < rows[r].size() && col + int(c) < grid.ColCount(); ++c)
            grid.SetCell(col + int(c), row + int(r), rows[r][c]);
}

void EmptyCells(kvStringGrid& grid, CellRange range) {
    for (int row = std::max(range.top, StringGrid::FixedRows); row <= range.bottom; ++row)
        for (int col = std::max(range.left, StringGrid::FixedCols); col <= range.right; ++col)
            grid.SetCell(col, row, std::string());
}

} // namespace kel
