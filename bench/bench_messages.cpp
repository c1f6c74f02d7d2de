// Message delivery: one "int" to a handler that adds it to a field, sent
// through object_method_typed and through a cord (outlet_int), against the
// same handler called directly through a function pointer. After the runs
// it prints each ratio (goal: at most 15). Neither path allocates: the host
// delivers from the stack through the call prepared when the method was
// bound.
#include "internal.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

struct adder {
    object_header ob;
    int64_t sum;
    void *outlet;
};

void adder_int(adder *x, int32_t v) { x->sum += v; }

class_record *adder_class() {
    static class_record *c = [] {
        class_record *r = class_new("bench_adder", nullptr, nullptr, sizeof(adder), nullptr, 0);
        class_addmethod(r, reinterpret_cast<method>(adder_int), "int", argtype_long, argtype_end);
        return r;
    }();
    return c;
}

adder *new_adder() {
    auto *x = static_cast<adder *>(object_alloc(adder_class()));
    x->outlet = outlet_new(x, nullptr);
    return x;
}

void BM_DirectCall(benchmark::State &state) {
    adder *x = new_adder();
    // Through a pointer the compiler cannot see through.
    void (*volatile fn)(adder *, int32_t) = adder_int;
    int32_t v = 1;
    for (auto _ : state)
        fn(x, v);
    benchmark::DoNotOptimize(x->sum);
    object_free(x);
}

void BM_ObjectMethodTyped(benchmark::State &state) {
    adder *x = new_adder();
    symbol *s_int = gensym("int");
    atom a;
    atom_setlong(&a, 1);
    for (auto _ : state)
        object_method_typed(x, s_int, 1, &a, nullptr);
    benchmark::DoNotOptimize(x->sum);
    object_free(x);
}

void BM_ThroughACord(benchmark::State &state) {
    adder *source = new_adder();
    adder *x = new_adder();
    quarn::connect(source, 0, x, 0);
    for (auto _ : state)
        outlet_int(source->outlet, 1);
    benchmark::DoNotOptimize(x->sum);
    object_free(source);
    object_free(x);
}

BENCHMARK(BM_DirectCall);
BENCHMARK(BM_ObjectMethodTyped);
BENCHMARK(BM_ThroughACord);


} // namespace

int main(int argc, char **argv) {
    return run_then_print_ratios(argc, argv, [](const RatioReporter &r) {
        for (const char *name : {"BM_ObjectMethodTyped", "BM_ThroughACord"}) {
            double ratio = 0;
            if (time_ratio(r, name, "BM_DirectCall", &ratio))
                std::printf("one \"int\", %s / direct call = %.1f (goal: at most 15)\n", name + 3, ratio);
        }
    });
}
