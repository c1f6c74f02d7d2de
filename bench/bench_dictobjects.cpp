// Speed of the dictionary objects on small and large dictionaries: fennock
// slicing, quillop stripping and rovtane walking a dictionary of 10^3 and
// 10^5 keys with 100 listed keys, and lumbrate printing 10^4 entries. After
// the runs, the ratio time(10^5) / time(10^3) of each sized benchmark is
// printed; a work that grows with the dictionary should stay near 100.
#include "internal.h"
#include "bench_host.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int listed_keys = 100;

void load_plugins() { load_plugins_once("bench_dictobjects", {quarn::default_plugin_folder()}); }

symbol *key_symbol(int i)
{
    char text[32];
    std::snprintf(text, sizeof text, "k%d", i);
    return gensym(text);
}

// A registered dictionary of n integer entries k0..k(n-1).
dictionary *make_input(int n, const char *name_text, symbol **name)
{
    dictionary *d = dictionary_new();
    for (int i = 0; i < n; i++)
        dictionary_appendlong(d, key_symbol(i), i);
    *name = gensym(name_text);
    return dictobj_register(d, name);
}

// The 100 listed keys, spread over the whole dictionary.
std::vector<symbol *> listed(int n)
{
    std::vector<symbol *> keys;
    for (int i = 0; i < listed_keys; i++)
        keys.push_back(key_symbol(static_cast<int>(static_cast<long>(i) * n / listed_keys)));
    return keys;
}

// A box of the class, with "@keys" set to the keys when there are any.
void *make_box(const char *class_name, const std::vector<symbol *> &keys)
{
    std::vector<const char *> words;
    if (!keys.empty())
        words.push_back("@keys");
    for (symbol *k : keys)
        words.push_back(k->s_name);
    return box_from_words(class_name, words);
}

void send_dictionary(void *box, symbol *name)
{
    atom a;
    atom_setsym(&a, name);
    quarn::deliver(box, 0, gensym("dictionary"), 1, &a);
}

void BM_fennock_slice(benchmark::State &state)
{
    load_plugins();
    const int n = static_cast<int>(state.range(0));
    symbol *name = nullptr;
    dictionary *input = make_input(n, "bench_fennock_input", &name);
    void *box = make_box("fennock", listed(n));
    if (!box || !input) {
        state.SkipWithError("fennock or its input could not be made");
        return;
    }
    for (auto _ : state)
        send_dictionary(box, name);
    object_free(box);
    object_free(input);
}

void BM_quillop_strip(benchmark::State &state)
{
    load_plugins();
    const int n = static_cast<int>(state.range(0));
    symbol *name = nullptr;
    dictionary *input = make_input(n, "bench_quillop_input", &name);
    std::vector<symbol *> keys = listed(n);
    void *box = make_box("quillop", keys);
    if (!box || !input) {
        state.SkipWithError("quillop or its input could not be made");
        return;
    }
    for (auto _ : state) {
        send_dictionary(box, name);
        // Put the stripped keys back for the next round.
        for (size_t i = 0; i < keys.size(); i++)
            dictionary_appendlong(input, keys[i], static_cast<int32_t>(i));
    }
    object_free(box);
    object_free(input);
}

void BM_rovtane_walk(benchmark::State &state)
{
    load_plugins();
    const int n = static_cast<int>(state.range(0));
    symbol *name = nullptr;
    dictionary *input = make_input(n, "bench_rovtane_input", &name);
    void *box = make_box("rovtane", {});
    if (!box || !input) {
        state.SkipWithError("rovtane or its input could not be made");
        return;
    }
    for (auto _ : state)
        send_dictionary(box, name);
    object_free(box);
    object_free(input);
}

void BM_lumbrate_print(benchmark::State &state)
{
    load_plugins();
    const int n = static_cast<int>(state.range(0));
    symbol *name = nullptr;
    dictionary *input = make_input(n, "bench_lumbrate_input", &name);
    void *box = make_box("lumbrate", {});
    if (!box || !input) {
        state.SkipWithError("lumbrate or its input could not be made");
        return;
    }
    for (auto _ : state)
        send_dictionary(box, name);
    object_free(box);
    object_free(input);
}

BENCHMARK(BM_fennock_slice)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_quillop_strip)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_rovtane_walk)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lumbrate_print)->Arg(10000)->Unit(benchmark::kMicrosecond);

// time(10^5) / time(10^3) of each object's benchmark.
void print_growth_ratios(const RatioReporter &reporter)
{
    for (const char *base : {"BM_fennock_slice", "BM_quillop_strip", "BM_rovtane_walk"}) {
        double ratio = 0;
        if (time_ratio(reporter, std::string(base) + "/100000", std::string(base) + "/1000", &ratio))
            std::printf("%s: time(10^5)/time(10^3) = %.1f (goal <= 120)\n", base, ratio);
    }
}

} // namespace

int main(int argc, char **argv)
{
    return run_then_print_ratios(argc, argv, print_growth_ratios);
}
