/*
 * Checks CalculateFleet, which fills in each row's speed, appends a "RES" row of totals and
 * returns the fleet's speed as text. The expected numbers follow 20 * drive mass * tech / ship
 * mass, for the fleet with both products summed over the ships. The fixture holds the grid and the
 * speed string; a test fills the grid, calls Calculate and looks at both. A totals row left at the
 * bottom by an earlier run is removed first, so running again is harmless to the sums.
 */
#include "calc/fleet_speed.h"
#include "calc/power_sum.h"
#include "common/error.h"
#include "table/fleet_table.h"
#include "test_support/expect_throw.h"
#include "test_support/power_sum_loop.h"

#include <gtest/gtest.h>

using namespace kel;

namespace {

using Row = std::vector<std::string>; // columns 1..7

class FleetSpeed : public ::testing::Test {
  protected:
    void SetUp() override { SetupFleetTable(grid); }

    // Takes columns 1 to 7 and numbers column 0 itself from 1. A test that wants a totals row must
    // therefore write "RES" into column 0 afterwards.
    void SetRows(const std::vector<Row>& rows) {
        grid.SetRowCount(int(rows.size()) + 1);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            grid.SetCell(0, int(r) + 1, std::to_string(r + 1));
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                grid.SetCell(int(c) + 1, int(r) + 1, rows[r][c]);
        }
    }
    Row Cells(int row) const {
        Row cells;
        for (int c = 0; c < 8; ++c)
            cells.emplace_back(grid.Cell(c, row));
        return cells;
    }
    void Calculate() { CalculateFleet(grid, speed); }

    kvStringGrid grid;
    // A value no calculation gives, so a test sees whether the speed was written, even when the
    // run throws.
    std::string speed = "old";
};

} // namespace

TEST_F(FleetSpeed, OneRow) {
    SetRows({{"Kite", "2", "50", "10", "1.5", "", ""}});
    Calculate();
    EXPECT_EQ(speed, "6.000");
    ASSERT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(Cells(1), (Row{"1", "Kite", "2", "50", "10", "1.5", "6.000", "-"}));
    // Totals are weighted by Count: 2 * 50 = 100 and 2 * 10 = 20. The speed is 20 * (2 * 10 * 1.5)
    // / 100 = 6.
    EXPECT_EQ(Cells(2), (Row{"RES", "-", "2", "100.000", "20.000", "-", "6.000", "-"}));
    EXPECT_EQ(grid.Row(), 1) << "the selection stays on the last row computed";
}

TEST_F(FleetSpeed, TowedRowLowersTheFleetSpeed) {
    SetRows({{"a", "1", "10", "5", "1"}, {"b", "1", "30", "0", "0"}});
    Calculate();
    EXPECT_EQ(grid.Cell(6, 1), "10.000");
    EXPECT_EQ(grid.Cell(6, 2), "0.000");
    // Row b adds mass but no power: 20 * (5 * 1) / (10 + 30) = 2.5.
    EXPECT_EQ(speed, "2.500");
}

TEST_F(FleetSpeed, ZeroMassGivesZeroSpeed) {
    SetRows({{"a", "3", "0", "5", "1"}});
    // The formula would divide by zero here; the speed is given as zero and no error is raised.
    Calculate();
    EXPECT_EQ(grid.Cell(6, 1), "0.000");
    EXPECT_EQ(speed, "0.000");
}

TEST_F(FleetSpeed, ZeroAndNegativeCountsGetASpeedButAddOnlyToTheCount) {
    SetRows({{"a", "0", "10", "5", "2"}, {"b", "-3", "10", "5", "2"}, {"c", "1", "10", "5", "1"}});
    Calculate();
    EXPECT_EQ(grid.Cell(6, 1), "20.000");
    EXPECT_EQ(grid.Cell(6, 2), "20.000");
    // The count is 0 - 3 + 1 = -2, but masses and power come from row c alone, hence 20 * 5 / 10 =
    // 10.
    EXPECT_EQ(Cells(4), (Row{"RES", "-", "-2", "10.000", "5.000", "-", "10.000", "-"}));
}

TEST_F(FleetSpeed, TotalCountWrapsAtThirtyTwoBits) {
    SetRows({{"a", "2147483647", "0", "0", "0"}, {"b", "2", "0", "0", "0"}});
    Calculate();
    // 2147483647 + 2 passes the largest 32-bit value and comes round to -2147483647.
    EXPECT_EQ(grid.Cell(2, 3), "-2147483647");
}

TEST_F(FleetSpeed, TwiceGivesTheSameTable) {
    SetRows({{"Kite", "2", "50", "10", "1.5"}, {"Ark", "1", "30", "0", "0"}});
    Calculate();
    std::vector<Row> first;
    for (int r = 0; r < grid.RowCount(); ++r)
        first.push_back(Cells(r));
    // The second run meets the first one's "RES" row; counted as a ship, it would double the
    // totals.
    Calculate();
    ASSERT_EQ(grid.RowCount(), int(first.size()));
    for (int r = 0; r < grid.RowCount(); ++r)
        EXPECT_EQ(Cells(r), first[std::size_t(r)]);
}

TEST_F(FleetSpeed, EmptyTable) {
    Calculate();
    // The set-up table has one blank data row. It is calculated like a ship row, its empty cells
    // filled with "-" or zeros.
    EXPECT_EQ(Cells(1), (Row{"1", "-", "0", "0", "0", "0", "0.000", "-"}));
    EXPECT_EQ(Cells(2), (Row{"RES", "-", "0", "0.000", "0.000", "-", "0.000", "-"}));
    EXPECT_EQ(speed, "0.000");
}

