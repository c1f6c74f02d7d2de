// quarn's script runner on many boxes. Making, cording and freeing N boxes:
// nothing the runner or the host does per box searches all boxes (look-ups
// by ID are hashed, freeing searches no list of boxes, a freed box visits
// only the cords that reach it), so the time is linear in N; compare the
// per-box times of 20,000 and 200,000 boxes (what difference remains comes
// from the allocator and the caches, as the host's memory grows). Lines that
// name a box in the transcript (`ID: edit start TEXT`): the box's ID is
// found from its handle, so that such a line costs the same among 5,000
// boxes or 40,000.
#include "script.h"
#include "bench_host.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>

namespace {

bool load_plugins() {
    return load_plugins_once("bench_quarn", {quarn::default_plugin_folder(), QUARN_TEST_PLUGIN_DIR});
}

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

// The benchmark whose clock the script's `clock start` and `clock stop`
// lines start and stop: the script times its own lines, not the making and
// freeing of the boxes around them.
benchmark::State *clocked = nullptr;

void register_clock() {
    static const bool registered = [] {
        quarn::script::register_command("clock", [](quarn::script::Runner &, const quarn::script::Words &w) {
            if (w.text(0) == "start")
                clocked->ResumeTiming();
            else
                clocked->PauseTiming();
            return true;
        });
        return true;
    }();
    (void)registered;
}

constexpr int64_t edited_boxes = 1000;

// N uitest boxes, then 1,000 of them spread over the lot edited one after
// another: "key ID a" starts an edit (`ID: edit start a`), "key ID return"
// commits it (`ID: edit commit a`), 2,000 edit lines in all, timed alone.
std::string edit_script(int64_t n) {
    std::ostringstream s;
    for (int64_t i = 0; i < n; ++i)
        s << "box u" << i << " uitest\n";
    s << "clock start\n";
    for (int64_t e = 0; e < edited_boxes; ++e) {
        const int64_t i = e * n / edited_boxes;
        s << "key u" << i << " a\nkey u" << i << " return\n";
    }
    s << "clock stop\n";
    return s.str();
}

void BM_EditLinesAmongBoxes(benchmark::State &state) {
    if (!load_plugins()) {
        state.SkipWithError("the plug-ins did not load");
        return;
    }
    register_clock();
    clocked = &state;
    const std::string text = edit_script(state.range(0));
    int64_t lines = 0;
    quarn::console_set_sink([&](const quarn::ConsoleLine &l) {
        if (l.kind == quarn::ConsoleLine::Probe && l.text.find(": edit ") != std::string::npos)
            ++lines;
    });
    for (auto _ : state) {
        state.PauseTiming(); // until the script's `clock start`
        lines = 0;
        std::istringstream in(text);
        const int status = quarn::script::run_stream(in, std::string());
        state.ResumeTiming();
        if (status != quarn::script::exit_ran || lines != 2 * edited_boxes) {
            state.SkipWithError("the script reported a line, or edited fewer boxes");
            break;
        }
    }
    quarn::console_set_sink([](const quarn::ConsoleLine &) {});
    clocked = nullptr;
}
BENCHMARK(BM_EditLinesAmongBoxes)->Arg(5000)->Arg(40000)->Unit(benchmark::kMillisecond);

// time(40,000 boxes) / time(5,000 boxes) of the edit lines.
void print_ratios(const RatioReporter &reporter) {
    double ratio = 0;
    if (time_ratio(reporter, "BM_EditLinesAmongBoxes/40000", "BM_EditLinesAmongBoxes/5000", &ratio))
        std::printf("BM_EditLinesAmongBoxes: time(40000)/time(5000) = %.2f (goal <= 2)\n", ratio);
}

} // namespace

int main(int argc, char **argv) { return run_then_print_ratios(argc, argv, print_ratios); }
