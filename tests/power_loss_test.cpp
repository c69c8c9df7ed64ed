// The power goes at each call of a save that changes or syncs the folder (for a large table, at a
// sample of them), with what was not synced lost, cut short or garbled. After every cut the
// folder restores the table of exactly one save, the old or the new one, the new one once the save
// had returned; and the next save goes through and leaves the nine files alone.
#include "state/saved_state.h"
#include "table/fleet_table.h"
#include "test_support/temp_dir.h"
#include "tests/power_cut.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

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

} // namespace

TEST(PowerLoss, AtEveryCallOfASmallSave) {
    CutEachCall(kSmall, 1);
}

TEST(PowerLoss, AtASampleOfTheCallsOfA10000RowSave) {
    CutEachCall(10000, 12);
}
