#include "table/string_grid.h"

#include <algorithm>

namespace kel {

namespace {

const std::string kNoText;

int ClampCount(long long count, long long max) {
    return static_cast<int>(std::clamp(count, 1LL, max));
}

// The current row or column: on the first movable line when there is one, else 0.
int ClampCurrent(int index, int count, int fixed) {
    return count > fixed ? std::clamp(index, fixed, count - 1) : 0;
}

} // namespace

StringGrid::StringGrid() : cols_(2, std::vector<std::string>(2)), rowCount_(2), row_(1), col_(1) {
    colWidths_.assign(2, 0);
}

void StringGrid::SetRowCount(long long count) {
    const int oldCount = RowCount();
    const int newCount = ClampCount(count, kMaxRowCount);
    if (newCount == oldCount)
        return;
    Notify([&](GridObserver& o) { o.RowCountAboutToChange(oldCount, newCount); });
    rowCount_ = newCount;
    for (auto& cells : cols_) {
        cells.resize(std::size_t(newCount));
        // Storage goes back only after a large drop: every calculation drops the totals row and
        // appends it again, and giving back the room of one row would move all rows twice.
        if (newCount < oldCount && cells.capacity() / 2 > cells.size())
            cells.shrink_to_fit();
    }
    const int oldRow = row_;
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
    cols_.resize(std::size_t(newCount), std::vector<std::string>(std::size_t(rowCount_)));
    colWidths_.resize(std::size_t(newCount), 0);
    const int oldCol = col_;
    col_ = ClampCurrent(newCount <= col_ ? newCount - 1 : col_, newCount, FixedCols);
    Notify([&](GridObserver& o) { o.ColCountChanged(oldCount, newCount); });
    if (col_ != oldCol)
        Notify([&](GridObserver& o) { o.CurrentCellChanged(col_, row_); });
}

bool StringGrid::Inside(int col, int row) const {
    return col >= 0 && col < ColCount() && row >= 0 && row < rowCount_;
}

const std::string& StringGrid::Cell(int col, int row) const {
    return Inside(col, row) ? cols_[std::size_t(col)][std::size_t(row)] : kNoText;
}

void StringGrid::SetCell(int col, int row, std::string text) {
    if (!Inside(col, row))
        return;
    auto& cell = cols_[std::size_t(col)][std::size_t(row)];
    if (cell == text)
        return;
    Notify([&](GridObserver& o) { o.CellAboutToChange(col, row); });
    cell = std::move(text);
    Notify([&](GridObserver& o) { o.CellChanged(col, row); });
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
    colWidths_[std::size_t(col)] = width == defaultColWidth_ ? 0 : width;
    Notify([](GridObserver& o) { o.ColWidthsChanged(); });
}

void StringGrid::SetDefaultColWidth(int width) {
    defaultColWidth_ = width;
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
    for (int col = 0; col < ColCount(); ++col)
        SetCell(col, row, std::string());
}

void StringGrid::CopyRow(int from, int to) {
    if (!Inside(0, from) || from == to)
        return;
    for (int col = 0; col < ColCount(); ++col)
        SetCell(col, to, Cell(col, from));
}

std::vector<std::string> StringGrid::Column(int col) const {
    if (col < 0 || col >= ColCount())
        return std::vector<std::string>(std::size_t(rowCount_));
    return cols_[std::size_t(col)];
}

void StringGrid::AddObserver(GridObserver* observer) {
    observers_.push_back(observer);
}

void StringGrid::RemoveObserver(GridObserver* observer) {
    std::erase(observers_, observer);
}

} // namespace kel
