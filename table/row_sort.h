#pragma once
// Sorting the fleet table's data rows by one column, and the mark of the sorted column in
// ColsForSort that lasts while the order holds. No Qt.

#include "table/kv_string_grid.h"

#include <string_view>
#include <vector>

namespace kel {

// Columns 1 .. 7: column 0 only numbers the rows.
bool IsSortableColumn(const kvStringGrid& grid, int col);

// Russian alphabetical order of Windows-1251 texts, regardless of case, Ё as Е; other
// characters by their code, Latin letters regardless of case. <0, 0 or >0.
int CompareTextsRu(std::string_view a, std::string_view b);

// Sorts the data rows by `col`, keeping the order of rows with equal keys: numeric columns by
// the value the calculation reads (a text that is no number as 0), the others by their text,
// trimmed of spaces. A totals row at the bottom stays there, and column 0 is numbered 1, 2, 3 ...
// again. Each column changes in one piece.
void SortRows(kvStringGrid& grid, int col, bool descending);

// Sorts the table and keeps its ColsForSort: the sorted column until a change of the table may
// have broken the order, then empty. Changes are seen as they happen; whether they broke the
// order is decided by Settle, which the owner of the table calls once a command or an edit ends.
class TableSort : private GridObserver {
  public:
    explicit TableSort(kvStringGrid& grid);
    ~TableSort() override;
    TableSort(const TableSort&) = delete;
    TableSort& operator=(const TableSort&) = delete;

    // Ascending, or descending when the table is sorted ascending by this column now.
    // Ignored for column 0 and columns outside the table.
    void SortBy(int col);
    // -1 while no order holds.
    int Column() const { return col_; }
    bool Descending() const { return descending_; }

    // Clears the mark when one of the rows changed since the last call is out of order.
    void Settle();

  private:
    void Clear();
    void Touch(int firstRow, int count);
    void CellAboutToChange(int col, int row) override;
    void CellsAboutToChange(int col, int firstRow, int count) override;
    void RowCountChanged(int oldCount, int newCount) override;
    void ColCountAboutToChange(int oldCount, int newCount) override;

    kvStringGrid& grid_;
    int col_ = -1;
    bool descending_ = false;
    bool sorting_ = false;
    bool allTouched_ = false;
    std::vector<int> touched_; // rows changed since the last Settle
};

} // namespace kel
