// Fleet files and sorting over the largest table the grid holds: opening and saving a fleet
// file against restoring and saving the same table in its nine files, in the same run; sorting
// its data rows by a number column and by the names, and undoing the sort.

#include "bench/fleet_fixture.h"
#include "bench/median_reporter.h"
#include "calc/fleet_speed.h"
#include "state/fleet_file.h"
#include "state/saved_state.h"
#include "table/history.h"
#include "table/row_sort.h"
#include "test_support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

using namespace kel;
using namespace kel::bench;
using kel::test::TempDir;

namespace {

// Ship names as players give them: Cyrillic and Latin words, in any case, some alike.
std::string ShipName(std::mt19937_64& rng) {
    static const char* const kWords[] = {"\xCA\xF0\xE5\xE9\xF1\xE5\xF0",
                                         "\xEB\xE0\xE4\xFC\xFF",
                                         "\xB8\xE6",
                                         "\xC5\xEB\xEA\xE0",
                                         "Barge",
                                         "scout",
                                         "\xD2\xE0\xED\xEA\xE5\xF0",
                                         "\xF4\xF0\xE5\xE3\xE0\xF2",
                                         "Hauler"};
    // Both bounds are inclusive, hence the minus one: nine words give the indices 0 to 8. Two
    // words and a number make at most 9 * 9 * 999 = 80,919 names, fewer than the rows of the
    // largest table, so a sort by name must meet equal keys.
    std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> number(1, 999);
    return std::string(kWords[word(rng)]) + " " + kWords[word(rng)] + " " +
           std::to_string(number(rng));
}

// The largest table: 99,998 data rows and the totals row.
struct Fleet {
    kvStringGrid grid;
    std::string speed;