TEST_F(FleetSpeed, RESAboveTheLastRowIsAnOrdinaryRow) {
    SetRows({{"a", "1", "10", "5", "1"}, {"b", "1", "10", "5", "1"}});
    grid.SetCell(0, 1, "RES");
    // "RES" means totals only in the last row. Here row 1 is kept and counted, 1 + 1 = 2, and the
    // new totals go to row 3.
    Calculate();
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Cell(2, 3), "2");
}

TEST_F(FleetSpeed, OnlyATotalsRow) {
    SetRows({{"-", "5", "1.000", "1.000", "-", "9.000", "-"}});
    grid.SetCell(0, 1, "RES");
    // Removing the old totals leaves no data rows at all; the new ones start from zero and carry
    // over neither the 5 nor the 9.000.
    Calculate();
    ASSERT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(Cells(1), (Row{"RES", "-", "0", "0.000", "0.000", "-", "0.000", "-"}));
    EXPECT_EQ(Cells(0)[1], "NameShip") << "the header row stays as it was";
    EXPECT_EQ(speed, "0.000");
}

TEST_F(FleetSpeed, AFullTableHasNoRoomForTheTotals) {
    grid.SetRowCount(kMaxRowCount);
    EXPECT_THROW_MSG(Calculate(), Error, "Таблица заполнена: для строки итогов нет места");
    EXPECT_EQ(grid.RowCount(), kMaxRowCount);
    // The speed is reset before the run fails, so no outdated value stays beside the error.
    EXPECT_EQ(speed, "0.000");

    // An old totals row at the bottom makes the room for the new one.
    grid.SetCell(kColN, kMaxRowCount - 1, "RES");
    Calculate();
    EXPECT_EQ(grid.RowCount(), kMaxRowCount);
    EXPECT_EQ(grid.Cell(kColN, kMaxRowCount - 1), "RES");
}

TEST_F(FleetSpeed, DecimalCommaCountsAsZero) {
    SetRows({{"a", "1", "10", "1,5", "2"}});
    Calculate();
    // "1,5" is not read as a number, so the drive mass is 0 and so is the speed.
    EXPECT_EQ(grid.Cell(6, 1), "0.000");
}

TEST_F(FleetSpeed, OverflowStopsTheRunWhereItHappened) {
    // In row b 1e300 * 1e300 is far beyond the largest double, about 1.8e308.
    SetRows({{"a", "1", "10", "5", "1"},
             {"b", "1", "1e-300", "1e300", "1e300"},
             {"c", "1", "10", "5", "1"},
             {"RES", "", "", "", "", "", ""}});
    // The "RES" given above landed in the name column, so the marker is set here by hand.
    grid.SetCell(0, 4, "RES");
    EXPECT_THROW_MSG(Calculate(), Error, "Floating point overflow");
    EXPECT_EQ(speed, "0.000");
    EXPECT_EQ(grid.RowCount(), 4) << "the old totals row stays removed, no new one";
    EXPECT_EQ(grid.Cell(6, 1), "10.000") << "rows before keep their new speeds";
    EXPECT_EQ(grid.Cell(6, 2), "0") << "the failing row has no speed";
    // A plain "0", unlike the "0.000" of a calculated zero, shows that row c's turn never came.
    EXPECT_EQ(grid.Cell(6, 3), "0");
}

TEST_F(FleetSpeed, OverflowInTheSums) {
    // The row's own speed is fine, but 2 * 1e308 is more than a double holds, so the failure comes
    // from the totals.
    SetRows({{"a", "2", "1e308", "1", "1"}});
    EXPECT_THROW(Calculate(), Error);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(speed, "0.000");
}

TEST_F(FleetSpeed, PowerSumRoundsEveryAdditionToDouble) {
    // 2^53 + 1 is not a double: each addition of 1 to 2^53 rounds back (a tie, to even).
    EXPECT_EQ(AddRepeatedLoop(9007199254740992.0, 1.0L, 5), 9007199254740992.0);
    // Ten rounded additions of 0.1 end just below 1; a single multiplication would give 1.
    EXPECT_EQ(AddRepeatedLoop(0.0, 0.1L, 10), 0.9999999999999999);
    // The first addition already makes 1.8e308, just over the largest double.
    EXPECT_THROW(AddRepeatedLoop(1.7e308, 1e307L, 2), Error);
}

TEST_F(FleetSpeed, LargestCountsAddUpAtOnce) {
    // Every partial power sum is exact: below 2^32 a double holds quarters exactly.
    SetRows({{"a", "2147483647", "1", "1", "1"}, {"b", "2147483647", "3", "0.5", "0.5"}});
    // One addition per ship would take over four billion steps here. The power is 2147483647 *
    // 1.25, the mass 2147483647 * 4, and 20 * 1.25 / 4 = 6.25.
    Calculate();
    EXPECT_EQ(Cells(3),
              (Row{"RES", "-", "-2", "8589934588.000", "3221225470.500", "-", "6.250", "-"}));
}

TEST_F(FleetSpeed, TotalsOfDifferentLengthsEachHaveTheirOwnText) {
    // The ship mass beyond 10^13 is the longest text; the shorter ones after it keep theirs.
    SetRows({{"a", "2147483647", "25000", "0.5", "2"}});
    Calculate();
    // 2147483647 * 25000 = 53687091175000. The speed 20 * 0.5 * 2 / 25000 = 0.0008 is rounded to
    // three decimals.
    EXPECT_EQ(Cells(2), (Row{"RES", "-", "2147483647", "53687091175000.000", "1073741823.500", "-",
                             "0.001", "-"}));
    EXPECT_EQ(speed, "0.001");
}
