#pragma once
// The console output of a benchmark run, keeping the median (or only) real time of each
// benchmark, in seconds, for a summary printed at the end.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kel::bench {

class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            if (median || !medians_.contains(name)) {
                medians_[name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
                for (const auto& [counter, value] : run.counters)
                    counters_[name + ":" + counter] = value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // How many figures missed their goal; scripts/bench reports them.
    int Missed() const { return missed_; }

  protected:
    // 0 when the benchmark did not run.
    double Get(const std::string& name) const {
        const auto it = medians_.find(name);
        return it == medians_.end() ? 0 : it->second;
    }
    // The counter of a benchmark's median run (or only run); 0 when it did not run.
    double Counter(const std::string& name, const std::string& counter) const {
        const auto it = counters_.find(name + ":" + counter);
        return it == counters_.end() ? 0 : double(it->second);
    }

    // One figure judged against its goal, `value` at most `goal` (or at least, for `atLeast`),
    // on a line of its own: "  [met] what: 1.15x (goal at most 1.2x)", or [MISSED]. The
    // description says what was measured and against which reference, with both figures.
    void Judge(const std::string& what, double value, double goal, const char* unit,
               bool atLeast = false) {
        const bool met = atLeast ? value >= goal : value <= goal;
        if (!met)
            ++missed_;
        std::printf("  [%s] %s: %.2f%s (goal %s %g%s)\n", met ? "met" : "MISSED", what.c_str(),
                    value, unit, atLeast ? "at least" : "at most", goal, unit);
    }

  private:
    std::map<std::string, double> medians_;
    std::map<std::string, double> counters_;
    int missed_ = 0;
};

// "what (2.10 ms vs 1.40 ms)": a ratio's description with its two figures.
inline std::string Versus(const std::string& what, double value, double reference,
                          const char* unit) {
    char text[80];
    std::snprintf(text, sizeof text, " (%.2f %s vs %.2f %s)", value, unit, reference, unit);
    return what + text;
}

// Runs the benchmarks the arguments select, then the reporter's PrintSummary(). Exits with 2
// when a figure missed its goal.
template <typename Reporter> int RunWithSummary(int argc, char** argv, Reporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintSummary();
    return reporter.Missed() > 0 ? 2 : 0;
}

} // namespace kel::bench
