#include "common/error.h"
#include "table/clipboard.h"
#include "table/fleet_table.h"

#include <gtest/gtest.h>

using namespace kel;

namespace {

class Clipboard : public ::testing::Test {
  protected:
    void SetUp() override {
        SetupFleetTable(grid, numCols);
        grid.SetRowCount(4);
        for (int r = 1; r < 4; ++r) {
            grid.SetCell(0, r, std::to_string(r));
            for (int c = 1; c < 8; ++c)
                grid.SetCell(c, r, std::to_string(r) + std::to_string(c));
        }
    }
    void AddTotalsRow() {
        grid.SetRowCount(grid.RowCount() + 1);
        grid.SetCell(0, grid.RowCount() - 1, "RES");
        grid.SetCell(2, grid.RowCount() - 1, "total");
    }
    std::vector<std::string> Row(int r) const {
        std::vector<std::string> cells;
        for (int c = 0; c < 8; ++c)
            cells.push_back(grid.Cell(c, r));
        return cells;
    }

    kvStringGrid grid;
    TColSet numCols;
};

} // namespace

TEST_F(Clipboard, CopyGivesTabSeparatedLinesIncludingHeaders) {
    EXPECT_EQ(CopyRange(grid, {0, 0, 2, 1}), "N\tNameShip\tCount\n1\t11\t12\n");
    grid.SetCell(1, 1, "\xCB\xE0\xE4\xFC\xFF"); // "Ладья" in Windows-1251
    grid.SetCell(2, 1, "a\tb \"c\"");
    EXPECT_EQ(CopyRange(grid, {1, 1, 2, 1}), "Ладья\t\"a\tb \"\"c\"\"\"\n");
}

TEST_F(Clipboard, CopyThenPasteGivesTheSameCells) {
    grid.SetCell(1, 2, "a\tb \"c\"");
    grid.SetCell(3, 3, "\xCB\xE0\xE4\xFC\xFF");
    const std::string text = CopyRange(grid, {1, 2, 4, 3});
    kvStringGrid copy;
    TColSet cols;
    SetupFleetTable(copy, cols);
    copy.SetRowCount(4);
    PasteText(copy, 1, 2, text);
    for (int r = 2; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(copy.Cell(c, r), grid.Cell(c, r)) << c << "," << r;
}

TEST_F(Clipboard, PasteAddsRowsAboveTheTotalsRow) {
    AddTotalsRow(); // rows 1..3, totals in row 4
    const auto totals = Row(4);
    PasteText(grid, 1, 3, "a\tb\nc\td\ne\tf\n");
    ASSERT_EQ(grid.RowCount(), 7);
    EXPECT_EQ(Row(3)[1], "a");
    EXPECT_EQ(Row(4), (std::vector<std::string>{"4", "c", "d", "", "", "", "", ""}));
    EXPECT_EQ(Row(5)[0], "5");
    EXPECT_EQ(Row(5)[1], "e");
    EXPECT_EQ(Row(6), totals) << "the totals row moves down unchanged";
}

TEST_F(Clipboard, PasteClipsAtTheLastColumn) {
    PasteText(grid, 6, 1, "x\ty\tz\tw");
    EXPECT_EQ(Row(1), (std::vector<std::string>{"1", "11", "12", "13", "14", "15", "x", "y"}));
    EXPECT_EQ(grid.ColCount(), 8);
}

TEST_F(Clipboard, PasteFromTheHeadersStartsAtRowOneColumnOne) {
    PasteText(grid, 0, 0, "p\tq\r\nr\ts\r\n");
    EXPECT_EQ(grid.Cell(0, 0), "N");
    EXPECT_EQ(grid.Cell(1, 0), "NameShip");
    EXPECT_EQ(Row(1)[0], "1");
    EXPECT_EQ(Row(1)[1], "p");
    EXPECT_EQ(Row(1)[2], "q");
    EXPECT_EQ(Row(2)[1], "r");
    EXPECT_EQ(grid.RowCount(), 4) << "a trailing line break is not a row";
}

TEST_F(Clipboard, PastedLineBreaksInsideQuotesAndNulsBecomeSpaces) {
    // A spreadsheet cell of two lines; a cell of its own line break would split its saved column,
    // and a NUL would end it.
    using namespace std::string_literals;
    PasteText(grid, 1, 1, "\"Heavy\r\nCruiser\"\t\"a\nb\rc\"\tx\0y\n"s);
    EXPECT_EQ(Row(1)[1], "Heavy Cruiser");
    EXPECT_EQ(Row(1)[2], "a b c");
    EXPECT_EQ(Row(1)[3], "x y");
    EXPECT_EQ(Row(2)[1], "21");
    EXPECT_EQ(grid.RowCount(), 4);
}

TEST_F(Clipboard, RefusedPasteChangesNothing) {
    const auto before = grid.Column(1);
    try {
        PasteText(grid, 1, 1, "a\nb\nc\nd\n日本");
        FAIL() << "not refused";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Windows-1251"), std::string::npos);
    }
    EXPECT_EQ(grid.Column(1), before);
    EXPECT_EQ(grid.RowCount(), 4);
}

TEST_F(Clipboard, EmptyCellsKeepsTheHeadersAndNumbers) {
    EmptyCells(grid, {0, 0, 2, 2});
    EXPECT_EQ(grid.Cell(1, 0), "NameShip");
    EXPECT_EQ(Row(1), (std::vector<std::string>{"1", "", "", "13", "14", "15", "16", "17"}));
    EXPECT_EQ(Row(2)[0], "2");
    EXPECT_EQ(Row(2)[2], "");
    EXPECT_EQ(Row(3)[1], "31");
}
