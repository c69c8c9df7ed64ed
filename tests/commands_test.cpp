/*
 * Runs the table commands on small grids and compares the cells and, in the main test, the current
 * row with what is expected. Load fills a grid from nested vectors and Contents reads it back into
 * the same form, so a case is a table before and a table after. The later tests cover commands in
 * sequence, the row limit and adding several rows at once.
 */
#include "table/commands.h"
#include "table/string_grid.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kel;

namespace {

// Rows of three columns (N, a name, a count), row 0 the header; enough for the commands,
// which treat every column alike.
using Table = std::vector<std::vector<std::string>>;

const std::vector<std::string> kHeader = {"N", "Name", "Count"};

// Each row of the table needs three cells, as the inner loop reads them unchecked. Setting the
// current row is left to the caller.
void Load(kvStringGrid& grid, const Table& table) {
    grid.SetColCount(3);
    grid.SetRowCount(int(table.size()));
    for (std::size_t r = 0; r < table.size(); ++r)
        for (std::size_t c = 0; c < 3; ++c)
            grid.SetCell(int(c), int(r), table[r][c]);
}

Table Contents(const kvStringGrid& grid) {
    Table table;
    for (int r = 0; r < grid.RowCount(); ++r)
        table.push_back({std::string(grid.Cell(0, r)), std::string(grid.Cell(1, r)),
                         std::string(grid.Cell(2, r))});
    return table;
}

} // namespace

