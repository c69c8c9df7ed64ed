// Time and peak memory of restoring from damaged or hostile files: 200 MB column files, a 10 MB
// settings file with a 1 MB line, row counts out of range. Memory is the growth of the resident
// set during one restore.
#include "bench/peak_memory.h"
#include "state/saved_state.h"
#include "table/fleet_table.h"
#include "test_support/temp_dir.h"
#include "tests/large_file.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kel;
using kel::bench::PeakGrowthKb;
using kel::test::HighBytes;
using kel::test::kMB;
using kel::test::TempDir;
using kel::test::WriteBytes;
using kel::test::WriteLargeFile;

namespace {

// One damaged folder to restore from. When rowCount is empty, RestoreBench writes no settings
// file, so write must then make it.
struct Input {
    const char* name;
    std::string rowCount;
    // Writes ~0.col, or the whole settings file when rowCount is empty.
    std::function<void(const std::string& dir)> write;
};

std::vector<Input> Inputs() {
    const std::string high = HighBytes();
    const auto column = [](long long size, std::string pattern) {
        // The closure runs long after column has returned, so it copies size and pattern. File
        // names are appended straight to dir, which must therefore end in a separator.
        return [=](const std::string& dir) { WriteLargeFile(dir + "~0.col", size, pattern); };
    };
    const auto settings = [](std::string before, std::string line) {
        return [=](const std::string& dir) {
            std::string filler;
            // Each key is numbered by the filler's length so far, so none repeats: Key0 makes a
            // line of 17 bytes, the next is Key17, then Key35.
            while (filler.size() < std::size_t(9 * kMB))
                filler += "Key" + std::to_string(filler.size()) + "=some value\r\n";
            WriteBytes(dir + "wKelmarund.ini", "[RESULT]\r\n" + before + filler + line + "\r\n");
        };
    };
    const std::string megabyte(std::size_t(kMB), '9');
    // The NUL pattern is built by count because the literal "\0" would convert to an empty string.
    // In the settings cases the long line follows the filler, at the very end of the file.
    return {
        {"column_200mb_sparse_nuls/rows_5", "5", column(200 * kMB, std::string(1, '\0'))},
        {"column_200mb_cr_only/rows_2147483647", "2147483647", column(200 * kMB, "\r")},
        {"column_200mb_lf_only/rows_0x7FFFFFFF", "0x7FFFFFFF", column(200 * kMB, "\n")},
        {"column_200mb_high_byte_lines/rows_0x7FFFFFFF", "0x7FFFFFFF",
         column(200 * kMB, high.substr(0, 97) + "\r\n")},
        {"column_200mb_high_bytes_one_line/rows_-5", "-5", column(200 * kMB, high)},
        {"column_200mb_high_bytes_one_line/rows_abc", "abc", column(200 * kMB, high)},
        {"settings_10mb_1mb_speed_line", "", settings("RowCount=3\r\n", "SpeedFleet=" + megabyte)},
        {"settings_10mb_1mb_row_count_line", "", settings("", "RowCount=" + megabyte)},
    };
}

// The grid is new for each call and freed on return, so its setup and release are part of the
// measured time.
void Restore(const std::string& dir) {
    kvStringGrid grid;
    std::string speed;
    SetupFleetTable(grid);
    RestoreAtStart(dir, grid, speed);
    benchmark::DoNotOptimize(grid.Cell(0, 0).data());
}

void RestoreBench(benchmark::State& state, const Input& input) {
    const TempDir dir;
    if (!input.rowCount.empty())
        WriteBytes(dir / "wKelmarund.ini",
                   "[RESULT]\r\nRowCount=" + input.rowCount + "\r\nSpeedFleet=7.071\r\n");
    // Written once, ahead of the loop, so that making 200 MB of input is not timed.
    input.write(dir.Path());
    for (auto _ : state)
        Restore(dir.Path());
    // Memory is taken from one more restore after the timed loop, so that the measuring adds
    // nothing to the times; 204800 kB is reported as 200.
    state.counters["peak_growth_MB"] = double(PeakGrowthKb([&] { Restore(dir.Path()); })) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    static const std::vector<Input> inputs = Inputs();
    // RunSpecifiedBenchmarks runs only what is registered by then, so this loop must come before
    // it.
    for (const Input& input : inputs)
        benchmark::RegisterBenchmark(input.name, RestoreBench, input)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
