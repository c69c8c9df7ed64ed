#include "calc/fleet_speed.h"
#include "common/cp1251.h"
#include "table/commands.h"
#include "table/fleet_table.h"
#include "table/history.h"
#include "table/row_sort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel;
using Texts = std::vector<std::string>;

namespace {

// A table whose data rows hold `values` in column `col` and their place as "r1", "r2", ... in
// the Text column, so that the order after a sort can be read there.
void Fill(kvStringGrid& grid, int col, const Texts& values) {
    SetupFleetTable(grid);
    grid.SetRowCount(int(values.size()) + 1);
    for (int i = 0; i < int(values.size()); ++i) {
        grid.SetCell(kColN, i + 1, std::to_string(i + 1));
        grid.SetCell(col, i + 1, values[std::size_t(i)]);
        grid.SetCell(kColText, i + 1, "r" + std::to_string(i + 1));
    }
}

Texts Column(const kvStringGrid& grid, int col) {
    Texts texts;
    for (int row = 1; row < grid.RowCount(); ++row)
        texts.emplace_back(grid.Cell(col, row));
    return texts;
}

Texts Numbers(int count) {
    Texts texts;
    for (int i = 1; i <= count; ++i)
        texts.push_back(std::to_string(i));
    return texts;
}

std::string W(const char* utf8) {
    return *Utf8ToCp1251(utf8);
}

} // namespace

