// The cost of sorvel~ in the signal chain: one perform call per vector of 64
// samples at N = 1024 (so every sixteenth call also transforms a frame),
// measured per sample and set against a plain memcpy of the same samples.
// The ratio of each routine to the memcpy is printed at the end.
#include "audio_internal.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace quarn;

// Passed to each box as its one argument; with vector_size at 64, a frame fills every 1024 / 64 =
// 16 perform calls.
constexpr int32_t frame_size = 1024;
constexpr int32_t vector_size = 64;

// perform stays null when loading, box creation or audio start fails, and run_routine takes a null
// perform as the signal to skip.
struct Routine {
    void *object = nullptr;
    perform64_routine perform = nullptr;
};

bool load() {
    // The static initialiser runs the folder load once per process; load errors are collected but
    // dropped, and success is judged only by whether the sorvel~ class is found.
    static bool loaded = [] {
        std::vector<std::string> errors;
        load_plugin_folder(SORVEL_PLUGIN_DIR, &errors);
        return class_findbyname(common_symbols_gettable()->s_box, gensym("sorvel~")) != nullptr;
    }();
    return loaded;
}

// An object of that class with the routine its connections select.
Routine make(const char *cls, bool imag_in, bool imag_out) {
    Routine r;
    if (!load())
        return r;
    atom size;
    atom_setlong(&size, frame_size);
    r.object = box_new(gensym(cls), 1, &size, nullptr);
    if (!r.object)
        return r;
    // Feeding inlet 1 and recording outlet 1 only give the object those connections; the
    // zero-filling and discarding callbacks do no work of their own.
    if (imag_in)
        audio::feed(r.object, 1, [](double *o, int32_t n) { std::memset(o, 0, sizeof(double) * static_cast<size_t>(n)); });
    if (imag_out)
        audio::record(r.object, 1, [](const double *, int32_t) {});
    std::string why;
    // Audio is started only so that the perform routine can be read from the object's first node
    // entry; it is stopped again at once, and the benchmark then calls the routine itself.
    if (audio::start(44100.0, vector_size, &why)) {
        audio::NodeView v = audio::inspect(r.object);
        if (!v.entries.empty())
            r.perform = v.entries[0].perform;
        audio::stop();
    }
    return r;
}

struct Buffers {
    std::vector<double> input, input_imag, out_real, out_imag, ramp;
    // 65536 input samples make 1024 distinct vectors, so the loop cycles through fresh data;
    // input_imag stays all zero.
    Buffers() : input(65536), input_imag(vector_size, 0.0), out_real(vector_size), out_imag(vector_size),
                ramp(vector_size) {
        uint32_t s = 12345;
        for (double &d : input) {
            s = s * 1664525u + 1013904223u;
            // s >> 8 keeps 24 bits (0 to 16777215), and dividing by 8388608 gives 0 to just under
            // 2, so samples lie in [-1, 1); for example 8388608 maps to 0.0.
            d = static_cast<double>(s >> 8) / 8388608.0 - 1.0;
        }
    }
};

void run_routine(benchmark::State &state, const char *cls, bool imag_in, bool imag_out) {
    Routine r = make(cls, imag_in, imag_out);
    if (!r.perform) {
        state.SkipWithError("sorvel~ could not be loaded");
        return;
    }
    Buffers b;
    size_t at = 0;
    for (auto _ : state) {
        double *ins[2] = {b.input.data() + at, b.input_imag.data()};
        double *outs[3] = {b.out_real.data(), b.out_imag.data(), b.ramp.data()};
        r.perform(r.object, nullptr, ins, 2, outs, 3, vector_size, 0, nullptr);
        benchmark::DoNotOptimize(b.out_real.data());
        // 65536 is a multiple of 64, so a slice never runs past the end, and at returns to 0 after
        // 1024 calls.
        at = (at + vector_size) % b.input.size();
    }
    // Counting samples as items makes the reported rate a per-sample figure.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * vector_size);
    object_free(r.object);
}

void BM_sorvel_forward_real(benchmark::State &state) { run_routine(state, "sorvel~", false, false); }
void BM_sorvel_forward_real_in(benchmark::State &state) { run_routine(state, "sorvel~", false, true); }
void BM_sorvel_forward_complex(benchmark::State &state) { run_routine(state, "sorvel~", true, true); }
void BM_sorvel_inverse_real(benchmark::State &state) { run_routine(state, "isorvel~", false, false); }
void BM_sorvel_inverse_complex(benchmark::State &state) { run_routine(state, "isorvel~", true, true); }

void BM_memcpy(benchmark::State &state) {
    Buffers b;
    size_t at = 0;
    for (auto _ : state) {
        // Copies the same advancing 64-sample slice as the routines, so the ratios compare equal
        // amounts of data per call.
        std::memcpy(b.out_real.data(), b.input.data() + at, sizeof(double) * vector_size);
        benchmark::DoNotOptimize(b.out_real.data());
        benchmark::ClobberMemory();
        at = (at + vector_size) % b.input.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * vector_size);
}

BENCHMARK(BM_memcpy);
BENCHMARK(BM_sorvel_forward_real);
BENCHMARK(BM_sorvel_forward_real_in);
BENCHMARK(BM_sorvel_forward_complex);
BENCHMARK(BM_sorvel_inverse_real);
BENCHMARK(BM_sorvel_inverse_complex);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto base = reporter.times.find("BM_memcpy");
    // Without a positive memcpy time there is no baseline, so no table is printed.
    if (base == reporter.times.end() || base->second <= 0.0)
        return 0;
    std::printf("\nper sample, N = %d, V = %d (memcpy %.3f ns a sample):\n", frame_size, vector_size,
                base->second / vector_size);
    for (const auto &[name, t] : reporter.times)
        if (name != "BM_memcpy")
            std::printf("  %-28s %8.3f ns a sample, %6.1f times memcpy\n", name.c_str(), t / vector_size,
                        t / base->second);
    return 0;
}
