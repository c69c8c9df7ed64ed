#include "table/row_sort.h"

#include "common/error.h"
#include "common/str.h"
#include "table/fleet_table.h"
#include "table/literals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

namespace kel {

namespace {

// The weight of each Windows-1251 byte: lower case as upper case, Ё (A8, B8) as Е (C5). The
// code page has А .. Я at C0 .. DF in alphabetical order already, after every other character.
constexpr std::array<unsigned char, 256> kTextWeights = [] {
    std::array<unsigned char, 256> w{};
    for (int b = 0; b < 256; ++b)
        w[std::size_t(b)] = static_cast<unsigned char>(b);
    for (int b = 'a'; b <= 'z'; ++b)
        w[std::size_t(b)] = static_cast<unsigned char>(b - 'a' + 'A');
    for (int b = 0xE0; b <= 0xFF; ++b)
        w[std::size_t(b)] = static_cast<unsigned char>(b - 0x20);
    w[0xA8] = w[0xB8] = 0xC5;
    return w;
}();

// The value the calculation reads; a number beyond the range of a double, on which it would
// stop, sorts as an infinity of its sign.
double NumberOf(const kvStringGrid& grid, int col, int row) {
    if (col == kColCount)
        return grid.GetCellInt(col, row);
    try {
        return grid.GetCellFloat(col, row);
    } catch (const Error&) {
        return TrimmedSp(grid.Cell(col, row)).starts_with('-')
                   ? -std::numeric_limits<double>::infinity()
                   : std::numeric_limits<double>::infinity();
    }
}

// Rows a and b in the order of a sort by `col`: <0, 0 or >0.
int CompareRows(const kvStringGrid& grid, int col, bool numbers, int a, int b) {
    if (numbers) {
        const double x = NumberOf(grid, col, a), y = NumberOf(grid, col, b);
        return x < y ? -1 : y < x ? 1 : 0;
    }
    return CompareTextsRu(TrimmedSp(grid.Cell(col, a)), TrimmedSp(grid.Cell(col, b)));
}

} // namespace

bool IsSortableColumn(const kvStringGrid& grid, int col) {
    return col >= StringGrid::FixedCols && col < grid.ColCount();
}

int CompareTextsRu(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = kTextWeights[static_cast<unsigned char>(a[i])];
        const int y = kTextWeights[static_cast<unsigned char>(b[i])];
        if (x != y)
            return x - y;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

void SortRows(kvStringGrid& grid, int col, bool descending) {
    if (!IsSortableColumn(grid, col))
        return;
    const int last = LastDataRow(grid);
    if (last < 1)
        return;
    std::vector<int> order(static_cast<std::size_t>(last));
    std::iota(order.begin(), order.end(), 1);
    if (grid.NumCols().Contains(col)) {
        // Each cell read once, not once for each comparison.
        std::vector<double> keys(std::size_t(last) + 1);
        for (int row = 1; row <= last; ++row)
            keys[std::size_t(row)] = NumberOf(grid, col, row);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const double x = keys[std::size_t(a)], y = keys[std::size_t(b)];
            return descending ? y < x : x < y;
        });
    } else {
        // The weights of every text side by side, compared as bytes: a sort compares each text
        // some twenty times, and its weights are looked up once.
        std::string weights;
        std::vector<std::size_t> ends(static_cast<std::size_t>(last) + 1);
        for (int row = 1; row <= last; ++row) {
            for (const char c : TrimmedSp(grid.Cell(col, row)))
                weights += static_cast<char>(kTextWeights[static_cast<unsigned char>(c)]);
            ends[std::size_t(row)] = weights.size();
        }
        std::vector<std::pair<std::string_view, int>> keys(static_cast<std::size_t>(last));
        for (int row = 1; row <= last; ++row) {
            const std::size_t from = ends[std::size_t(row) - 1];
            keys[std::size_t(row) - 1] = {
                std::string_view(weights).substr(from, ends[std::size_t(row)] - from), row};
        }
        std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
            return descending ? b.first < a.first : a.first < b.first;
        });
        for (std::size_t i = 0; i < keys.size(); ++i)
            order[i] = keys[i].second;
    }
    for (int c = 0; c < grid.ColCount(); ++c) {
        const ColumnTexts& old = grid.Texts(c);
        // A column that the sort leaves as it is (all blanks, the numbers already in order) is
        // not written, so that the history keeps no copy of it.
        bool same = true;
        for (int i = 0; i < last && same; ++i)
            same = c == kColN ? old.Text(i + 1) == std::to_string(i + 1)
                              : old.Text(order[std::size_t(i)]) == old.Text(i + 1);
        if (same)
            continue;
        ColumnTexts texts;
        texts.Reserve(0, grid.RowCount());
        texts.Add(grid.Cell(c, 0));
        for (int i = 0; i < last; ++i) {
            if (c == kColN)
                texts.Add(std::to_string(i + 1));
            else
                texts.Add(old.Text(order[std::size_t(i)]));
        }
        for (int row = last + 1; row < grid.RowCount(); ++row)
            texts.Add(old.Text(row));
        grid.SetColumn(c, std::move(texts));
    }
}

TableSort::TableSort(kvStringGrid& grid) : grid_(grid) {
    grid_.AddObserver(this);
}

TableSort::~TableSort() {
    grid_.RemoveObserver(this);
}

void TableSort::SortBy(int col) {
    if (!IsSortableColumn(grid_, col))
        return;
    Settle();
    const bool descending = col == col_ && !descending_;
    sorting_ = true;
    SortRows(grid_, col, descending);
    sorting_ = false;
    col_ = col;
    descending_ = descending;
    grid_.SetColsForSort(std::to_string(col));
    touched_.clear();
    allTouched_ = false;
}

void TableSort::Settle() {
    if (col_ < 0)
        return;
    const int last = LastDataRow(grid_);
    const bool numbers = grid_.NumCols().Contains(col_);
    const auto inOrder = [&](int a, int b) {
        const int c = CompareRows(grid_, col_, numbers, a, b);
        return descending_ ? c >= 0 : c <= 0;
    };
    bool holds = true;
    const auto check = [&](int from, int to) {
        for (int row = std::max(from, 1); row < std::min(to, last) && holds; ++row)
            holds = inOrder(row, row + 1);
    };
    if (allTouched_)
        check(1, last);
    for (int row : touched_)
        check(row - 1, row + 1);
    touched_.clear();
    allTouched_ = false;
    if (!holds)
        Clear();
}

void TableSort::Clear() {
    col_ = -1;
    descending_ = false;
    grid_.SetColsForSort(std::string());
}

void TableSort::Touch(int firstRow, int count) {
    if (col_ < 0 || sorting_ || allTouched_)
        return;
    // Past a few hundred rows, checking the whole order once costs no more than the list.
    if (count > 256 || touched_.size() > 4096) {
        allTouched_ = true;
        touched_.clear();
        return;
    }
    for (int row = firstRow; row < firstRow + count; ++row)
        touched_.push_back(row);
}

void TableSort::CellAboutToChange(int col, int row) {
    if (col == col_)
        Touch(row, 1);
}

void TableSort::CellsAboutToChange(int col, int firstRow, int count) {
    if (col == col_)
        Touch(firstRow, count);
}

// New rows join the order at the bottom; a totals row there leaves it again.
void TableSort::RowCountChanged(int oldCount, int newCount) {
    if (newCount > oldCount)
        Touch(oldCount - 1, newCount - oldCount + 1);
}

void TableSort::ColCountAboutToChange(int, int) {
    if (!sorting_)
        Clear();
}

} // namespace kel
