#pragma once
// The cell store: rows x columns of 8-bit (Windows-1251) texts with one fixed header row and one
// fixed left column, the current cell, column widths and change notification. No Qt.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

// The table never holds more rows than this (far beyond any fleet); larger counts are cut to it.
inline constexpr int kMaxRowCount = 100000;

enum GridOption : std::uint32_t {
    goFixedVertLine = 1u << 0,
    goFixedHorzLine = 1u << 1,
    goVertLine = 1u << 2,
    goHorzLine = 1u << 3,
    goRangeSelect = 1u << 4,
    goDrawFocusSelected = 1u << 5,
    goColSizing = 1u << 6,
    goEditing = 1u << 7,
    goThumbTracking = 1u << 8,
};

// Told of every change of a StringGrid. The "About" calls come before a cell's text changes or
// rows or columns are added or dropped, the others after the change.
class GridObserver {
  public:
    virtual ~GridObserver() = default;
    // Only when the text really changes; the cell still holds its old one.
    virtual void CellAboutToChange(int /*col*/, int /*row*/) {}
    virtual void CellChanged(int /*col*/, int /*row*/) {}
    // Rows firstRow .. firstRow + count - 1 of a column at once, some of them perhaps keeping
    // their texts; unless an observer knows better, as a change of each of these cells.
    virtual void CellsAboutToChange(int col, int firstRow, int count) {
        for (int row = firstRow; row < firstRow + count; ++row)
            CellAboutToChange(col, row);
    }
    virtual void CellsChanged(int col, int firstRow, int count) {
        for (int row = firstRow; row < firstRow + count; ++row)
            CellChanged(col, row);
    }
    virtual void RowCountAboutToChange(int /*oldCount*/, int /*newCount*/) {}
    virtual void RowCountChanged(int /*oldCount*/, int /*newCount*/) {}
    virtual void ColCountAboutToChange(int /*oldCount*/, int /*newCount*/) {}
    virtual void ColCountChanged(int /*oldCount*/, int /*newCount*/) {}
    virtual void ColWidthsChanged() {}
    virtual void RowHeightChanged() {}
    virtual void CurrentCellChanged(int /*col*/, int /*row*/) {}
};

// The texts of one column, side by side in one buffer: no heap block per cell, so that a table
// of 100,000 rows is a few megabytes instead of 25. Gathered apart from a table (as a column file
// is read) and put in place by StringGrid::SetColumn in one step; the table keeps its columns so.
class ColumnTexts {
  public:
    // Cells below these are empty.
    int Count() const { return static_cast<int>(cells_.size()); }
    std::string_view Text(int i) const {
        if (std::size_t(i) >= cells_.size())
            return {};
        const Place& place = cells_[std::size_t(i)];
        return std::string_view(bytes_.data() + place.offset, place.size);
    }
    // The next cell down.
    void Add(std::string_view text) {
        cells_.push_back({bytes_.size(), text.size()});
        bytes_.append(text);
    }
    void Reserve(std::size_t bytes, int cells) {
        bytes_.reserve(bytes);
        cells_.reserve(std::size_t(cells));
    }
    // No cells, the room kept.
    void Clear() {
        bytes_.clear();
        cells_.clear();
        unused_ = 0;
    }

  private:
    friend class StringGrid;
    struct Place {
        std::size_t offset = 0;
        std::size_t size = 0;
    };
    // Cells from `count` down are emptied.
    void Truncate(int count);
    void Set(int i, std::string_view text);
    void Compact();

    std::string bytes_;
    std::vector<Place> cells_;
    std::size_t unused_ = 0; // bytes that no cell holds any more
};

class StringGrid {
  public:
    static constexpr int FixedRows = 1;
    static constexpr int FixedCols = 1;

    StringGrid();
    virtual ~StringGrid() = default;
    StringGrid(const StringGrid&) = delete;
    StringGrid& operator=(const StringGrid&) = delete;

    int RowCount() const { return rowCount_; }
    // Below 1 is taken as 1, above kMaxRowCount as kMaxRowCount. Dropped rows lose their texts.
    void SetRowCount(long long count);
    int ColCount() const { return static_cast<int>(cols_.size()); }
    void SetColCount(long long count);

    // Empty for a cell outside the table. The text stays valid until its column next changes.
    std::string_view Cell(int col, int row) const {
        return Inside(col, row) ? cols_[std::size_t(col)].Text(row) : std::string_view();
    }
    // The texts of a column, for reading it whole: rows from its Count() down are empty, and so
    // is every row of a column outside the table.
    const ColumnTexts& Texts(int col) const {
        static const ColumnTexts none;
        return col >= 0 && col < ColCount() ? cols_[std::size_t(col)] : none;
    }
    // Ignored outside the table. The text may be one of the table's own.
    void SetCell(int col, int row, std::string_view text);
    // Cells (col, firstRow + i) take texts i, as far as the table reaches. Observers hear of it
    // once, as of a change of each of these cells: a paste of many rows costs no call a cell.
    void SetCells(int col, int firstRow, const ColumnTexts& texts);

    // The current cell. With data rows present, it always stands on one (row >= 1);
    // with the header row alone it is row 0.
    int Row() const { return row_; }
    int Col() const { return col_; }
    void SetRow(int row);
    void SetCol(int col);

    int ColWidth(int col) const;
    void SetColWidth(int col, int width);
    int DefaultColWidth() const { return defaultColWidth_; }
    // Drops every column's own width.
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int height);

    std::uint32_t Options() const { return options_; }
    void SetOptions(std::uint32_t options) { options_ = options; }

    void EmptyRow(int row);
    // Every cell of row `to` takes the text of the same column of row `from`.
    void CopyRow(int from, int to);
    // Line k is cell (col, k), for k = 0 .. RowCount - 1.
    std::vector<std::string> Column(int col) const;
    // Cell (col, k) takes text k, for every row; cells beyond the texts are emptied, texts beyond
    // the last row dropped. Observers hear of it as of a change of every cell of the column.
    void SetColumn(int col, ColumnTexts texts);

    void AddObserver(GridObserver* observer);
    void RemoveObserver(GridObserver* observer);

  private:
    bool Inside(int col, int row) const {
        return col >= 0 && col < ColCount() && row >= 0 && row < rowCount_;
    }
    void MoveCurrent(int col, int row);
    template <typename F> void Notify(F&& f) {
        for (GridObserver* o : observers_)
            f(*o);
    }

    std::vector<ColumnTexts> cols_;
    int rowCount_ = 1;
    int row_ = 0;
    int col_ = 0;
    std::vector<int> colWidths_; // 0 = the default width
    int defaultColWidth_ = 64;
    int defaultRowHeight_ = 24;
    std::uint32_t options_ = 0;
    std::vector<GridObserver*> observers_;
};

} // namespace kel
