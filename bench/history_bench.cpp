// The undo history of a calculation over the largest table the grid holds: the time to undo and
// redo it, the cost of recording it, and the memory its step keeps beside the bytes of the cells
// it changed. The calculation alone is the reference of the same run.

#include "bench/fleet_fixture.h"
#include "bench/median_reporter.h"
#include "calc/fleet_speed.h"
#include "table/history.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>
#include <vector>

using namespace kel;
using namespace kel::bench;

namespace {

constexpr int kDataRows = kMostDataRows;

// The largest table as typed, not yet calculated.
struct Table {
    kvStringGrid grid;
    std::string speed = "0.000";

    Table() {
        FillFleet(grid, kDataRows, 0, false);
        // Room for the totals row from the start, so that the heap grows by the history alone.
        grid.SetRowCount(kDataRows + 2);
        grid.SetRowCount(kDataRows + 1);
    }
    void Calculate() { CalculateFleet(grid, speed); }
    void Uncalculate() {
        grid.SetRowCount(kDataRows + 1);
        for (int r = 1; r <= kDataRows; ++r) {
            grid.SetCell(kColSpeed, r, std::string());
            grid.SetCell(kColText, r, std::string());
        }
    }
    std::vector<std::vector<std::string>> Cells() const {
        std::vector<std::vector<std::string>> cells(std::size_t(grid.RowCount()));
        for (int r = 0; r < grid.RowCount(); ++r)
            for (int c = 0; c < grid.ColCount(); ++c)
                cells[std::size_t(r)].emplace_back(grid.Cell(c, r));
        return cells;
    }
};

// The old and the new text of every cell that differs, a missing row counting as empty cells.
std::size_t ChangedBytes(const std::vector<std::vector<std::string>>& before,
                         const std::vector<std::vector<std::string>>& after) {
    std::size_t bytes = 0;
    const std::vector<std::string> none(kFleetColumns);
    for (std::size_t r = 0; r < std::max(before.size(), after.size()); ++r) {
        const auto& b = r < before.size() ? before[r] : none;
        const auto& a = r < after.size() ? after[r] : none;
        for (std::size_t c = 0; c < kFleetColumns; ++c)
            if (b[c] != a[c])
                bytes += b[c].size() + a[c].size();
    }
    return bytes;
}

std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

void BM_CalculateAlone(benchmark::State& state) {
    Table table;
    for (auto _ : state) {
        state.PauseTiming();
        table.Uncalculate();
        state.ResumeTiming();
        table.Calculate();
    }
}
BENCHMARK(BM_CalculateAlone)->Unit(benchmark::kMillisecond);

void BM_CalculateAsAStep(benchmark::State& state) {
    Table table;
    TableHistory history(table.grid, table.speed);
    for (auto _ : state) {
        state.PauseTiming();
        table.Uncalculate();
        history.Clear();
        state.ResumeTiming();
        HistoryStep step(history);
        table.Calculate();
    }
}
BENCHMARK(BM_CalculateAsAStep)->Unit(benchmark::kMillisecond);

void BM_UndoCalculation(benchmark::State& state) {
    Table table;
    TableHistory history(table.grid, table.speed);
    const auto before = table.Cells();
    const std::size_t heapBefore = HeapInUse();
    {
        HistoryStep step(history);
        table.Calculate();
    }
    const std::size_t heapAfter = HeapInUse();
    const auto after = table.Cells();
    for (auto _ : state) {
        history.Undo();
        state.PauseTiming();
        history.Redo();
        state.ResumeTiming();
    }
    history.Undo();
    if (table.Cells() != before)
        state.SkipWithError("the undone table is not the table before the calculation");
    const double changed = double(ChangedBytes(before, after));
    state.counters["changed_cell_bytes"] = changed;
    state.counters["history_bytes"] = double(history.Bytes());
    state.counters["history_per_changed"] = double(history.Bytes()) / changed;
    // The heap's own count, which also holds the one new row of the table itself.
    state.counters["heap_growth_per_changed"] = double(heapAfter - heapBefore) / changed;
}
BENCHMARK(BM_UndoCalculation)->Unit(benchmark::kMillisecond);

void BM_RedoCalculation(benchmark::State& state) {
    Table table;
    TableHistory history(table.grid, table.speed);
    {
        HistoryStep step(history);
        table.Calculate();
    }
    for (auto _ : state) {
        state.PauseTiming();
        history.Undo();
        state.ResumeTiming();
        history.Redo();
    }
}
BENCHMARK(BM_RedoCalculation)->Unit(benchmark::kMillisecond);

class SummaryReporter : public MedianReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const auto it = run.counters.find("history_per_changed");
            if ((median || run.run_type == Run::RT_Iteration) && it != run.counters.end())
                memoryRatio_ = it->second;
        }
        MedianReporter::ReportRuns(runs);
    }
    void PrintSummary() {
        std::printf("\nSummary (medians), a calculation over %d rows:\n", kDataRows);
        if (const double t = Get("BM_UndoCalculation"); t > 0)
            Judge("undo", t * 1e3, 50, " ms");
        if (const double t = Get("BM_RedoCalculation"); t > 0)
            Judge("redo", t * 1e3, 50, " ms");
        if (memoryRatio_ > 0)
            Judge("history against the bytes of the changed cells", memoryRatio_, 3, "x");
        std::printf("  calculation %.2f ms alone, %.2f ms as a step of the history\n",
                    Get("BM_CalculateAlone") * 1e3, Get("BM_CalculateAsAStep") * 1e3);
    }

  private:
    double memoryRatio_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    SummaryReporter reporter;
    return RunWithSummary(argc, argv, reporter);
}
