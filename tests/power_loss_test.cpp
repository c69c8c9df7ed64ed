// The power goes at each call of a save that changes or syncs the folder (for a large table, at a
// sample of them), with what was not synced lost, cut short or garbled. After every cut the
// folder restores the table of exactly one save, the old or the new one, the new one once the save
// had returned; and the next save goes through and leaves the nine files alone. The same holds
// for the steps appended to the recovery file, and for a calculation's save after them.
#include "calc/fleet_speed.h"
#include "state/saved_state.h"
#include "state/step_log.h"
#include "table/clipboard.h"
#include "table/edit_history.h"
#include "table/fleet_table.h"
#include "test_support/temp_dir.h"
#include "tests/power_cut.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace kel;
using kel::test::DiskImage;
using kel::test::PowerCut;
using kel::test::PutImage;
using kel::test::TempDir;

namespace {

constexpr int kSmall = 3;

// Table number id of `rows` rows: every file it is saved in tells which table it belongs to.
void BuildTable(long id, int rows, kvStringGrid& grid) {
    SetupFleetTable(grid);
    grid.SetRowCount(rows + long(id % 3));
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < kFleetColumns; ++c)
            grid.SetCell(c, r,
                         std::to_string(id) + "." + std::to_string(r) + "." +
                             std::string(std::size_t(c * 3), 'x'));
}

void Save(const std::string& dir, long id, int rows) {
    kvStringGrid grid;
    BuildTable(id, rows, grid);
    if (id % 2 == 0)
        SaveAtClose(dir, grid, std::to_string(id));
    else
        SaveAfterCalculation(dir, grid, std::to_string(id));
}

// Table number id as BuildTable makes it, made once.
const kvStringGrid& Expected(long id, int rows) {
    static std::map<std::pair<long, int>, std::unique_ptr<kvStringGrid>> tables;
    auto& table = tables[{id, rows}];
    if (!table) {
        table = std::make_unique<kvStringGrid>();
        BuildTable(id, rows, *table);
    }
    return *table;
}

// The number of the table the folder restores, checked cell for cell; -1 for a mix.
long Restored(const std::string& dir, int rows) {
    kvStringGrid grid;
    std::string speed;
    SetupFleetTable(grid);
    RestoreAtStart(dir, grid, speed);
    const long id = std::stol(speed);
    const kvStringGrid& expected = Expected(id, rows);
    if (grid.RowCount() != expected.RowCount())
        return -1;
    for (int c = 0; c < kFleetColumns; ++c)
        for (int r = 0; r < grid.RowCount(); ++r)
            if (grid.Cell(c, r) != expected.Cell(c, r))
                return -1;
    return id;
}

// What the folder holds besides the nine files and this user's lock file.
std::set<std::string> OtherFiles(const std::string& dir) {
    const std::string lock = ".kelmarund-" + std::to_string(::geteuid()) + ".lock";
    std::set<std::string> others;
    for (const auto& [name, file] : kel::test::ImageOf(dir)) {
        const bool column = name.size() == 6 && name.starts_with('~') && name.ends_with(".col");
        if (!column && name != "wKelmarund.ini" && name != lock)
            others.insert(name);
    }
    return others;
}

// Saves table 2 over table 1, the power cut at each of the calls chosen (`every`-th, and the
// last few); each image a cut leaves is checked.
void CutEachCall(int rows, int every) {
    // The disk that counts is the layer's: a folder in memory, where there is one, spares the
    // real one thousands of files.
    TempDir dir(TempDir::Place::Memory);
    TempDir store(TempDir::Place::Memory); // the files a cut may bring back
    Save(dir.Path(), 1, rows);
    const DiskImage before = kel::test::ImageOf(dir.Path());
    int calls = 0;
    {
        PowerCut count(dir.Path(), "");
        Save(dir.Path(), 2, rows);
        calls = count.Calls();
    }
    ASSERT_GT(calls, 30) << "the layer sees the save's calls";
    int images = 0;
    for (int n = 1; n <= calls + 1; ++n) {
        if (n % every != 0 && n < calls - 5)
            continue;
        SCOPED_TRACE("power cut before call " + std::to_string(n) + " of " + std::to_string(calls));
        PutImage(dir.Path(), before);
        std::set<DiskImage> cut;
        {
            PowerCut power(dir.Path(), store.Path(), n);
            Save(dir.Path(), 2, rows);
            cut = power.Images();
        }
        const PowerCut noCut(dir.Path(), ""); // the checks' syncs cost nothing either
        for (const DiskImage& image : cut) {
            ++images;
            PutImage(dir.Path(), image);
            const long id = Restored(dir.Path(), rows);
            ASSERT_TRUE(id == 1 || id == 2) << "restored " << id;
            if (n > calls) {
                ASSERT_EQ(id, 2) << "a save that returned was lost";
            }
            // Whatever the table, the next save has the same files to deal with.
            Save(dir.Path(), 3, kSmall);
            ASSERT_EQ(Restored(dir.Path(), kSmall), 3);
            EXPECT_EQ(OtherFiles(dir.Path()), std::set<std::string>())
                << "the next save left more than its files";
            if (::testing::Test::HasFailure())
                return;
        }
    }
    std::cout << calls << " calls, " << images << " images checked\n";
}

