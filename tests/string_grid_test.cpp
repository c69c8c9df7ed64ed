/*
 * Exercises the grid that holds the table: its limits on rows and on the current cell, the storage
 * of cell texts, the events it sends out and the reading of cells as numbers. Each test builds its
 * own grid, which starts with two rows, row 0 being the header, and three columns. Where events
 * matter, a recorder is attached by pointer, turns the callbacks into short strings in order of
 * arrival, and is detached before it goes out of scope.
 */
#include "table/kv_string_grid.h"

#include <gtest/gtest.h>

using namespace kel;

namespace {

// Flattens the callbacks into one list, so a single comparison checks their kinds, arguments and
// order together. "rows?" is the announcement before a change of the row count and "rows" the
// report after it, both as old count, new count.
struct Recorder : GridObserver {
    std::vector<std::string> events;
    void CellChanged(int c, int r) override { Add("cell", c, r); }
    void RowCountAboutToChange(int o, int n) override { Add("rows?", o, n); }
    void RowCountChanged(int o, int n) override { Add("rows", o, n); }
    void CurrentCellChanged(int c, int r) override { Add("current", c, r); }
    void ColWidthsChanged() override { events.push_back("widths"); }
    void Add(const char* what, int a, int b) {
        events.push_back(std::string(what) + " " + std::to_string(a) + "," + std::to_string(b));
    }
};

} // namespace

TEST(StringGrid, ConstructionDefaults) {
    kvStringGrid grid;
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.ColCount(), 3);
    EXPECT_EQ(grid.DefaultRowHeight(), 18);
    EXPECT_EQ(grid.DefaultColWidth(), 36);
    EXPECT_FALSE(grid.Options() & goEditing);
    EXPECT_TRUE(grid.Options() & goRangeSelect);
    EXPECT_EQ(grid.ColsIsNum(), "");
    EXPECT_EQ(grid.ColsForSort(), "");
}

TEST(StringGrid, ShrinkingBelowTheCurrentRowMovesItToTheNewLastRow) {
    kvStringGrid grid;
    grid.SetRowCount(6);
    grid.SetCol(2);
    grid.SetRow(5);
    // Three rows leave 2 as the last index, so the current row goes from 5 to 2 while the column
    // keeps its place.
    grid.SetRowCount(3);
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(grid.Col(), 2);
    grid.SetRowCount(10);
    EXPECT_EQ(grid.Row(), 2) << "adding rows leaves the current row";
}

TEST(StringGrid, HeaderRowStaysFixedAtOneRow) {
    kvStringGrid grid;
    grid.SetRowCount(1);
    EXPECT_EQ(grid.Row(), 0);
    // With the header as the sole row, row 0 has to be accepted as current. Once data rows exist,
    // the same call lands on row 1.
    grid.SetRow(0);
    grid.SetRowCount(3);
    EXPECT_EQ(grid.Row(), 1) << "the current row never rests on the header when data rows exist";
    grid.SetRow(0);
    EXPECT_EQ(grid.Row(), 1);
}

TEST(StringGrid, RowCountIsClampedToOneAndTheCap) {
    kvStringGrid grid;
    grid.SetRowCount(0);
    EXPECT_EQ(grid.RowCount(), 1);
    grid.SetRowCount(-5);
    EXPECT_EQ(grid.RowCount(), 1);
    grid.SetRowCount(2147483647);
    EXPECT_EQ(grid.RowCount(), kMaxRowCount);
}

TEST(StringGrid, RegrownRowsAreEmpty) {
    kvStringGrid grid;
    grid.SetRowCount(4);
    grid.SetCell(1, 3, "Kite");
    // Row 3 is dropped together with its text, so growing back to four rows must not bring "Kite"
    // up again.
    grid.SetRowCount(2);
    grid.SetRowCount(4);
    EXPECT_EQ(grid.Cell(1, 3), "");
}

