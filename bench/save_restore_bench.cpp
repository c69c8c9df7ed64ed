// Restore plus save of the largest table against copying its nine files with `cp` and syncing
// them with `sync`, in the same run; and the start and the save with a 1 GB sparse settings
// file, against writing and syncing 1 GB once. Memory is the growth of the resident set.
#include "bench/median_reporter.h"
#include "bench/peak_memory.h"
#include "state/saved_state.h"
#include "table/fleet_table.h"
#include "test_support/temp_dir.h"
#include "tests/large_file.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

using namespace kel;
using kel::bench::PeakGrowthKb;
using kel::test::kMB;
using kel::test::TempDir;

namespace {

constexpr long long kHugeSettings = 1024 * kMB;

// Rows of ordinary ships, as a player would type them, and the totals row.
void FillTable(kvStringGrid& grid, int rows) {
    SetupFleetTable(grid);
    grid.SetRowCount(rows);
    for (int r = 1; r < rows; ++r) {
        grid.SetCell(kColN, r, std::to_string(r));
        grid.SetCell(kColNameShip, r, "Cruiser " + std::to_string(r));
        grid.SetCell(kColCount, r, std::to_string(r % 50 + 1));
        grid.SetCell(kColMassShip, r, "50.000");
        grid.SetCell(kColMassDrive, r, std::to_string(r % 20) + ".5");
        grid.SetCell(kColTechDrive, r, "1.5");
    }
    FillBlankCells(grid);
}

// A start of the program: the table set up, then restored from the folder. Gives the speed.
std::string Start(const std::string& dir, kvStringGrid& grid) {
    std::string speed;
    SetupFleetTable(grid);
    RestoreAtStart(dir, grid, speed);
    return speed;
}

std::string Names() {
    std::string names = "wKelmarund.ini";
    for (int c = 0; c < kFleetColumns; ++c)
        names += " ~" + std::to_string(c) + ".col";
    return names;
}

void RestoreAndSave(benchmark::State& state) {
    const TempDir dir;
    {
        kvStringGrid grid;
        FillTable(grid, int(state.range(0)));
        SaveAfterCalculation(dir.Path(), grid, "7.071");
    }
    for (auto _ : state) {
        kvStringGrid grid;
        SaveAfterCalculation(dir.Path(), grid, Start(dir.Path(), grid));
    }
}

// The same nine files copied with `cp` and synced with `sync`, as a shell would do it.
void CopyAndSync(benchmark::State& state) {
    const TempDir from;
    const TempDir to;
    {
        kvStringGrid grid;
        FillTable(grid, int(state.range(0)));
        SaveAfterCalculation(from.Path(), grid, "7.071");
    }
    const std::string command = "cd " + from.Path() + " && cp " + Names() + " " + to.Path() +
                                " && cd " + to.Path() + " && sync " + Names();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cp or sync failed");
}

// "[RESULT]", a hole of 1 GB (NUL bytes), then the entries.
void WriteHugeSettings(const std::string& path) {
    const std::string head = "[RESULT]\r\n";
    const std::string tail = "\r\nRowCount=5\r\nSpeedFleet=7.071\r\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && ::write(fd, head.data(), head.size()) == ssize_t(head.size()) &&
                    ::pwrite(fd, tail.data(), tail.size(), kHugeSettings) == ssize_t(tail.size());
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        throw std::runtime_error("cannot write " + path);
}

void HugeSettingsStart(benchmark::State& state) {
    const TempDir dir;
    WriteHugeSettings(dir / "wKelmarund.ini");
    const auto start = [&] {
        kvStringGrid grid;
        benchmark::DoNotOptimize(Start(dir.Path(), grid).data());
    };
    for (auto _ : state)
        start();
    state.counters["peak_growth_MB"] = double(PeakGrowthKb(start)) / 1024.0;
}

void SaveSmallTable(const std::string& dir) {
    kvStringGrid grid;
    FillTable(grid, 5);
    SaveAfterCalculation(dir, grid, "7.071");
}

void HugeSettingsSave(benchmark::State& state) {
    const TempDir dir;
    WriteHugeSettings(dir / "wKelmarund.ini");
    for (auto _ : state)
        SaveSmallTable(dir.Path());
    state.counters["peak_growth_MB"] =
        double(PeakGrowthKb([&] { SaveSmallTable(dir.Path()); })) / 1024.0;
}

// One write of the same number of bytes, synced: what a save of that file cannot go below.
void WriteAndSyncOnce(benchmark::State& state) {
    const TempDir dir;
    const std::string block(std::size_t(kMB), '\0');
    for (auto _ : state) {
        const int fd = ::open((dir / "f").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (long long left = kHugeSettings; left > 0; left -= kMB)
            if (::write(fd, block.data(), block.size()) != ssize_t(block.size()))
                state.SkipWithError("write failed");
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

BENCHMARK(RestoreAndSave)->Arg(kMaxRowCount)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CopyAndSync)->Arg(kMaxRowCount)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HugeSettingsStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(HugeSettingsSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(WriteAndSyncOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

namespace {

class SummaryReporter : public kel::bench::MedianReporter {
  public:
    void PrintSummary() {
        std::printf("\nSummary (medians):\n");
        const std::string rows = std::to_string(kMaxRowCount);
        const double both = Get("RestoreAndSave/" + rows), copy = Get("CopyAndSync/" + rows);
        if (both > 0 && copy > 0)
            Judge(kel::bench::Versus("restore + save of 100,000 rows against cp + sync", both * 1e3,
                                     copy * 1e3, "ms"),
                  both / copy, 3, "x");
        if (const double start = Get("HugeSettingsStart"); start > 0) {
            Judge("start with a 1 GB settings file", start * 1e3, 2000, " ms");
            Judge("its peak memory growth", Counter("HugeSettingsStart", "peak_growth_MB"), 300,
                  " MB");
        }
        const double save = Get("HugeSettingsSave"), once = Get("WriteAndSyncOnce");
        if (save > 0 && once > 0)
            std::printf("  save with a 1 GB settings file %.0f ms, one write and sync of 1 GB %.0f "
                        "ms: %.2fx\n",
                        save * 1e3, once * 1e3, save / once);
    }
};

} // namespace

int main(int argc, char** argv) {
    SummaryReporter reporter;
    return kel::bench::RunWithSummary(argc, argv, reporter);
}
