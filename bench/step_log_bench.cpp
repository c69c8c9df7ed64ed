// A cell edit on the largest table as the window keeps it: the step recorded, its record
// appended to the recovery file and synced. The references of the same run: the same step with
// no file (the work besides the disk), and one sector appended and synced alone.

#include "bench/fleet_fixture.h"
#include "bench/median_reporter.h"
#include "state/saved_state.h"
#include "state/step_log.h"
#include "table/edit_history.h"
#include "test_support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

using namespace kel;
using namespace kel::bench;

namespace {

// `edits` keeps working on `grid` and `speed`, so both are declared before it. The listeners
// capture `this`, so a Window must stay where it was built.
struct Window {
    kel::test::TempDir dir;
    kvStringGrid grid;
    std::string speed = "0.000";
    EditHistory edits{grid, speed};
    StepLog steps;
    std::string told; // the records, when no file keeps them

    explicit Window(bool file) {
        FillFleet(grid, kMostDataRows, 0, false);
        // The table is saved into the folder first, so the step log starts over a folder that
        // already holds these rows.
        SaveAtClose(dir.Path(), grid, speed);
        if (file) {
            std::string ignored;
            steps.Start(dir.Path(), grid, ignored);
            edits.SetStepListener([this](std::string_view record) { steps.Add(record); });
        } else {
            // Assigning the view copies its characters into `told`, so the text outlives the call;
            // that copy is part of the time measured.
            edits.SetStepListener([this](std::string_view record) { told = record; });
        }
    }
    // The row runs from 1 to 99,998 and wraps, never touching header row 0: i = 99,997 edits row
    // 99,998, i = 99,998 row 1 again. The number in the text makes it differ from the name already
    // there, even after a wrap.
    void Edit(long i) {
        edits.BeginEdit();
        grid.SetCell(kColNameShip, int(1 + i % kMostDataRows), "Edited " + std::to_string(i));
        edits.EndEdit(EditHistory::EditEnd::Committed);
        steps.Flush();
    }
};

void BM_CellEditKept(benchmark::State& state) {
    Window window(true);
    long i = 0;
    for (auto _ : state)
        window.Edit(i++);
}
BENCHMARK(BM_CellEditKept)->Unit(benchmark::kMillisecond);

void BM_CellEditWithoutFile(benchmark::State& state) {
    Window window(false);
    long i = 0;
    for (auto _ : state) {
        window.Edit(i++);
        benchmark::DoNotOptimize(window.told.data());
    }
}
BENCHMARK(BM_CellEditWithoutFile)->Unit(benchmark::kMillisecond);

void BM_SectorAppendedAndSynced(benchmark::State& state) {
    const kel::test::TempDir dir;
    // With O_APPEND the file grows by 512 bytes an iteration, so fdatasync must also store the new
    // size.
    const int fd = ::open((dir / "file").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const std::string sector(512, 'x');
    for (auto _ : state)
        if (::write(fd, sector.data(), sector.size()) != ssize_t(sector.size()) ||
            ::fdatasync(fd) != 0)
            state.SkipWithError("write failed");
    ::close(fd);
}
BENCHMARK(BM_SectorAppendedAndSynced)->Unit(benchmark::kMillisecond);

class SummaryReporter : public MedianReporter {
  public:
    // Medians come in seconds, hence the 1e3. The disk's share is subtracted, not divided out: 5.0
    // ms kept and 4.2 ms for the sector give 0.8 ms, within the goal of 2. A benchmark filtered
    // out reads as 0 and is not judged.
    void PrintSummary() {
        std::printf("\nSummary (medians), a cell edit on %d rows:\n", kMostDataRows);
        const double kept = Get("BM_CellEditKept") * 1e3;
        const double sector = Get("BM_SectorAppendedAndSynced") * 1e3;
        if (kept > 0 && sector > 0)
            Judge(Versus("kept, beyond one sector appended and synced", kept, sector, "ms"),
                  kept - sector, 2, " ms");
        if (const double t = Get("BM_CellEditWithoutFile"); t > 0)
            Judge("the step and its record, no file", t * 1e3, 2, " ms");
    }
};

} // namespace

int main(int argc, char** argv) {
    SummaryReporter reporter;
    return RunWithSummary(argc, argv, reporter);
}
