/*
 * Exercises undo and redo on the fleet table by comparing whole snapshots of it: cells, current
 * row and column, and fleet speed. The fixture's Step opens a HistoryStep around a change to the
 * shared grid, so that whatever happens inside becomes one undoable step. The tests at the end
 * drive the same recording through EditHistory, which separates typing from commands. Steps, undos
 * and redos are also told to a listener as byte records, which ApplyStepRecord replays on another
 * grid. A change made with no step open makes the history forget its steps, so the table is
 * prepared first and then Clear is called.
 */
#include "calc/fleet_speed.h"
#include "common/error.h"
#include "table/clipboard.h"
#include "table/commands.h"
#include "table/edit_history.h"
#include "table/fleet_table.h"
#include "table/history.h"
#include "test_support/expect_throw.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace kel;

namespace {

// Everything a step may change.
struct Snapshot {
    // Indexed by row, then column, the reverse of the argument order of grid.Cell(col, row).
    std::vector<std::vector<std::string>> cells;
    int row = 0, col = 0;
    std::string speed;
};

class History : public ::testing::Test {
  protected:
    // Also called by hand for each case of the table-driven test below, so it has to reset
    // whatever a case may have changed: rows, current cell, speed and history.
    void SetUp() override {
        SetupFleetTable(grid);
        grid.SetRowCount(4);
        const char* rows[][8] = {{"1", "Ладья", "2", "50", "10", "1.5", "", "a"},
                                 {"2", "Баржа", "1", "30", "0", "0", "", ""},
                                 {"3", "", "3", "1,5", "", "2", "", "b"}};
        for (int r = 1; r <= 3; ++r)
            for (int c = 0; c < 8; ++c)
                grid.SetCell(c, r, rows[r - 1][c]);
        grid.SetRow(2);
        grid.SetCol(3);
        speed = "0.000";
        history.Clear(); // the table above is the one restored at start
    }
    Snapshot Take() const {
        Snapshot s{{}, grid.Row(), grid.Col(), speed};
        for (int r = 0; r < grid.RowCount(); ++r) {
            s.cells.emplace_back();
            for (int c = 0; c < grid.ColCount(); ++c)
                s.cells.back().emplace_back(grid.Cell(c, r));
        }
        return s;
    }
    void ExpectTable(const Snapshot& expected) const {
        const Snapshot now = Take();
        EXPECT_EQ(now.cells, expected.cells);
        EXPECT_EQ(now.row, expected.row);
        EXPECT_EQ(now.col, expected.col);
        EXPECT_EQ(now.speed, expected.speed);
    }
    // One step, as the window makes it; a failure inside still leaves one step.
    void Step(const std::function<void()>& change) {
        // The step is declared outside the try block, so an exception is caught while it is still
        // open, and the changes made before the failure stay in it.
        HistoryStep step(history);
        try {
            change();
        } catch (const Error&) {
        }
    }
    void Calculate() { CalculateFleet(grid, speed); }

    kvStringGrid grid;
    std::string speed = "0.000";
    // Declared after grid and speed, which it works on, so that it is built after them and
    // destroyed before them.
    TableHistory history{grid, speed};
};

} // namespace

