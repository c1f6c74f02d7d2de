// Speed of the transform kernels next to FFTW (plans made with FFTW_MEASURE)
// and KissFFT, at the frame sizes the FFT object uses most.  After the runs a
// table gives every routine's time as a multiple of FFTW's real-to-complex
// transform of the same size.
//
// Our routines work in place, so each one would otherwise keep transforming
// its own output; the buffer is refilled from the input every 64 calls,
// which keeps the values finite (no overflow, no subnormals) at a cost that
// the "copy" row shows is negligible once spread over 64 calls.  FFTW and
// KissFFT run out of place and leave their input as it is.
//
// On a busy machine the single runs scatter; with
//   --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// the table uses the median of the repetitions.

#include "sorvel_kernels.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const int kSizes[] = {64, 256, 1024, 4096};
constexpr int kRefillEvery = 64;

// Doubles from fftw_malloc, so that every routine gets the alignment FFTW
// gives its own arrays.
struct Buffer {
    double *data;
    size_t count;
    explicit Buffer(size_t n) : data(static_cast<double *>(fftw_malloc(n * sizeof(double)))), count(n) {
        if (data == nullptr) std::abort();
    }
    ~Buffer() { fftw_free(data); }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
};

void fill_random(double *p, size_t n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (size_t i = 0; i < n; ++i) p[i] = dist(gen);
}

// ---------------------------------------------------------------------------
// Our routines.

enum class Routine { hartley, hartley_plain, real_forward, complex_forward };

void run_ours(benchmark::State &state, Routine routine, int path) {
    const int n = static_cast<int>(state.range(0));
    const int saved = sorvel_kernels_path();
    if (sorvel_kernels_select_path(path) != path) {
        sorvel_kernels_select_path(saved);
        state.SkipWithError("path not available on this processor");
        return;
    }
    const size_t arrays = routine == Routine::complex_forward ? 2 : 1;
    Buffer input(arrays * static_cast<size_t>(n));
    Buffer work(arrays * static_cast<size_t>(n));
    fill_random(input.data, input.count, 7);
    std::memcpy(work.data, input.data, input.count * sizeof(double));
    int calls = 0;
    for (auto _ : state) {
        if (++calls == kRefillEvery) {
            calls = 0;
            std::memcpy(work.data, input.data, input.count * sizeof(double));
        }
        switch (routine) {
        case Routine::hartley: sorvel_hartley(work.data, n); break;
        case Routine::hartley_plain: sorvel_hartley_plain(work.data, n); break;
        case Routine::real_forward: sorvel_real_forward(n, work.data); break;
        case Routine::complex_forward: sorvel_complex_forward(n, work.data, work.data + n); break;
        }
        benchmark::DoNotOptimize(work.data);
        benchmark::ClobberMemory();
    }
    sorvel_kernels_select_path(saved);
}

void copy_only(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    Buffer input(static_cast<size_t>(n)), work(static_cast<size_t>(n));
    fill_random(input.data, input.count, 7);
    for (auto _ : state) {
        std::memcpy(work.data, input.data, input.count * sizeof(double));
        benchmark::DoNotOptimize(work.data);
        benchmark::ClobberMemory();
    }
}

// ---------------------------------------------------------------------------
// FFTW and KissFFT.

void fftw_r2c(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    Buffer in(static_cast<size_t>(n));
    fftw_complex *out = fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data, out, FFTW_MEASURE);
    fill_random(in.data, in.count, 7);  // after planning: FFTW_MEASURE overwrites the arrays
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(out);
}

void fftw_dht(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    Buffer in(static_cast<size_t>(n)), out(static_cast<size_t>(n));
    fftw_plan plan = fftw_plan_r2r_1d(n, in.data, out.data, FFTW_DHT, FFTW_MEASURE);
    fill_random(in.data, in.count, 7);
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out.data);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
}

void fftw_dft(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    fftw_complex *in = fftw_alloc_complex(static_cast<size_t>(n));
    fftw_complex *out = fftw_alloc_complex(static_cast<size_t>(n));
    fftw_plan plan = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
    fill_random(&in[0][0], 2 * static_cast<size_t>(n), 7);
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}

