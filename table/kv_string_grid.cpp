#include "table/kv_string_grid.h"

#include "common/str.h"
#include "table/literals.h"

namespace kel {

namespace {

// A column list holds at most 255 words: the word number is one byte.
constexpr int kMaxListWords = 255;

// Calls visit(value) for each word of a column list that is an integer literal, in order,
// until the words end or visit returns true.
template <typename Visit> void VisitListNumbers(std::string_view list, Visit visit) {
    std::string word;
    for (int n = 1; n <= kMaxListWords && GetWord(ListDelims(), list, std::uint8_t(n), word); ++n) {
        TrimSet(ListDelims(), word);
        if (const auto value = ParseIntLiteral(word); value && visit(*value))
            return;
    }
}

} // namespace

TColSet ParseColList(std::string_view text) {
    TColSet result;
    VisitListNumbers(TrimmedSp(text), [&](std::int32_t column) {
        result.Include(column);
        return false;
    });
    return result;
}

kvStringGrid::kvStringGrid() {
    SetDefaultRowHeight(18);
    SetDefaultColWidth(36);
    SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect |
               goDrawFocusSelected | goColSizing | goThumbTracking);
    SetRowCount(2);
    SetColCount(3);
}

void kvStringGrid::SetColsIsNum(std::string list) {
    numCols_ = ParseColList(list);
    colsIsNum_ = std::move(list);
}

std::string kvStringGrid::GetCellText(int acol, int arow) const {
    if (acol < 0 || arow <= 0)
        return {};
    std::string text;
    AssignTrimmed(Cell(acol, arow), text);
    return text;
}

std::int32_t kvStringGrid::GetCellInt(int acol, int arow) const {
    if (acol < 0 || arow <= 0)
        return 0;
    return TextInt(Cell(acol, arow));
}

double kvStringGrid::GetCellFloat(int acol, int arow) const {
    if (acol < 0 || arow <= 0)
        return 0.0;
    return TextFloat(Cell(acol, arow));
}

// Read in place: the typed reads run for cells of every row, and a trimmed copy of each would
// cost more than reading its number. The readers step over leading spaces themselves.
std::int32_t kvStringGrid::TextInt(std::string_view text) {
    const IntLiteral literal = ReadIntLiteral(TrimmedRightSp(text));
    return literal.ok ? literal.value : 0;
}

double kvStringGrid::TextFloat(std::string_view text) {
    const RealLiteral literal = ReadRealLiteral(TrimmedRightSp(text));
    return literal.ok ? literal.value : 0.0;
}

void kvStringGrid::TrimColsForSort() {
    TrimSp(colsForSort_);
}

bool kvStringGrid::IsSortHighlighted(int acol, int arow) const {
    if (arow != 0)
        return false;
    bool match = false;
    VisitListNumbers(TrimmedSp(colsForSort_),
                     [&](std::int32_t column) { return match = column == acol; });
    return match;
}

} // namespace kel