TEST_F(History, EachKindOfStepIsUndoneAndRedone) {
    struct Case {
        const char* name;
        std::function<void()> change;
        bool overACalculation = false; // a totals row and a fleet speed to replace
    } cases[] = {
        {"cell_edit_keystrokes",
         [this] {
             // Three writes to one cell in one step: undo has to bring back "30", the text from
             // before the step, not a text typed in between.
             for (const char* text : {"6", "60", "6"})
                 grid.SetCell(kColMassShip, 2, text);
         }},
        {"paste_adding_rows", [this] { PasteText(grid, 2, 3, "7\t8\n9\t10\n11\t12\n"); }},
        {"delete_range",
         [this] {
             EmptyCells(grid, {1, 1, 4, 2});
         }},
        {"add_row", [this] { AddRow(grid); }},
        {"pastes_over_cells_already_changed",
         [this] {
             // Cell writes and pastes overlap here: row 2 is edited and then pasted over, row 3 is
             // pasted over and then edited, and the first paste runs from row 1 to row 4, one past
             // the last row.
             grid.SetCell(kColMassShip, 2, "6");
             PasteText(grid, kColMassShip, 1, "7\n8\n9\n10\n");
             grid.SetCell(kColMassShip, 3, "x");
             PasteText(grid, kColNameShip, 2, "a\tb\tc\nd\te\tf\n");
         }},
        {"many_rows_edited_then_pasted_over",
         [this] {
             AddRows(grid, 200);
             for (int row : {62, 63, 64, 65, 128, 190})
                 grid.SetCell(kColMassDrive, row, "e" + std::to_string(row));
             // The text has 90 lines, so the pastes below cover rows 60 to 149 and 120 to 209.
             // They overlap in 120 to 149, and the second runs past the end of the table. Edited
             // rows 62 to 65 lie under the first only, 128 under both and 190 under the second
             // only.
             std::string text;
             for (int row = 60; row < 150; ++row)
                 text += std::to_string(row) + "\n";
             PasteText(grid, kColMassDrive, 60, text);
             PasteText(grid, kColMassDrive, 120, text);
         }},
        {"empty_current_row", [this] { EmptyCurrentRow(grid); }},
        {"delete_last_row", [this] { DeleteLastRow(grid); }},
        {"empty_table", [this] { EmptyTable(grid); }},
        {"calculation", [this] { Calculate(); }},
        {"calculation_again_over_its_totals_row",
         [this] {
             grid.SetCell(kColCount, 1, "4");
             Calculate();
         },
         true},
        {"calculation_stopped_by_overflow",
         [this] {
             // These values make the calculation throw, and Step swallows the error. The three
             // cell writes were made before that, so undo still has to reverse them.
             grid.SetCell(kColMassShip, 2, "1e-300");
             grid.SetCell(kColMassDrive, 2, "1e300");
             grid.SetCell(kColTechDrive, 2, "1e300");
             Calculate();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.overACalculation) {
            Calculate();
            // Makes the calculated table the starting state, so that only the case's own change
            // counts as a step.
            history.Clear();
        }
        // A second table, the same at first, that only replays the records it is told of.
        kvStringGrid replica;
        std::string replicaSpeed = speed;
        SetupFleetTable(replica);
        // Rows and cells are copied, but not the current row and column, although expectReplica
        // compares those too once the first record has been applied.
        replica.SetRowCount(grid.RowCount());
        for (int r = 0; r < grid.RowCount(); ++r)
            for (int col = 0; col < grid.ColCount(); ++col)
                replica.SetCell(col, r, grid.Cell(col, r));
        int told = 0;
        history.SetStepListener([&](std::string_view record) {
            ++told;
            EXPECT_TRUE(ApplyStepRecord(replica, replicaSpeed, record));
        });
        const auto expectReplica = [&] {
            const Snapshot now = Take();
            EXPECT_EQ(replica.RowCount(), grid.RowCount());
            for (int r = 0; r < grid.RowCount(); ++r)
                for (int col = 0; col < grid.ColCount(); ++col)
                    EXPECT_EQ(replica.Cell(col, r), grid.Cell(col, r)) << col << ", " << r;
            EXPECT_EQ(replica.Row(), now.row);
            EXPECT_EQ(replica.Col(), now.col);
            EXPECT_EQ(replicaSpeed, now.speed);
        };

        const Snapshot before = Take();
        Step(c.change);
        const Snapshot after = Take();
        expectReplica();
        // Guards the rest of the case: if the change did nothing, the comparisons after undo and
        // redo would pass without proving anything.
        ASSERT_NE(after.cells, before.cells);
        ASSERT_TRUE(history.CanUndo());
        ASSERT_EQ(history.StepCount(), 1u);
        history.Undo();
        ExpectTable(before);
        expectReplica();
        EXPECT_FALSE(history.CanUndo());
        history.Redo();
        ExpectTable(after);
        expectReplica();
        EXPECT_FALSE(history.CanRedo());
        history.Undo();
        ExpectTable(before);
        expectReplica();
        // One record for the step itself, then one each for the undo, the redo and the second
        // undo.
        EXPECT_EQ(told, 4);
        // The listener holds references to locals of this loop body, while history outlives them,
        // so it must be removed before the body ends.
        history.SetStepListener(nullptr);
    }
}

TEST_F(History, AStepRecordIsAppliedWholeOrNotAtAll) {
    std::string record;
    history.SetStepListener([&](std::string_view r) { record = r; });
    Step([this] { PasteText(grid, 2, 3, "7\t8\n9\t10\n11\t12\n"); });
    ASSERT_FALSE(record.empty());
    // Removed before Undo, which would otherwise send its own record and overwrite the one under
    // test.
    history.SetStepListener(nullptr);
    history.Undo();
    const Snapshot before = Take();
    // Every record cut short, and one with a column beyond the table's.
    std::vector<std::string> bad;
    // Starts at size 0, so the empty record is among the bad ones; the full record plus one extra
    // byte is added after the loop.
    for (std::size_t size = 0; size < record.size(); ++size)
        bad.push_back(record.substr(0, size));
    bad.push_back(record + "x");
    kvStringGrid narrow;
    // Three columns are 0 to 2, while the recorded paste starts at column 2 and is two columns
    // wide, so it also needs column 3.
    narrow.SetColCount(3);
    narrow.SetRowCount(4);
    std::string narrowSpeed;
    EXPECT_FALSE(ApplyStepRecord(narrow, narrowSpeed, record));
    for (const std::string& b : bad) {
        EXPECT_FALSE(ApplyStepRecord(grid, speed, b)) << b.size() << " bytes";
        ExpectTable(before);
    }
    // The undamaged record still applies to the same table, so the refusals above were due to the
    // damage. The third pasted line started from row 3 and lands in row 5.
    EXPECT_TRUE(ApplyStepRecord(grid, speed, record));
    EXPECT_EQ(grid.Cell(2, 5), "11");
}

TEST_F(History, UndoOfACalculationGivesBackTheSpeedField) {
    Calculate();
    history.Clear();
    grid.SetRow(1);
    const Snapshot before = Take();
    ASSERT_EQ(before.speed, "4.615");
    Step([&] {
        // Row 1 goes from 1.5 to 3, twice as much, and the speed doubles with it from 4.615 to
        // 9.231. Both the edit and the calculation are in one step, so one undo reverses cell,
        // totals and speed.
        grid.SetCell(kColTechDrive, 1, "3");
        Calculate();
    });
    EXPECT_EQ(speed, "9.231");
    history.Undo();
    ExpectTable(before);
}

TEST_F(History, UndoingEverythingGivesBackTheRestoredTable) {
    const Snapshot restored = Take();
    Step([&] { grid.SetCell(kColNameShip, 3, "Тень"); });
    Step([&] { AddRow(grid); });
    Step([&] { Calculate(); });
    Step([&] { PasteText(grid, 1, 4, "x\t1\t2\t3\t4\n"); });
    Step([&] { Calculate(); });
    Step([&] { DeleteLastRow(grid); });
    Step([&] { EmptyTable(grid); });
    const Snapshot last = Take();
    // Counting the undos shows that the seven changes above were neither merged nor dropped.
    int undone = 0;
    for (; history.CanUndo(); ++undone)
        history.Undo();
    EXPECT_EQ(undone, 7);
    ExpectTable(restored);
    while (history.CanRedo())
        history.Redo();
    ExpectTable(last);
}

TEST_F(History, ANewChangeAfterUndoDropsTheRedoBranch) {
    Step([&] { AddRow(grid); });
    Step([&] { grid.SetCell(kColText, 1, "c"); });
    history.Undo();
    ASSERT_TRUE(history.CanRedo());
    // Takes the place of the undone "c" step, so two steps remain: the added row and this one.
    Step([&] { grid.SetCell(kColText, 2, "d"); });
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.StepCount(), 2u);
    history.Undo();
    history.Undo();
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Cell(kColText, 1), "a");
    EXPECT_EQ(grid.Cell(kColText, 2), "");
}

