// Speed of the fleet calculation and of its power sum, with a summary of the figures that matter
// to users: a table of huge counts, the power sum against one addition per ship, and a table as
// long as the grid allows.

#include "bench/fleet_fixture.h"
#include "bench/median_reporter.h"
#include "calc/count_search.h"
#include "calc/fleet_speed.h"
#include "calc/power_sum.h"
#include "test_support/power_sum_loop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

using namespace kel;
using namespace kel::bench;

namespace {

constexpr std::int64_t kMaxCount = 2147483647;
constexpr std::int64_t kLoopCount = 100'000'000;

struct Fleet {
    kvStringGrid grid;
    std::string speed;
    int rows = 0;

    void Fill(int dataRows, std::int64_t count, bool fullBits) {
        FillFleet(grid, dataRows, count, fullBits);
        rows = dataRows;
    }
    // Back to the table as typed: no totals row, no speeds.
    void Reset() {
        grid.SetRowCount(rows + 1);
        for (int r = 1; r <= rows; ++r)
            grid.SetCell(kColSpeed, r, std::string());
    }
    void Calculate() { CalculateFleet(grid, speed); }
};

// Eight rows of full-precision values with the count given as the argument. The reset is timed
// too: it is small beside the calculation. With Count 1 there is no power sum to speak of, so the
// two show what the huge counts add.
void BM_CalculateFleetEightRows(benchmark::State& state) {
    Fleet fleet;
    fleet.Fill(8, state.range(0), true);
    for (auto _ : state) {
        fleet.Reset();
        fleet.Calculate();
        benchmark::DoNotOptimize(fleet.speed);
    }
    state.SetLabel("8 rows of Count " + std::to_string(state.range(0)) + ", speed " + fleet.speed);
}
BENCHMARK(BM_CalculateFleetEightRows)->Arg(kMaxCount)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same two tables calculated in turn, in batches of a few dozen calculations (about a tenth of
// a millisecond), each batch timed: a change in the machine's speed, which on a shared machine
// comes and goes within a repetition of the benchmarks above, meets both tables alike. The ratio
// of their times is each repetition's own; the summary judges its median.
void BM_CalculateFleetEightRowsInTurn(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr int kBatch = 32;
    Fleet huge, one;
    huge.Fill(8, kMaxCount, true);
    one.Fill(8, 1, true);
    Clock::duration hugeTime{}, oneTime{};
    const auto timeBatch = [](Fleet& fleet, Clock::duration& total) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            fleet.Reset();
            fleet.Calculate();
            benchmark::DoNotOptimize(fleet.speed);
        }
        total += Clock::now() - start;
    };
    bool hugeFirst = true; // the order changes from batch to batch, so that neither always leads
    for (auto _ : state) {
        timeBatch(hugeFirst ? huge : one, hugeFirst ? hugeTime : oneTime);
        timeBatch(hugeFirst ? one : huge, hugeFirst ? oneTime : hugeTime);
        hugeFirst = !hugeFirst;
    }
    const double calculations = double(state.iterations()) * kBatch;
    const auto microseconds = [&](Clock::duration total) {
        return std::chrono::duration<double, std::micro>(total).count() / calculations;
    };
    state.counters["huge_us"] = microseconds(hugeTime);
    state.counters["one_us"] = microseconds(oneTime);
    state.counters["ratio"] = double(hugeTime.count()) / double(oneTime.count());
}
BENCHMARK(BM_CalculateFleetEightRowsInTurn)->Unit(benchmark::kMicrosecond);

Extended LoopProduct() {
    return Extended(271.82818284590452) * 1.4142135623730951;
}

void BM_PowerSumFast(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(AddRepeated(0, LoopProduct(), kLoopCount));
}
BENCHMARK(BM_PowerSumFast)->Unit(benchmark::kMicrosecond);