TEST(StringGrid, DefaultColWidthDropsOwnWidths) {
    kvStringGrid grid;
    grid.SetColWidth(1, 96);
    EXPECT_EQ(grid.ColWidth(1), 96);
    grid.SetDefaultColWidth(64);
    EXPECT_EQ(grid.ColWidth(1), 64);
    EXPECT_EQ(grid.ColWidth(0), 64);
}

TEST(StringGrid, RowOperationsAndColumns) {
    kvStringGrid grid;
    grid.SetRowCount(3);
    grid.SetCell(0, 1, "a");
    grid.SetCell(2, 1, "b");
    grid.CopyRow(1, 2);
    EXPECT_EQ(grid.Cell(0, 2), "a");
    EXPECT_EQ(grid.Cell(2, 2), "b");
    grid.EmptyRow(1);
    EXPECT_EQ(grid.Column(0), (std::vector<std::string>{"", "", "a"}));
    EXPECT_EQ(grid.Cell(9, 9), "") << "outside the table reads as empty";
    // A write outside the table is ignored: it neither fails nor enlarges the grid.
    grid.SetCell(9, 9, "x");
    EXPECT_EQ(grid.Cell(9, 9), "");
}

TEST(StringGrid, ObserversSeeEveryChangeInOrder) {
    kvStringGrid grid;
    Recorder rec;
    grid.AddObserver(&rec);
    grid.SetCell(1, 1, "x");
    grid.SetCell(1, 1, "x"); // no change, no event
    grid.SetRowCount(3);
    grid.SetRow(2);
    // Row 2 is current when it is cut off, so one call yields three events: the announcement, the
    // new count, and then the move of the current cell to row 1. The move comes last, when the
    // count is already the new one.
    grid.SetRowCount(2);
    grid.SetDefaultColWidth(50);
    grid.RemoveObserver(&rec);
    grid.SetCell(1, 1, "y");
    EXPECT_EQ(rec.events,
              (std::vector<std::string>{"cell 1,1", "rows? 2,3", "rows 2,3", "current 1,2",
                                        "rows? 3,2", "rows 3,2", "current 1,1", "widths"}));
}

// Texts taken from the table itself while its column's buffer grows, shrinks or is compacted.
TEST(StringGrid, CellsKeepTheirTextsThroughRewritesOfTheirColumn) {
    kvStringGrid grid;
    grid.SetRowCount(4);
    grid.SetCell(1, 1, "Cruiser");
    // The source text lies in the same column that is being written, so the grid must not lose it
    // while it moves or overwrites that column's storage. The next line goes further: a cell is
    // replaced by a part of itself, "Cruiser" becoming "uiser".
    grid.SetCell(1, 2, grid.Cell(1, 1));
    grid.SetCell(1, 1, grid.Cell(1, 1).substr(2));
    grid.SetCell(1, 3, std::string(100, 'x'));
    grid.SetCell(1, 3, std::string(grid.Cell(1, 3).substr(0, 3)) + std::string(grid.Cell(1, 2)));
    // Enough rewrites of one cell for the column to be compacted many times over.
    for (int i = 0; i < 20000; ++i)
        grid.SetCell(1, 0, std::string(i % 10 + 1, char('a' + i % 26)));
    // The last pass has i = 19999: the length is 19999 % 10 + 1 = 10 and the letter is 'a' + 19999
    // % 26 = 'a' + 5, hence ten times "f". The other rows must have come through all the rewrites
    // untouched.
    EXPECT_EQ(grid.Column(1),
              (std::vector<std::string>{"ffffffffff", "uiser", "Cruiser", "xxxCruiser"}));
    grid.SetRowCount(2);
    grid.SetRowCount(4);
    EXPECT_EQ(grid.Column(1), (std::vector<std::string>{"ffffffffff", "uiser", "", ""}));
}

