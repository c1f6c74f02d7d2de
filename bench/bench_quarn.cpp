// quarn's script runner on many boxes: making, cording and freeing N boxes.
// Nothing the runner or the host does per box searches all boxes (look-ups
// by ID are hashed, freeing searches no list of boxes, a freed box visits
// only the cords that reach it), so the time is linear in N; compare the
// per-box times of 20,000 and 200,000 boxes (what difference remains comes
// from the allocator and the caches, as the host's memory grows).
#include "script.h"
#include "bench_host.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>

namespace {

bool load_plugins() { return load_plugins_once("bench_quarn", {quarn::default_plugin_folder()}); }

// N tembrel boxes (a small instance: the memory the host touches stays
// small next to the runner's own work), each corded into the next, then freed newest first (each
// freed box still has a cord arriving from an older one), with a probe
// made and freed between them.
std::string script(int64_t n) {
    std::ostringstream s;
    for (int64_t i = 0; i < n; ++i) {
        s << "box b" << i << " tembrel\n";
        if (i > 0)
            s << "cord b" << i - 1 << " 0 b" << i << " 0\n";
    }
    for (int64_t i = n - 1; i >= 0; --i) {
        s << "free b" << i << "\n";
        if (i % 1000 == 0)
            s << "probe p" << i << "\nfree p" << i << "\n";
    }
    return s.str();
}

void BM_MakeCordAndFreeBoxes(benchmark::State &state) {
    if (!load_plugins()) {
        state.SkipWithError("the plug-ins did not load");
        return;
    }
    const std::string text = script(state.range(0));
    for (auto _ : state) {
        std::istringstream in(text);
        if (quarn::script::run_stream(in, std::string()) != quarn::script::exit_ran) {
            state.SkipWithError("the script reported a line");
            return;
        }
    }
    state.SetComplexityN(state.range(0));
    state.counters["per_box"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_MakeCordAndFreeBoxes)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
