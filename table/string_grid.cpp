/*
 * Stores a table of texts column by column: each column keeps its texts in one byte buffer, with
 * an offset and a size for each row, and counts the bytes that no row uses any more. A change of
 * cells or of the row or column count is announced to the observers both before and after it
 * happens, so the first call still finds the old contents. Moves of the current cell and new
 * widths or heights are announced only afterwards. The current cell is corrected before observers
 * hear that a count has changed.
 */
#include "table/string_grid.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace kel {

namespace {

// A column's unused bytes are given back once there are more of them than of texts, and at
// least this many: every calculation rewrites its speeds, and compacting after each would cost
// more than it keeps.
constexpr std::size_t kCompactFrom = 64 * 1024;

// Clamped while still a long long, so a huge request is cut to `max` before it is narrowed to int,
// and 0 or less becomes 1.
int ClampCount(long long count, long long max) {
    return static_cast<int>(std::clamp(count, 1LL, max));
}

// The current row or column: on the first movable line when there is one, else 0.
int ClampCurrent(int index, int count, int fixed) {
    // With only fixed lines left, the clamp's lower bound would exceed its upper one, which
    // std::clamp does not allow; hence the separate 0.
    return count > fixed ? std::clamp(index, fixed, count - 1) : 0;
}

} // namespace

StringGrid::StringGrid() : cols_(2), rowCount_(2), row_(1), col_(1) {
    colWidths_.assign(2, 0);
}

void ColumnTexts::Truncate(int count) {
    for (std::size_t i = std::size_t(count); i < cells_.size(); ++i)
        unused_ += cells_[i].size;
    if (std::size_t(count) < cells_.size())
        cells_.resize(std::size_t(count));
}

void ColumnTexts::Set(int i, std::string_view text) {
    // Rows added to the table take no room until a text reaches them.
    if (std::size_t(i) >= cells_.size()) {
        if (text.empty())
            return;
        cells_.resize(std::size_t(i) + 1);
    }
    Place& cell = cells_[std::size_t(i)];
    // A text that fits overwrites the old one in place: 4 bytes over 10 leave 6 unused, and the
    // cell then counts as 4 long, so a later text of 8 is appended instead.
    if (text.size() <= cell.size) {
        // memmove: the new text may be a part of the old one.
        if (!text.empty())
            std::memmove(bytes_.data() + cell.offset, text.data(), text.size());
        unused_ += cell.size - text.size();
        cell.size = text.size();
        return;
    }
    const char* const begin = bytes_.data();
    // The std function objects order unrelated pointers too, which the built-in comparisons do not
    // promise.
    if (std::greater_equal<const char*>()(text.data(), begin) &&
        std::less<const char*>()(text.data(), begin + bytes_.size())) {
        // A text of this column would move while the bytes grow.
        const std::string copy(text);
        Set(i, copy);
        return;
    }
    unused_ += cell.size;
    // The offset is the buffer's size before the append, so this must come first.
    cell = {bytes_.size(), text.size()};
    bytes_.append(text);
    // Both conditions must hold: with 64 KiB unused, a buffer of 100 KiB is compacted, while one
    // of 200 KiB waits until more than 100 KiB are unused.
    if (unused_ >= kCompactFrom && unused_ > bytes_.size() / 2)
        Compact();
}

// Copies the used bytes in row order into a new buffer, so pointers into the old one are no longer
// valid afterwards.
void ColumnTexts::Compact() {
    std::string bytes;
    bytes.reserve(bytes_.size() - unused_);
    for (Place& cell : cells_) {
        const std::size_t offset = bytes.size();
        bytes.append(bytes_, cell.offset, cell.size);
        cell.offset = offset;
    }
    bytes_ = std::move(bytes);
    unused_ = 0;
}

void StringGrid::SetRowCount(long long count) {
    const int oldCount = RowCount();
    const int newCount = ClampCount(count, kMaxRowCount);
    if (newCount == oldCount)
        return;
    Notify([&](GridObserver& o) { o.RowCountAboutToChange(oldCount, newCount); });
    rowCount_ = newCount;
    for (ColumnTexts& column : cols_) {
        column.Truncate(newCount);
        // Storage goes back only after a large drop: every calculation drops the totals row and
        // appends it again, and giving back the room of one row would move all rows twice.
        if (newCount < oldCount && column.cells_.capacity() / 2 > column.cells_.size()) {
            column.cells_.shrink_to_fit();
            // Must precede the shrinking of the bytes, since Truncate only counts the dropped
            // texts as unused and leaves them in the buffer.
            column.Compact();
            column.bytes_.shrink_to_fit();
        }
    }
    const int oldRow = row_;
    // With row 9 current, a cut to 5 rows makes it row 4. Growth matters as well: from 0, when
    // only the fixed row was left, it returns to the first movable row.
    row_ = ClampCurrent(newCount <= row_ ? newCount - 1 : row_, newCount, FixedRows);
    Notify([&](GridObserver& o) { o.RowCountChanged(oldCount, newCount); });
    if (row_ != oldRow)
        Notify([&](GridObserver& o) { o.CurrentCellChanged(col_, row_); });
}

