// The attribute inspector driven through the host as a patch would drive it.
//
// BM_kelvane_write/N: an integer at the inlet of one kelvane box corded to N
// specimen targets, written into each of them, with the refreshes that
// follow (the text field's text and the queued paint). After the runs the
// ratio time(1000) / time(100) is printed: a write that grows linearly with
// the targets stays near 10 (goal: at most 12).
//
// BM_kelvane_paint/STYLE/ORIENTATION/HATCH: one paint of a 150 x 20 box
// (150 x 40 vertical) as the host shows it (draw parameters, "paint", the
// text field's text) into an image, for each effective display style, both
// orientations, without and with the disagreement hatch (a second target
// holding another value). Goal: each under 100 us.
#include "internal.h"
#include "ui_internal.h"
#include "bench_host.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The targets are the test plug-in's specimen boxes.
void load_plugins()
{
    load_plugins_once("bench_kelvane", {quarn::default_plugin_folder(), QUARN_TEST_PLUGIN_DIR});
}


void BM_kelvane_write(benchmark::State &state)
{
    load_plugins();
    const int n = static_cast<int>(state.range(0));
    void *inspector = box_from_words("kelvane", {"@attr", "level"});
    std::vector<void *> targets;
    for (int i = 0; i < n; i++) {
        void *t = box_from_words("specimen", {});
        if (t)
            targets.push_back(t);
        if (inspector && t)
            quarn::connect(inspector, 0, t, 0);
    }
    if (!inspector || static_cast<int>(targets.size()) != n) {
        state.SkipWithError("kelvane or specimen could not be made (is the test plug-in built?)");
        return;
    }
    quarn::run_queue();
    int32_t value = 0;
    symbol *s_int = gensym("int");
    for (auto _ : state) {
        atom a;
        atom_setlong(&a, ++value);
        quarn::deliver(inspector, 0, s_int, 1, &a);
        quarn::run_queue();
    }
    if (object_attr_getlong(targets.back(), gensym("level")) != value)
        state.SkipWithError("the last target did not receive the value");
    object_free(inspector);
    for (void *t : targets)
        object_free(t);
}

// One specimen attribute per effective display style, in style order, with
// the value its first target holds and the one a second target holds.
struct styled_attribute {
    const char *style;
    const char *attr;
    std::vector<double> value;
    const char *symbol_value;
};
const styled_attribute styled[] = {
    {"text", "payload", {1, 2, 3}, nullptr},  {"symbol", "title", {}, "hello"},
    {"checkbox", "enabled", {1}, nullptr},    {"color", "tint", {1, 0.5, 0, 1}, nullptr},
    {"enum_value", "shape", {}, "square"},    {"enum_index", "mode", {2}, nullptr},
    {"int", "level", {7}, nullptr},           {"float", "gain", {3.25}, nullptr},
    {"multi_int", "steps", {1, 2, 3}, nullptr}, {"multi_float", "point", {0.5, 1.5, 2.5}, nullptr},
};

void set_value(void *target, const styled_attribute &a)
{
    std::vector<atom> atoms;
    for (double v : a.value) {
        atom x;
        atom_setfloat(&x, v);
        atoms.push_back(x);
    }
    if (a.symbol_value) {
        atom x;
        atom_setsym(&x, gensym(a.symbol_value));
        atoms.push_back(x);
    }
    object_attr_setvalueof(target, gensym(a.attr), static_cast<int32_t>(atoms.size()),
                           atoms.data());
}

void BM_kelvane_paint(benchmark::State &state)
{
    load_plugins();
    const styled_attribute &a = styled[state.range(0)];
    const bool vertical = state.range(1) != 0;
    const bool hatch = state.range(2) != 0;
    void *inspector = box_from_words("kelvane", {"@attr", a.attr});
    void *first = box_from_words("specimen", {});
    void *second = hatch ? box_from_words("specimen", {}) : nullptr;
    if (!inspector || !first || (hatch && !second)) {
        state.SkipWithError("kelvane or specimen could not be made (is the test plug-in built?)");
        return;
    }
    if (vertical)
        object_attr_setlong(inspector, gensym("orientation"), 1);
    set_value(first, a);
    quarn::connect(inspector, 0, first, 0);
    if (second)
        quarn::connect(inspector, 0, second, 0);
    quarn::run_queue();
    state.SetLabel(std::string(a.style) + (vertical ? " vertical" : " horizontal") +
                   (hatch ? " hatched" : ""));
    for (auto _ : state)
        benchmark::DoNotOptimize(quarn::ui::paint_offscreen(inspector));
    object_free(inspector);
    object_free(first);
    if (second)
        object_free(second);
}

BENCHMARK(BM_kelvane_paint)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_kelvane_write)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// time(1000) / time(100) of the write.
void print_write_ratio(const RatioReporter &reporter)
{
    double ratio = 0;
    if (time_ratio(reporter, "BM_kelvane_write/1000", "BM_kelvane_write/100", &ratio))
        std::printf("BM_kelvane_write: time(1000)/time(100) = %.1f (goal <= 12)\n", ratio);
}

} // namespace

int main(int argc, char **argv)
{
    return run_then_print_ratios(argc, argv, print_write_ratio);
}