TEST(StringGrid, AWholeColumnIsSetInOneStep) {
    kvStringGrid grid;
    grid.SetRowCount(3);
    grid.SetCell(2, 2, "old");
    Recorder recorder;
    grid.AddObserver(&recorder);
    ColumnTexts texts;
    for (const char* text : {"Count", "7", "8", "dropped"})
        texts.Add(text);
    // Four texts meet three rows: the surplus one is dropped and the row count stays. The header
    // cell is replaced too, as the texts count from row 0.
    grid.SetColumn(2, std::move(texts));
    EXPECT_EQ(grid.Column(2), (std::vector<std::string>{"Count", "7", "8"}));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"cell 2,0", "cell 2,1", "cell 2,2"}))
        << "an observer that knows only cells hears of each";
    // With no texts given, the rows left without one are emptied, not kept.
    grid.SetColumn(2, ColumnTexts());
    EXPECT_EQ(grid.Column(2), (std::vector<std::string>{"", "", ""}));
    // A run of rows of a column, as a paste writes it: up to the last row, heard as its cells.
    recorder.events.clear();
    ColumnTexts run;
    for (const char* text : {"a", "b", "beyond"})
        run.Add(text);
    // Starting at row 1, the three texts would reach row 3, but the last row is 2, so "beyond" is
    // dropped. The call after it names a column that does not exist and must cause neither a
    // change nor an event.
    grid.SetCells(2, 1, run);
    grid.SetCells(9, 1, run);
    EXPECT_EQ(grid.Column(2), (std::vector<std::string>{"", "a", "b"}));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"cell 2,1", "cell 2,2"}));
    // The recorder is declared after the grid and so is destroyed first; detaching it keeps the
    // grid from holding a dangling pointer.
    grid.RemoveObserver(&recorder);
}

TEST(TypedReads, HeaderRowAndNegativeColumnReadEmpty) {
    kvStringGrid grid;
    grid.SetCell(2, 0, "12");
    grid.SetCell(1, 1, "12");
    // A valid number in column 1 shows that column -1 reads as empty instead of slipping to a
    // neighbouring column.
    EXPECT_EQ(grid.GetCellText(2, 0), "");
    EXPECT_EQ(grid.GetCellInt(2, 0), 0);
    EXPECT_EQ(grid.GetCellFloat(2, 0), 0.0);
    EXPECT_EQ(grid.GetCellText(-1, 1), "");
    EXPECT_EQ(grid.GetCellInt(-1, 1), 0);
    EXPECT_EQ(grid.GetCellFloat(-1, 1), 0.0);
}

// A cell that does not parse as a whole gives 0, not its leading digits: "12abc" reads as 0, not
// 12. The two number forms differ in what they accept: "$1F" is 1 * 16 + 15 = 31 as an integer but
// 0.0 as a float, while "2.5e1" is 25.0 as a float but 0 as an integer.
TEST(TypedReads, Cells) {
    struct Case {
        const char* name;
        std::string cell, text;
        std::int32_t asInt;
        double asFloat;
    } cases[] = {
        {"surrounding_spaces", "  12 ", "12", 12, 12.0},
        {"junk", "12abc", "12abc", 0, 0.0},
        {"empty", "", "", 0, 0.0},
        {"decimal_comma", "1,5", "1,5", 0, 0.0},
        {"dollar_hex", "$1F", "$1F", 31, 0.0},
        {"0x_hex", "0x1F", "0x1F", 31, 0.0},
        {"exponent", "2.5e1", "2.5e1", 0, 25.0},
        {"tab_is_not_trimmed", "\t12", "\t12", 0, 0.0},
    };
    kvStringGrid grid;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid.SetCell(1, 1, c.cell);
        EXPECT_EQ(grid.GetCellText(1, 1), c.text);
        EXPECT_EQ(grid.GetCellInt(1, 1), c.asInt);
        EXPECT_EQ(grid.GetCellFloat(1, 1), c.asFloat);
    }
}
