#pragma once
// The console output of a benchmark run, keeping the median (or only) real time of each
// benchmark, in seconds, for a summary printed at the end.

#include <benchmark/benchmark.h>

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
            if (median || !medians_.contains(name))
                medians_[name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

  protected:
    // 0 when the benchmark did not run.
    double Get(const std::string& name) const {
        const auto it = medians_.find(name);
        return it == medians_.end() ? 0 : it->second;
    }

  private:
    std::map<std::string, double> medians_;
};

// Runs the benchmarks the arguments select, then the reporter's PrintSummary().
template <typename Reporter> int RunWithSummary(int argc, char** argv, Reporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintSummary();
    return 0;
}

} // namespace kel::bench
