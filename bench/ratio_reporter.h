// The console reporter of the benchmarks that print ratios after their runs:
// it keeps each run's time per iteration (in the run's own unit) by name.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        // The median when repetitions are asked for (--benchmark_repetitions,
        // steadier on a busy machine), else the single run.
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            if (median || single)
                times[r.run_name.str()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// times[numerator] / times[denominator] into *ratio, or false when either
// benchmark did not run (filtered out, or skipped with an error).
inline bool time_ratio(const RatioReporter &reporter, const std::string &numerator,
                       const std::string &denominator, double *ratio) {
    auto n = reporter.times.find(numerator);
    auto d = reporter.times.find(denominator);
    if (n == reporter.times.end() || d == reporter.times.end() || d->second <= 0)
        return false;
    *ratio = n->second / d->second;
    return true;
}

// The main of a benchmark program that prints its ratios once every run is
// over.
inline int run_then_print_ratios(int argc, char **argv,
                                 const std::function<void(const RatioReporter &)> &print) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print(reporter);
    benchmark::Shutdown();
    return 0;
}