TEST_F(History, StepsThatChangeNothingAreNoSteps) {
    // Calculated once beforehand, so that the calculation inside a step below finds its own
    // results already in place.
    Calculate();
    history.Clear();
    Step([&] { grid.SetRow(1); });
    Step([&] { Calculate(); }); // the same table again
    // The cell goes from "a" to "x" and back, so the step ends with the table it began with.
    Step([&] {
        grid.SetCell(kColText, 1, "x");
        grid.SetCell(kColText, 1, "a");
    });
    EXPECT_FALSE(history.CanUndo());
}

TEST_F(History, CancelGivesBackTheTextFromTheStartOfTheEdit) {
    Step([&] { grid.SetCell(kColCount, 1, "9"); });
    const Snapshot before = Take();
    // Opens a step by hand, as an edit does. Cancel has to restore "30" and drop this step alone,
    // leaving the finished one before it.
    history.Begin();
    grid.SetCell(kColMassShip, 2, "3");
    grid.SetCell(kColMassShip, 2, "35");
    history.Cancel();
    ExpectTable(before);
    EXPECT_FALSE(history.StepOpen());
    EXPECT_EQ(history.StepCount(), 1u);
    history.Undo();
    EXPECT_EQ(grid.Cell(kColCount, 1), "2");
}

TEST_F(History, AChangeOutsideAStepForgetsTheHistory) {
    Step([&] { AddRow(grid); });
    // No step is open, so the recorded steps no longer lead to the table as it now is and cannot
    // be undone. Changing the row count, further down, has the same effect.
    grid.SetCell(kColText, 1, "outside");
    EXPECT_FALSE(history.CanUndo());
    Step([&] { AddRow(grid); });
    grid.SetRowCount(3);
    EXPECT_FALSE(history.CanUndo());
}