void StringGrid::SetColCount(long long count) {
    const int oldCount = ColCount();
    const int newCount = ClampCount(count, 1LL << 30);
    if (newCount == oldCount)
        return;
    Notify([&](GridObserver& o) { o.ColCountAboutToChange(oldCount, newCount); });
    cols_.resize(std::size_t(newCount));
    // A new column gets 0, which stands for the default width.
    colWidths_.resize(std::size_t(newCount), 0);
    const int oldCol = col_;
    col_ = ClampCurrent(newCount <= col_ ? newCount - 1 : col_, newCount, FixedCols);
    Notify([&](GridObserver& o) { o.ColCountChanged(oldCount, newCount); });
    if (col_ != oldCol)
        Notify([&](GridObserver& o) { o.CurrentCellChanged(col_, row_); });
}

void StringGrid::SetCell(int col, int row, std::string_view text) {
    if (!Inside(col, row))
        return;
    ColumnTexts& column = cols_[std::size_t(col)];
    if (column.Text(row) == text)
        return;
    Notify([&](GridObserver& o) { o.CellAboutToChange(col, row); });
    column.Set(row, text);
    Notify([&](GridObserver& o) { o.CellChanged(col, row); });
}

void StringGrid::SetCells(int col, int firstRow, const ColumnTexts& texts) {
    if (!Inside(col, firstRow))
        return;
    // Texts that would run past the bottom are dropped: 5 texts from row 8 of a 10-row table write
    // 2.
    const int count = std::min(texts.Count(), rowCount_ - firstRow);
    if (count <= 0)
        return;
    Notify([&](GridObserver& o) { o.CellsAboutToChange(col, firstRow, count); });
    ColumnTexts& column = cols_[std::size_t(col)];
    for (int i = 0; i < count; ++i)
        column.Set(firstRow + i, texts.Text(i));
    Notify([&](GridObserver& o) { o.CellsChanged(col, firstRow, count); });
}

void StringGrid::MoveCurrent(int col, int row) {
    col = ClampCurrent(col, ColCount(), FixedCols);
    row = ClampCurrent(row, RowCount(), FixedRows);
    if (col == col_ && row == row_)
        return;
    col_ = col;
    row_ = row;
    Notify([&](GridObserver& o) { o.CurrentCellChanged(col_, row_); });
}

void StringGrid::SetRow(int row) {
    MoveCurrent(col_, row);
}

void StringGrid::SetCol(int col) {
    MoveCurrent(col, row_);
}

int StringGrid::ColWidth(int col) const {
    if (col < 0 || col >= ColCount() || colWidths_[std::size_t(col)] == 0)
        return defaultColWidth_;
    return colWidths_[std::size_t(col)];
}

void StringGrid::SetColWidth(int col, int width) {
    if (col < 0 || col >= ColCount() || width < 0 || ColWidth(col) == width)
        return;
    // Kept as 0 when equal to the default, so the column follows a later change of it.
    colWidths_[std::size_t(col)] = width == defaultColWidth_ ? 0 : width;
    Notify([](GridObserver& o) { o.ColWidthsChanged(); });
}

void StringGrid::SetDefaultColWidth(int width) {
    defaultColWidth_ = width;
    // Drops the widths set for single columns, so this has an effect even when the default itself
    // stays the same.
    std::fill(colWidths_.begin(), colWidths_.end(), 0);
    Notify([](GridObserver& o) { o.ColWidthsChanged(); });
}

void StringGrid::SetDefaultRowHeight(int height) {
    if (height == defaultRowHeight_)
        return;
    defaultRowHeight_ = height;
    Notify([](GridObserver& o) { o.RowHeightChanged(); });
}

void StringGrid::EmptyRow(int row) {
    // Going through SetCell means that cells already blank cause no notice.
    for (int col = 0; col < ColCount(); ++col)
        SetCell(col, row, std::string());
}

void StringGrid::CopyRow(int from, int to) {
    // Only `from` is checked here; SetCell ignores a `to` outside the table.
    if (!Inside(0, from) || from == to)
        return;
    for (int col = 0; col < ColCount(); ++col)
        SetCell(col, to, Cell(col, from));
}

std::vector<std::string> StringGrid::Column(int col) const {
    std::vector<std::string> lines(static_cast<std::size_t>(rowCount_));
    if (col >= 0 && col < ColCount())
        for (int row = 0; row < rowCount_; ++row)
            lines[std::size_t(row)] = cols_[std::size_t(col)].Text(row);
    return lines;
}

void StringGrid::SetColumn(int col, ColumnTexts texts) {
    if (col < 0 || col >= ColCount())
        return;
    Notify([&](GridObserver& o) { o.CellsAboutToChange(col, 0, rowCount_); });
    // Surplus texts are cut, so the column never holds more rows than the table.
    texts.Truncate(rowCount_);
    cols_[std::size_t(col)] = std::move(texts);
    Notify([&](GridObserver& o) { o.CellsChanged(col, 0, rowCount_); });
}

void StringGrid::AddObserver(GridObserver* observer) {
    // Only the pointer is kept, so an observer must remove itself before it is destroyed, as
    // TableSort does in its destructor.
    observers_.push_back(observer);
}

void StringGrid::RemoveObserver(GridObserver* observer) {
    std::erase(observers_, observer);
}

} // namespace kel