    // The names go in before the calculation, which adds the totals row; the loop covers the data
    // rows only. The fixed seed gives each Fleet in a run the same names, so the sorts of
    // different benchmarks have the same work.
    Fleet() {
        FillFleet(grid, kMostDataRows, 0, false);
        std::mt19937_64 rng(11);
        for (int r = 1; r <= kMostDataRows; ++r)
            grid.SetCell(kColNameShip, r, ShipName(rng));
        CalculateFleet(grid, speed);
    }
};

// Built at the first call and shared by the file benchmarks. Those that sort build a Fleet of
// their own, because a sort reorders the rows and would change what the others save.
Fleet& Largest() {
    static Fleet fleet;
    return fleet;
}

void BM_RestoreNineFiles(benchmark::State& state) {
    const TempDir dir;
    SaveAfterCalculation(dir.Path(), Largest().grid, Largest().speed);
    // Setting up and freeing the grid are timed here and in BM_OpenFleetFile alike, so the summary
    // can divide one time by the other.
    for (auto _ : state) {
        kvStringGrid grid;
        std::string speed;
        SetupFleetTable(grid);
        RestoreAtStart(dir.Path(), grid, speed);
        benchmark::DoNotOptimize(grid.RowCount());
    }
}

void BM_OpenFleetFile(benchmark::State& state) {
    const TempDir dir;
    WriteFleetFile(dir / "fleet.csv", Largest().grid);
    for (auto _ : state) {
        kvStringGrid grid;
        std::string speed;
        SetupFleetTable(grid);
        // Reading the file and filling the grid are both inside the timing, as the restore it is
        // compared with also ends with a filled grid.
        PutFleet(grid, ReadFleetFile(dir / "fleet.csv", kFleetColumns), speed);
        benchmark::DoNotOptimize(grid.RowCount());
    }
}

void BM_SaveNineFiles(benchmark::State& state) {
    const TempDir dir;
    // Each iteration saves into the same folder, so from the second on the files are already
    // there.
    for (auto _ : state)
        SaveAfterCalculation(dir.Path(), Largest().grid, Largest().speed);
}

void BM_SaveFleetFile(benchmark::State& state) {
    const TempDir dir;
    for (auto _ : state)
        WriteFleetFile(dir / "fleet.csv", Largest().grid);
}

// A sort as the window makes it, one step of the history; its undo before the next one.
void Sort(benchmark::State& state, int col) {
    Fleet fleet;
    // The history and the sort work on the fleet's own grid, so they are declared after it and
    // destroyed before it.
    TableHistory history(fleet.grid, fleet.speed);
    TableSort sort(fleet.grid);
    for (auto _ : state) {
        {
            // The inner block ends the step before Undo is called, and keeps the cost of recording
            // it within the timed part.
            HistoryStep step(history);
            sort.SortBy(col);
        }
        state.PauseTiming();
        // Without the undo, the second iteration would sort rows already in order. Settle comes
        // after it, since the sort has to follow the table as the undo left it.
        history.Undo();
        sort.Settle();
        state.ResumeTiming();
    }
}

void BM_SortByMassShip(benchmark::State& state) {
    Sort(state, kColMassShip);
}

void BM_SortByNameShip(benchmark::State& state) {
    Sort(state, kColNameShip);
}

// The sort of the rows alone, without the history's record of it.
void BM_SortAloneByNameShip(benchmark::State& state) {
    Fleet fleet;
    bool descending = false;
    // The direction flips before the call, so the first sort is descending, the second ascending.
    // Each later sort thus has rows to move without an undo between them.
    for (auto _ : state)
        SortRows(fleet.grid, kColNameShip, descending = !descending);
}

void BM_UndoSort(benchmark::State& state) {
    Fleet fleet;
    TableHistory history(fleet.grid, fleet.speed);
    {
        // The one step that the loop undoes and redoes; it has to be finished before the first
        // Undo.
        HistoryStep step(history);
        SortRows(fleet.grid, kColNameShip, false);
    }
    for (auto _ : state) {
        history.Undo();
        state.PauseTiming();
        // Puts the sorted rows back, untimed, so that the next iteration again has a step to undo.
        history.Redo();
        state.ResumeTiming();
    }
}

// Real time rather than CPU time, so that waiting for the disk counts in the file benchmarks.
BENCHMARK(BM_RestoreNineFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenFleetFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveNineFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveFleetFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortByMassShip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortByNameShip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortAloneByNameShip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UndoSort)->Unit(benchmark::kMillisecond)->UseRealTime();

class SummaryReporter : public MedianReporter {
  public:
    void PrintSummary() {
        // Get's figures are in seconds: 0.05 becomes 50 ms. The tests for more than 0 below pass
        // over a benchmark that has no time and keep the divisions from a zero divisor.
        const auto ms = [this](const char* name) { return Get(name) * 1e3; };
        std::printf("\nSummary (medians), a fleet of %d rows:\n", kMaxRowCount);
        // Judged as a ratio of two times from the same run, which depends less on the machine than
        // a time does: 240 ms against 120 ms gives 2, held against 3.
        if (ms("BM_OpenFleetFile") > 0 && ms("BM_RestoreNineFiles") > 0)
            Judge(Versus("open against the restore from the nine files", ms("BM_OpenFleetFile"),
                         ms("BM_RestoreNineFiles"), "ms"),
                  Get("BM_OpenFleetFile") / Get("BM_RestoreNineFiles"), 3, "x");
        if (ms("BM_SaveFleetFile") > 0 && ms("BM_SaveNineFiles") > 0)
            Judge(Versus("save against the save of the nine files", ms("BM_SaveFleetFile"),
                         ms("BM_SaveNineFiles"), "ms"),
                  Get("BM_SaveFleetFile") / Get("BM_SaveNineFiles"), 3, "x");
        const std::string rows = std::to_string(kMostDataRows) + " rows";
        if (ms("BM_SortByMassShip") > 0)
            Judge("sort of " + rows + " by MassShip", ms("BM_SortByMassShip"), 100, " ms");
        // The time judged includes the history's record of the step. BM_SortAloneByNameShip has no
        // line in this summary; set beside this figure, it shows what the record costs.
        if (ms("BM_SortByNameShip") > 0)
            Judge("sort of " + rows + " by NameShip", ms("BM_SortByNameShip"), 100, " ms");
        if (ms("BM_UndoSort") > 0)
            Judge("undo of a sort", ms("BM_UndoSort"), 50, " ms");
    }
};

} // namespace

int main(int argc, char** argv) {
    SummaryReporter reporter;
    return RunWithSummary(argc, argv, reporter);
}