TEST(SortRows, OrdersByTheColumnsKindAndKeepsEqualKeysInOrder) {
    const struct {
        const char* name;
        int col;
        bool descending;
        Texts values;
        Texts order; // the Text column afterwards
    } cases[] = {
        // "abc" and "1,5" read as 0, "1e1" as 10: 10 and 1e1 keep their order either way.
        {"real_values",
         kColMassShip,
         false,
         {"10", "9.5", "abc", "1e1", "1,5", "-2"},
         {"r6", "r3", "r5", "r2", "r1", "r4"}},
        {"real_descending",
         kColMassShip,
         true,
         {"10", "9.5", "abc", "1e1", "1,5", "-2"},
         {"r1", "r4", "r2", "r3", "r5", "r6"}},
        // Count is read as a whole number: "2.5" is 0, "$10" is 16.
        {"count_whole_numbers",
         kColCount,
         false,
         {"$10", "2.5", "3", " 1 "},
         {"r2", "r4", "r3", "r1"}},
        {"beyond_double_at_the_ends",
         kColTechDrive,
         false,
         {"1e400", "5", "-1e400"},
         {"r3", "r2", "r1"}},
        {"speed_by_value", kColSpeed, false, {"12.5", "3.000", "100"}, {"r2", "r1", "r3"}},
        {"latin_before_cyrillic_case_ignored",
         kColNameShip,
         false,
         {W("яхта"), "banana", W("Ёж"), W("ель"), "Apple", W("Жук"), W("ангар")},
         {"r5", "r2", "r7", "r3", "r4", "r6", "r1"}},
        // Ё, ё, Е and е are one letter: these names are equal and keep their order both ways.
        {"yo_as_ye",
         kColNameShip,
         false,
         {W("ёлка"), W("Елка"), W("елка"), W("ЁЛКА")},
         {"r1", "r2", "r3", "r4"}},
        {"yo_as_ye_descending",
         kColNameShip,
         true,
         {W("ёлка"), W("Ель"), W("елка")},
         {"r2", "r1", "r3"}},
        {"surrounding_spaces_ignored", kColNameShip, false, {"  b", "a ", "-"}, {"r3", "r2", "r1"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        kvStringGrid grid;
        Fill(grid, test.col, test.values);
        for (int row = 1; row < grid.RowCount(); ++row)
            grid.SetCell(kColN, row, "9"); // numbered again by the sort
        SortRows(grid, test.col, test.descending);
        EXPECT_EQ(Column(grid, kColText), test.order);
        EXPECT_EQ(Column(grid, kColN), Numbers(int(test.values.size())));
        EXPECT_EQ(grid.Cell(kColMassShip, 0), "MassShip");
    }
}

TEST(SortRows, TotalsRowStaysAtTheBottomAndTheSortIsOneUndoableStep) {
    kvStringGrid grid;
    Fill(grid, kColMassShip, {"30", "10", "20"});
    for (int row = 1; row <= 3; ++row) {
        grid.SetCell(kColCount, row, "1");
        grid.SetCell(kColMassDrive, row, "5");
        grid.SetCell(kColTechDrive, row, "1");
    }
    std::string speed;
    CalculateFleet(grid, speed);
    ASSERT_TRUE(LastRowIsTotals(grid));
    const Texts before = Column(grid, kColMassShip);

    std::string speedText = speed;
    TableHistory history(grid, speedText);
    {
        HistoryStep step(history);
        SortRows(grid, kColMassShip, true);
    }
    EXPECT_EQ(Column(grid, kColText), (Texts{"r1", "r3", "r2", "-"}));
    EXPECT_EQ(Column(grid, kColN), (Texts{"1", "2", "3", "RES"}));
    EXPECT_EQ(grid.Cell(kColMassShip, 4), before[3]);

    ASSERT_EQ(history.StepCount(), 1u);
    history.Undo();
    EXPECT_EQ(Column(grid, kColMassShip), before);
    EXPECT_EQ(Column(grid, kColText), (Texts{"r1", "r2", "r3", "-"}));
    history.Redo();
    EXPECT_EQ(Column(grid, kColText), (Texts{"r1", "r3", "r2", "-"}));
}

TEST(TableSort, MarksTheSortedColumnUntilTheOrderMayBreak) {
    kvStringGrid grid;
    Fill(grid, kColMassShip, {"30", "10", "20"});
    TableSort sort(grid);

    sort.SortBy(kColN);
    EXPECT_EQ(grid.ColsForSort(), "");
    sort.SortBy(kColMassShip);
    EXPECT_EQ(grid.ColsForSort(), "3");
    EXPECT_FALSE(sort.Descending());
    EXPECT_TRUE(grid.IsSortHighlighted(kColMassShip, 0));
    sort.SortBy(kColMassShip);
    EXPECT_TRUE(sort.Descending());
    EXPECT_EQ(Column(grid, kColMassShip), (Texts{"30", "20", "10"}));

    // Changes that keep the order keep the mark.
    grid.SetCell(kColNameShip, 2, "x");
    grid.SetCell(kColMassShip, 2, "25");
    sort.Settle();
    EXPECT_EQ(grid.ColsForSort(), "3");
    std::string speed;
    CalculateFleet(grid, speed); // a totals row and blank fills: "0" stays in order
    sort.Settle();
    EXPECT_EQ(grid.ColsForSort(), "3");

    // A value out of order, and a new row at the bottom, break it.
    grid.SetCell(kColMassShip, 3, "40");
    sort.Settle();
    EXPECT_EQ(grid.ColsForSort(), "");
    EXPECT_EQ(sort.Column(), -1);

    sort.SortBy(kColMassShip);
    EXPECT_FALSE(sort.Descending()); // the mark was gone: ascending again
    AddRow(grid);
    grid.SetCell(kColMassShip, grid.RowCount() - 2, "1");
    sort.Settle();
    EXPECT_EQ(grid.ColsForSort(), "");
}

TEST(TableSort, UndoOfTheSortClearsTheMark) {
    kvStringGrid grid;
    Fill(grid, kColNameShip, {"b", "a", "c"});
    std::string speed;
    TableHistory history(grid, speed);
    TableSort sort(grid);
    {
        HistoryStep step(history);
        sort.SortBy(kColNameShip);
    }
    sort.Settle();
    EXPECT_EQ(grid.ColsForSort(), "1");
    history.Undo();
    sort.Settle();
    EXPECT_EQ(Column(grid, kColNameShip), (Texts{"b", "a", "c"}));
    EXPECT_EQ(grid.ColsForSort(), "");
}