TEST(TableCommands, ChangeTheTableAsTheUserExpects) {
    // A new row is numbered by its position, not from its neighbours: after "7" and "" the third
    // data row gets "3". A bottom row marked RES, even with spaces around it, stays last, and the
    // new row goes in above it.
    struct Case {
        const char* name;
        Table before;
        int currentRow;
        void (*command)(kvStringGrid&);
        Table after;
        // Deleting row 3, the last, moves the current row to 2; adding to a bare header moves it
        // from 0 to 1.
        int rowAfter;
    } cases[] = {
        {"add_keeps_totals_last",
         {kHeader, {"1", "a", "1"}, {"2", "b", "2"}, {"3", "c", "3"}, {"RES", "-", "6"}},
         2,
         AddRow,
         {kHeader,
          {"1", "a", "1"},
          {"2", "b", "2"},
          {"3", "c", "3"},
          {"4", "", ""},
          {"RES", "-", "6"}},
         2},
        {"add_without_totals",
         {kHeader, {"1", "a", "1"}, {"2", "b", "2"}, {"3", "c", "3"}},
         3,
         AddRow,
         {kHeader, {"1", "a", "1"}, {"2", "b", "2"}, {"3", "c", "3"}, {"4", "", ""}},
         3},
        {"add_never_renumbers",
         {kHeader, {"7", "a", "1"}, {"", "b", "2"}},
         1,
         AddRow,
         {kHeader, {"7", "a", "1"}, {"", "b", "2"}, {"3", "", ""}},
         1},
        {"add_above_totals_in_row_1",
         {kHeader, {" RES ", "-", "0"}},
         1,
         AddRow,
         {kHeader, {"1", "", ""}, {" RES ", "-", "0"}},
         1},
        {"add_to_header_only", {kHeader}, 0, AddRow, {kHeader, {"1", "", ""}}, 1},
        {"delete_drops_the_last_row",
         {kHeader, {"1", "a", "1"}, {"2", "b", "2"}, {"RES", "-", "3"}},
         3,
         DeleteLastRow,
         {kHeader, {"1", "a", "1"}, {"2", "b", "2"}},
         2},
        {"delete_stops_at_row_1",
         {kHeader, {"1", "a", "1"}},
         1,
         DeleteLastRow,
         {kHeader, {"1", "a", "1"}},
         1},
        {"empty_current_row",
         {kHeader, {"1", "a", "1"}, {"2", "b", "2"}, {"3", "c", "3"}, {"4", "d", "4"}},
         2,
         EmptyCurrentRow,
         {kHeader, {"1", "a", "1"}, {"2", "", ""}, {"3", "c", "3"}, {"4", "d", "4"}},
         2},
        {"empty_totals_row_numbers_it",
         {kHeader, {"1", "a", "1"}, {"RES", "-", "1"}},
         2,
         EmptyCurrentRow,
         {kHeader, {"1", "a", "1"}, {"2", "", ""}},
         2},
        {"empty_current_row_spares_the_headers", {kHeader}, 0, EmptyCurrentRow, {kHeader}, 0},
        {"empty_table",
         {kHeader, {"1", "a", "1"}, {"2", "b", "2"}, {"RES", "-", "3"}},
         3,
         EmptyTable,
         {kHeader, {"1", "", ""}},
         1},
        {"empty_table_from_header_only", {kHeader}, 0, EmptyTable, {kHeader, {"1", "", ""}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvStringGrid grid;
        Load(grid, c.before);
        grid.SetRow(c.currentRow);
        // Stops the test if the start row did not take, as rowAfter would then prove nothing.
        ASSERT_EQ(grid.Row(), c.currentRow);
        c.command(grid);
        EXPECT_EQ(Contents(grid), c.after);
        EXPECT_EQ(grid.Row(), c.rowAfter);
    }
}

TEST(TableCommands, RowsDeletedBeforeNeverComeBack) {
    kvStringGrid grid;
    Load(grid, {kHeader, {"1", "a", "1"}, {"2", "b", "2"}, {"3", "c", "3"}});
    // Leaves the header and a blank row 1, so the AddRow below brings row 2 back into use; its old
    // "b" must not show through.
    EmptyTable(grid);
    AddRow(grid);
    EXPECT_EQ(Contents(grid), (Table{kHeader, {"1", "", ""}, {"2", "", ""}}));
    DeleteLastRow(grid);
    AddRow(grid);
    EXPECT_EQ(Contents(grid), (Table{kHeader, {"1", "", ""}, {"2", "", ""}}));
}

TEST(TableCommands, AddRowOnAFullTableChangesNothing) {
    kvStringGrid grid;
    Load(grid, {kHeader, {"1", "a", "1"}});
    grid.SetRowCount(kMaxRowCount);
    // With the mark in the last row, a new row would belong just above it; the final check shows
    // that no number was written there.
    grid.SetCell(0, kMaxRowCount - 1, "RES");
    AddRow(grid);
    EXPECT_EQ(grid.RowCount(), kMaxRowCount);
    EXPECT_EQ(grid.Cell(0, kMaxRowCount - 1), "RES");
    EXPECT_EQ(grid.Cell(0, kMaxRowCount - 2), "");
}

// Many rows at once reshape the table once, as one row does, and number them the same way.
TEST(TableCommands, AddRowsAddsThemAllInOneChange) {
    struct Counter : GridObserver {
        int changes = 0;
        void RowCountChanged(int, int) override { ++changes; }
    };
    for (const bool totals : {false, true}) {
        SCOPED_TRACE(totals ? "totals" : "no totals");
        kvStringGrid grid, oneByOne;
        Table table = {kHeader, {"1", "a", "5"}};
        if (totals)
            table.push_back({"RES", "", "5"});
        Load(grid, table);
        Load(oneByOne, table);
        Counter counter;
        grid.AddObserver(&counter);
        AddRows(grid, 3);
        // Counter is destroyed before grid, so it is taken off first and the grid keeps no pointer
        // to it.
        grid.RemoveObserver(&counter);
        for (int i = 0; i < 3; ++i)
            AddRow(oneByOne);
        // Three rows count as one change even when the totals row has to move from row 2 to row 5.
        EXPECT_EQ(counter.changes, 1);
        EXPECT_EQ(Contents(grid), Contents(oneByOne));
    }
    kvStringGrid full;
    full.SetRowCount(kMaxRowCount - 1);
    // There is room for one more row, so of the 5 asked for 1 is added and the rest are dropped.
    AddRows(full, 5);
    EXPECT_EQ(full.RowCount(), kMaxRowCount);
}