void BM_PowerSumLoop(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(AddRepeatedLoop(0, LoopProduct(), kLoopCount));
}
BENCHMARK(BM_PowerSumLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CalculateFleetOrdinaryRows(benchmark::State& state) {
    Fleet fleet;
    fleet.Fill(int(state.range(0)), 0, false);
    for (auto _ : state) {
        state.PauseTiming();
        fleet.Reset();
        state.ResumeTiming();
        fleet.Calculate();
    }
    state.counters["ns_per_row"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_CalculateFleetOrdinaryRows)
    ->Arg(10'000)
    ->Arg(kMostDataRows)
    ->Unit(benchmark::kMillisecond);

// The least a calculation of the table can do: read the four cells of each row with
// std::from_chars, compute the row's speed and the sums in double and write the speed with
// std::to_chars into its cell. No blank fill, no totals row, no extended precision.
void BM_ReferenceLoop(benchmark::State& state) {
    Fleet fleet;
    fleet.Fill(int(state.range(0)), 0, false);
    double fleetSpeed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fleet.Reset();
        state.ResumeTiming();
        kvStringGrid& grid = fleet.grid;
        double shipMass = 0, power = 0;
        for (int row = 1; row < grid.RowCount(); ++row) {
            const auto read = [&](int col, auto& value) {
                const std::string_view text = grid.Cell(col, row);
                std::from_chars(text.data(), text.data() + text.size(), value);
            };
            std::int32_t count = 0;
            double massShip = 0, massDrive = 0, tech = 0;
            read(kColCount, count);
            read(kColMassShip, massShip);
            read(kColMassDrive, massDrive);
            read(kColTechDrive, tech);
            const double speed = massShip == 0 ? 0 : 20 * tech * massDrive / massShip;
            char text[64];
            const auto end =
                std::to_chars(text, text + sizeof text, speed, std::chars_format::fixed, 3);
            grid.SetCell(kColSpeed, row, std::string_view(text, std::size_t(end.ptr - text)));
            shipMass += count * massShip;
            power += count * massDrive * tech;
        }
        fleetSpeed = shipMass == 0 ? 0 : 20 * power / shipMass;
        benchmark::DoNotOptimize(fleetSpeed);
    }
}
BENCHMARK(BM_ReferenceLoop)->Arg(kMostDataRows)->Unit(benchmark::kMillisecond);

// The planner on a table of 8 rows of Count 2147483647. The fourth row's ships are faster than the
// rest: targets a quarter, 90% and all but 10^-9 of the way from the speed without them to the
// speed 2147483647 of them give, that speed itself, and one beyond. The first row's are slower:
// halfway from the speed without them to the speed with 2147483647. The table is read anew for
// each answer, as the dialog's first answer does.
void BM_CountSearch8Rows(benchmark::State& state) {
    Fleet fleet;
    fleet.Fill(8, kMaxCount, true);
    const int row = state.range(0) < 5 ? 4 : 1;
    const CountSearch probe(fleet.grid, row);
    const double none = *probe.SpeedAt(0);
    const double most = *probe.SpeedAt(kMaxShipCount);
    const double targets[] = {none + (most - none) * 0.25,
                              none + (most - none) * 0.9,
                              none + (most - none) * (1 - 1e-9),
                              most,
                              most * 1.01,
                              (none + most) / 2};
    const double target = targets[state.range(0)];
    CountPlan plan;
    for (auto _ : state) {
        const CountSearch search(fleet.grid, row);
        plan = search.Find(target);
        benchmark::DoNotOptimize(plan);
    }
    state.SetLabel(plan.outcome == CountPlan::Outcome::kFound
                       ? "row " + std::to_string(row) + ", Count " + std::to_string(plan.count)
                       : std::string("no count"));
}
BENCHMARK(BM_CountSearch8Rows)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// The planner for the first row of the largest table, halfway from the speed without it to its
// own: /0 reads the table for each answer, as the dialog's first answer does; /1 only answers, as
// each key typed into the dialog does.
void BM_CountSearchLongTable(benchmark::State& state) {
    Fleet fleet;
    fleet.Fill(kMostDataRows, 0, false);
    const CountSearch read(fleet.grid, 1);
    const double rest = *read.SpeedAt(0);
    const double target = rest + (read.Limit() - rest) / 2;
    const bool readEach = state.range(0) == 0;
    CountPlan plan;
    for (auto _ : state) {
        plan = readEach ? CountSearch(fleet.grid, 1).Find(target) : read.Find(target);
        benchmark::DoNotOptimize(plan);
    }
    state.SetLabel("Count " + std::to_string(plan.count));
}
BENCHMARK(BM_CountSearchLongTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

class SummaryReporter : public MedianReporter {
  public:
    void PrintSummary() {
        std::printf("\nSummary (medians):\n");
        const double huge = Get("BM_CalculateFleetEightRows/2147483647");
        const double one = Get("BM_CalculateFleetEightRows/1");
        if (huge > 0)
            Judge("8 rows of Count 2147483647", huge * 1e6, 100, " us");
        const std::string inTurn = "BM_CalculateFleetEightRowsInTurn";
        if (const double ratio = Counter(inTurn, "ratio"); ratio > 0)
            Judge(Versus("8 rows of Count 2147483647 against Count 1, calculated in turn",
                         Counter(inTurn, "huge_us"), Counter(inTurn, "one_us"), "us"),
                  ratio, 1.2, "x");
        if (huge > 0 && one > 0)
            std::printf("  8 rows of Count 2147483647 and of Count 1, each on its own: %.2f us and "
                        "%.2f us\n",
                        huge * 1e6, one * 1e6);
        const double fast = Get("BM_PowerSumFast"), loop = Get("BM_PowerSumLoop");
        if (fast > 0 && loop > 0)
            Judge(Versus("power sum at Count 10^8 against the loop", fast * 1e6, loop * 1e6, "us"),
                  loop / fast, 10000, "x", true);
        const std::string most = std::to_string(kMostDataRows);
        const double small = Get("BM_CalculateFleetOrdinaryRows/10000");
        const double large = Get("BM_CalculateFleetOrdinaryRows/" + most);
        const double reference = Get("BM_ReferenceLoop/" + most);
        if (large > 0)
            Judge(most + " data rows (100,000 with header and totals)", large * 1e3, 50, " ms");
        if (large > 0 && reference > 0)
            Judge(Versus(most + " data rows against the reference loop", large * 1e3,
                         reference * 1e3, "ms"),
                  large / reference, 1.5, "x");
        if (small > 0 && large > 0)
            std::printf("  %s rows %.2f ms, 10,000 rows %.2f ms: %.2f times as long for %.2f "
                        "times the rows\n",
                        most.c_str(), large * 1e3, small * 1e3, large / small,
                        kMostDataRows / 10000.0);
        double slowest = 0;
        for (int i = 0; i <= 5; ++i)
            slowest = std::max(slowest, Get("BM_CountSearch8Rows/" + std::to_string(i)));
        if (slowest > 0)
            Judge("count planner, 8 rows, slowest target", slowest * 1e6, 50, " us");
        if (const double search = Get("BM_CountSearchLongTable/0"); search > 0 && large > 0)
            Judge(Versus(most + " rows, count planner for the first row against one calculation",
                         search * 1e3, large * 1e3, "ms"),
                  search / large, 40, "x");
        if (const double answer = Get("BM_CountSearchLongTable/1"); answer > 0)
            std::printf("  count planner, %d rows, one more answer: %.1f ms\n", kMostDataRows,
                        answer * 1e3);
    }
};

} // namespace

int main(int argc, char** argv) {
    SummaryReporter reporter;
    return RunWithSummary(argc, argv, reporter);
}