// The window's core: the table the folder restores with its steps replayed, each step kept.
struct Steps {
    kvStringGrid grid;
    std::string speed;
    EditHistory edits{grid, speed};
    StepLog log;
    std::string dir;
    explicit Steps(std::string baseDir) : dir(std::move(baseDir)) {
        edits.SetStepListener([this](std::string_view record) { log.Add(record); });
        edits.RunAsStart([&] {
            SetupFleetTable(grid);
            RestoreAtStart(dir, grid, speed);
            log.Start(dir, grid, speed);
        });
    }
    void Edit(int col, int row, const std::string& text) {
        edits.BeginEdit();
        grid.SetCell(col, row, text);
        edits.EndEdit(EditHistory::EditEnd::Committed);
        log.Flush();
    }
    void Calculate() {
        edits.RunCommand([this] {
            CalculateFleet(grid, speed);
            SaveAfterCalculation(dir, grid, speed);
            log.Restart();
        });
        log.Flush();
    }
    std::vector<std::string> Table() const {
        std::vector<std::string> out{speed, std::to_string(grid.RowCount())};
        for (int c = 0; c < kFleetColumns; ++c)
            for (int r = 0; r < grid.RowCount(); ++r)
                out.emplace_back(grid.Cell(c, r));
        return out;
    }
};

// After a saved table and one step, the power is cut at each call of the next step: an edit
// appended, or a calculation saved in full and the recovery file started afresh. Every image
// restores the table after the first step or after the second, the second once it had
// returned; and the steps and saves after it go through.
void CutEachCallOfAStep(const std::function<void(Steps&)>& step) {
    TempDir dir(TempDir::Place::Memory);
    TempDir store(TempDir::Place::Memory);
    std::vector<std::vector<std::string>> tables;
    {
        Steps s(dir.Path());
        s.edits.RunCommand([&] {
            PasteText(s.grid, kColNameShip, 1, "Kite\t2\t100\t20\t3\nHawk\t1\t50\t5\t2\n");
        });
        s.Calculate();
        s.Edit(kColNameShip, 1, "Storm");
        tables.push_back(s.Table());
    }
    // The files as themselves: the recovery file belongs to the very settings file.
    const DiskImage before = *PowerCut(dir.Path(), store.Path()).Images().begin();
    int calls = 0, starting = 0;
    {
        PowerCut count(dir.Path(), "");
        Steps s(dir.Path());
        starting = count.Calls();
        step(s);
        tables.push_back(s.Table());
        calls = count.Calls() - starting;
    }
    ASSERT_GT(calls, 0) << "the layer sees the step's calls";
    int images = 0;
    for (int n = 1; n <= calls + 1; ++n) {
        SCOPED_TRACE("power cut before call " + std::to_string(n) + " of " + std::to_string(calls));
        PutImage(dir.Path(), before);
        std::set<DiskImage> cut;
        {
            // The start's own calls (none, as it finds its file whole) come first.
            PowerCut power(dir.Path(), store.Path(), starting + n);
            Steps s(dir.Path());
            step(s);
            cut = power.Images();
        }
        const PowerCut noCut(dir.Path(), "");
        for (const DiskImage& image : cut) {
            ++images;
            PutImage(dir.Path(), image);
            std::vector<std::string> table;
            {
                Steps s(dir.Path());
                table = s.Table();
                ASSERT_TRUE(table == tables[0] || table == tables[1]) << "a table of no step";
                if (n > calls) {
                    ASSERT_EQ(table, tables[1]) << "a step that returned was lost";
                }
                s.Edit(kColText, 1, "next");
                table = s.Table();
            }
            ASSERT_EQ(Steps(dir.Path()).Table(), table);
            if (::testing::Test::HasFailure())
                return;
        }
    }
    std::cout << calls << " calls, " << images << " images checked\n";
}

} // namespace

TEST(PowerLoss, AtEveryCallOfARecoveryAppend) {
    CutEachCallOfAStep([](Steps& s) { s.Edit(kColCount, 1, "12"); });
}

TEST(PowerLoss, AtEveryCallOfACalculationAfterSteps) {
    CutEachCallOfAStep([](Steps& s) { s.Calculate(); });
}

TEST(PowerLoss, AtEveryCallOfASmallSave) {
    CutEachCall(kSmall, 1);
}

TEST(PowerLoss, AtASampleOfTheCallsOfA10000RowSave) {
    CutEachCall(10000, 12);
}