TEST_F(History, TheOldestStepsGoFirst) {
    TableHistory fewSteps(grid, speed, 3);
    for (const char* text : {"a", "b", "c", "d", "e"}) {
        HistoryStep step(fewSteps);
        grid.SetCell(kColText, 1, text);
    }
    // Five steps with a limit of three: those for "a" and "b" are gone, so undoing the remaining
    // three stops at "b", the text from before "c".
    EXPECT_EQ(fewSteps.StepCount(), 3u);
    while (fewSteps.CanUndo())
        fewSteps.Undo();
    EXPECT_EQ(grid.Cell(kColText, 1), "b");

    // Over the byte budget the newest step still stays, so the last change can be undone.
    TableHistory fewBytes(grid, speed, 100, 1);
    for (const char* text : {"x", "y"}) {
        HistoryStep step(fewBytes);
        grid.SetCell(kColText, 2, text);
    }
    EXPECT_EQ(fewBytes.StepCount(), 1u);
    // The step that wrote "x" was dropped, so undo ends at "x" and not at the empty cell.
    fewBytes.Undo();
    EXPECT_EQ(grid.Cell(kColText, 2), "x");
}

TEST_F(History, LongTextsAndManyRowsComeBackWhole) {
    // A run of 0xE9 bytes is not valid UTF-8, so the text comes back equal only if cells are
    // treated as plain bytes.
    const std::string longText(70000, '\xE9');
    Step([&] {
        for (int i = 0; i < 300; ++i)
            AddRow(grid);
        grid.SetCell(kColText, 200, longText);
        grid.SetCell(kColNameShip, 3, std::string(15, 'n'));
    });
    const Snapshot after = Take();
    Step([&] { EmptyTable(grid); });
    history.Undo();
    ExpectTable(after);
    // The 300 added rows were one step, so this single undo removes them all, together with both
    // texts.
    history.Undo();
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Cell(kColNameShip, 3), "");
    history.Redo();
    ExpectTable(after);
}

// Typing in a cell, then a command while the editor stays open: the typed text is a step, the
// command another, and the edit goes on as a new step, so that Esc gives back the command's text.
TEST_F(History, AnEditAndACommandDuringItAreStepsOfTheirOwn) {
    bool editorOpen = false;
    EditHistory edits(grid, speed, [&] { return editorOpen; });
    edits.BeginEdit();
    editorOpen = true;
    grid.SetCell(kColCount, 1, "9");
    edits.RunCommand([&] {
        edits.BeginEdit(); // an editor that opens during a command is the command's
        AddRow(grid);
    });
    grid.SetCell(kColCount, 1, "95");
    editorOpen = false;
    // The edit was restarted after the command, so cancelling takes "95" back to "9", and not to
    // the "2" from before the first keystroke.
    edits.EndEdit(EditHistory::EditEnd::Cancelled);
    EXPECT_EQ(grid.Cell(kColCount, 1), "9");
    EXPECT_EQ(grid.RowCount(), 5);
    edits.Undo();
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Cell(kColCount, 1), "9");
    edits.Undo();
    EXPECT_EQ(grid.Cell(kColCount, 1), "2");
    EXPECT_FALSE(edits.CanUndo());

    // A command that removes the row being edited closes the editor inside its own step.
    edits.Redo();
    edits.BeginEdit();
    grid.SetCell(kColNameShip, 3, "x");
    edits.RunCommand([&] {
        DeleteLastRow(grid);
        // Cancelling here must lose neither the deletion nor the typed "x", which became a step of
        // its own when the command started. The two undos below check both.
        edits.EndEdit(EditHistory::EditEnd::Cancelled);
    });
    EXPECT_EQ(grid.RowCount(), 3);
    edits.Undo();
    EXPECT_EQ(grid.Cell(kColNameShip, 3), "x");
    edits.Undo();
    EXPECT_EQ(grid.Cell(kColNameShip, 3), "");
}

TEST_F(History, AFailedCommandIsOneStepAndAStartForgetsEvenWhenItFails) {
    EditHistory edits(grid, speed);
    const Snapshot before = Take();
    // Unlike the fixture's Step, RunCommand lets the error through to the caller, yet still keeps
    // the cell writes made before it as one step.
    EXPECT_THROW_MSG(edits.RunCommand([&] {
        grid.SetCell(kColMassShip, 2, "1e-300");
        grid.SetCell(kColMassDrive, 2, "1e300");
        grid.SetCell(kColTechDrive, 2, "1e300");
        Calculate();
    }),
                     Error, "Floating point overflow");
    EXPECT_EQ(edits.Steps().StepCount(), 1u);
    edits.Undo();
    ExpectTable(before);

    // Puts a step back on the undo side, so that there is something for RunAsStart to forget when
    // its function throws.
    edits.Redo();
    EXPECT_THROW_MSG(edits.RunAsStart([] { throw Error("Cannot open file ~3.col"); }), Error,
                     "Cannot open file ~3.col");
    EXPECT_FALSE(edits.CanUndo());
    EXPECT_FALSE(edits.CanRedo());
}
