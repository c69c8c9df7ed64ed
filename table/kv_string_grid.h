#pragma once
// kvStringGrid: the fleet table's grid, the cell store with its numeric-column and highlighted-
// header lists, typed reads of data cells and the parsing of column lists. No Qt.

#include "table/string_grid.h"
#include "table/word_list.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kel {

// The column numbers 0..255 of a list such as "2 3 4 5 6" or "1,7"; other words are skipped.
TColSet ParseColList(std::string_view text);

class kvStringGrid : public StringGrid {
  public:
    kvStringGrid();

    const std::string& ColsIsNum() const { return colsIsNum_; }
    void SetColsIsNum(std::string list);
    // The columns of ColsIsNum, parsed once when the list is set.
    const TColSet& NumCols() const { return numCols_; }
    const std::string& ColsForSort() const { return colsForSort_; }
    void SetColsForSort(std::string list) { colsForSort_ = std::move(list); }

    // The header row reads as empty, 0 and 0.0; so does a negative column.
    std::string GetCellText(int acol, int arow) const;
    std::int32_t GetCellInt(int acol, int arow) const;
    // Throws "Floating point overflow" for a number beyond the range of a double.
    double GetCellFloat(int acol, int arow) const;
    // How the text of a data cell reads in GetCellInt and GetCellFloat, for a caller that holds
    // the text already.
    static std::int32_t TextInt(std::string_view text);
    static double TextFloat(std::string_view text);

    // Whether cell (acol, arow) is the header of a ColsForSort column, painted highlighted: a red
    // background with the text in white at (left + 2, top + 2).
    bool IsSortHighlighted(int acol, int arow) const;
    // Stores ColsForSort back without its surrounding spaces, as every painting of a header does.
    void TrimColsForSort();

  private:
    std::string colsIsNum_;
    TColSet numCols_;
    std::string colsForSort_;
};

} // namespace kel
