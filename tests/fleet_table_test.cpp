/*
 * Checks the starting layout of the fleet grid, the filling of its blank cells and the test for a
 * totals row. The fixture gives each test a new grid that SetupFleetTable has laid out as a header
 * row and one data row. The grid's set of numeric columns decides whether a blank cell is filled
 * with "0" or with "-".
 */
#include "table/fleet_table.h"

#include <gtest/gtest.h>

using namespace kel;

class FleetTable : public ::testing::Test {
  protected:
    void SetUp() override { SetupFleetTable(grid); }
    kvStringGrid grid;
};

TEST_F(FleetTable, SetUp) {
    EXPECT_EQ(grid.ColCount(), 8);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Column(0), (std::vector<std::string>{"N", "1"}));
    const char* headers[] = {"N",         "NameShip",  "Count", "MassShip",
                             "MassDrive", "TechDrive", "Speed", "Text"};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(grid.Cell(c, 0), headers[c]);
    for (int c = 1; c < 8; ++c)
        EXPECT_EQ(grid.Cell(c, 1), "");
    EXPECT_EQ(grid.ColWidth(0), 36);
    EXPECT_EQ(grid.ColWidth(1), 96);
    EXPECT_EQ(grid.ColWidth(2), 64);
    EXPECT_EQ(grid.DefaultRowHeight(), 18);
    EXPECT_EQ(grid.NumCols(), (TColSet{2, 3, 4, 5, 6}));
}

TEST_F(FleetTable, FillBlankCells) {
    grid.SetRowCount(3);
    for (int c = 1; c < 8; ++c)
        grid.SetCell(c, 1, "   ");
    grid.SetCell(2, 2, " 5 ");
    // Blanks in column 0 and in the header row, the two places the fill has to pass over.
    grid.SetCell(0, 2, "");
    grid.SetCell(3, 0, "");
    FillBlankCells(grid);
    EXPECT_EQ(grid.Column(1), (std::vector<std::string>{"NameShip", "-", "-"}));
    for (int c = 2; c <= 6; ++c)
        EXPECT_EQ(grid.Cell(c, 1), "0") << c;
    EXPECT_EQ(grid.Cell(7, 1), "-");
    EXPECT_EQ(grid.Cell(2, 2), " 5 ") << "cells with text keep their spaces";
    EXPECT_EQ(grid.Cell(0, 2), "") << "column 0 is never filled";
    EXPECT_EQ(grid.Cell(3, 0), "") << "the header row is never filled";
}

TEST_F(FleetTable, FillFollowsColsIsNum) {
    // Replaces the numeric set 2 to 6 with column 7 alone, so column 2 now gets "-".
    grid.SetColsIsNum("7");
    FillBlankCells(grid);
    EXPECT_EQ(grid.Cell(7, 1), "0");
    EXPECT_EQ(grid.Cell(2, 1), "-");
    EXPECT_EQ(grid.NumCols(), (TColSet{7}));
}

TEST_F(FleetTable, HeaderOnlyIsLeftAlone) {
    grid.SetRowCount(1);
    FillBlankCells(grid);
    EXPECT_EQ(grid.Cell(1, 0), "NameShip");
}

TEST_F(FleetTable, TotalsRowIsTheExactMarkAfterTrimming) {
    // Spaces around the mark are ignored, but case counts: "res" is no totals mark.
    grid.SetCell(0, 1, " RES ");
    EXPECT_TRUE(LastRowIsTotals(grid));
    grid.SetCell(0, 1, "res");
    EXPECT_FALSE(LastRowIsTotals(grid));
}