void kissfft_real(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    kiss_fftr_cfg cfg = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    std::vector<kiss_fft_scalar> in(static_cast<size_t>(n));
    std::vector<kiss_fft_cpx> out(static_cast<size_t>(n / 2 + 1));
    std::vector<double> source(static_cast<size_t>(n));
    fill_random(source.data(), source.size(), 7);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<kiss_fft_scalar>(source[i]);
    for (auto _ : state) {
        kiss_fftr(cfg, in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    kiss_fftr_free(cfg);
}

// ---------------------------------------------------------------------------
// Collecting the times for the ratio table.

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    // "row/n" -> time per call: the median of the repetitions when there are
    // several (--benchmark_repetitions), else the one run.
    std::map<std::string, double> nanoseconds() const {
        std::map<std::string, double> result;
        for (const auto &entry : runs_) {
            std::vector<double> times = entry.second;
            std::sort(times.begin(), times.end());
            result[entry.first] = times[times.size() / 2];
        }
        for (const auto &entry : medians_) result[entry.first] = entry.second;
        return result;
    }

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.error_occurred) continue;
            const std::string key = run.run_name.function_name + "/" + run.run_name.args;
            if (run.run_type == Run::RT_Iteration)
                runs_[key].push_back(in_nanoseconds(run));
            else if (run.aggregate_name == "median")
                medians_[key] = in_nanoseconds(run);
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    static double in_nanoseconds(const Run &run) {
        const double t = run.GetAdjustedRealTime();
        switch (run.time_unit) {
        case benchmark::kSecond: return t * 1e9;
        case benchmark::kMillisecond: return t * 1e6;
        case benchmark::kMicrosecond: return t * 1e3;
        default: return t;
        }
    }

    std::map<std::string, std::vector<double>> runs_;
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const int best = sorvel_kernels_best_path();
    std::vector<std::string> rows;
    auto add = [&rows](const std::string &name, auto &&fn) {
        benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(name.c_str(), fn);
        for (const int n : kSizes) b->Arg(n);
        b->Unit(benchmark::kNanosecond);
        rows.push_back(name);
    };

    const std::string best_name = sorvel_kernels_path_name(best);
    add("sorvel real_forward " + best_name,
        [best](benchmark::State &s) { run_ours(s, Routine::real_forward, best); });
    for (int path = best - 1; path >= SORVEL_PATH_PLAIN; --path)
        add(std::string("sorvel real_forward ") + sorvel_kernels_path_name(path),
            [path](benchmark::State &s) { run_ours(s, Routine::real_forward, path); });
    add("sorvel hartley " + best_name, [best](benchmark::State &s) { run_ours(s, Routine::hartley, best); });
    add("sorvel hartley_plain", [best](benchmark::State &s) { run_ours(s, Routine::hartley_plain, best); });
    add("sorvel complex_forward " + best_name,
        [best](benchmark::State &s) { run_ours(s, Routine::complex_forward, best); });
    add("fftw r2c", fftw_r2c);
    add("fftw dht (r2r)", fftw_dht);
    add("fftw dft (complex)", fftw_dft);
    add("kissfft real (float)", kissfft_real);
    add("copy of n doubles", copy_only);

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::map<std::string, double> times = reporter.nanoseconds();

    // Ratio table: each routine's time over FFTW r2c's at the same n.
    std::printf("\nTime per call as a multiple of FFTW r2c (FFTW_MEASURE) at the same n; "
                "ns of FFTW r2c on the first line.\n");
    std::printf("%-34s", "routine");
    for (const int n : kSizes) std::printf("%12d", n);
    std::printf("\n%-34s", "fftw r2c [ns]");
    for (const int n : kSizes) {
        const auto it = times.find("fftw r2c/" + std::to_string(n));
        if (it == times.end())
            std::printf("%12s", "-");
        else
            std::printf("%12.1f", it->second);
    }
    std::printf("\n");
    for (const std::string &row : rows) {
        std::printf("%-34s", row.c_str());
        for (const int n : kSizes) {
            const auto base = times.find("fftw r2c/" + std::to_string(n));
            const auto it = times.find(row + "/" + std::to_string(n));
            if (base == times.end() || it == times.end())
                std::printf("%12s", "-");
            else
                std::printf("%12.2f", it->second / base->second);
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
