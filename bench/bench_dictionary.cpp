// Speed of the host's dictionaries: append and look-up at 10 to 10^6 keys,
// the ordered key list, clone_to_existing, and dictionary syntax both ways
// at 10^4 entries. After the runs it prints the ratio of a look-up in a
// dictionary of 10^6 keys to one in a dictionary of 10 (goal: at most 3),
// for a small working set of keys looked up again and again and for keys
// spread over the whole dictionary, and the time of one syntax round trip of
// 10^4 entries (goal: well under 10 ms).
#include "internal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const std::vector<symbol *> &keys(size_t n) {
    static std::vector<symbol *> all;
    while (all.size() < n) {
        char text[32];
        std::snprintf(text, sizeof text, "key%zu", all.size());
        all.push_back(gensym(text));
    }
    return all;
}

dictionary *filled(size_t n) {
    dictionary *d = dictionary_new();
    const auto &k = keys(n);
    for (size_t i = 0; i < n; ++i)
        dictionary_appendlong(d, k[i], static_cast<int32_t>(i));
    return d;
}

// 10^4 entries of the kinds a patch makes: numbers, symbols, short lists and
// now and then a small nested dictionary.
dictionary *mixed(size_t n) {
    dictionary *d = dictionary_new();
    const auto &k = keys(n);
    for (size_t i = 0; i < n; ++i) {
        switch (i % 4) {
        case 0: dictionary_appendlong(d, k[i], static_cast<int32_t>(i)); break;
        case 1: dictionary_appendfloat(d, k[i], static_cast<double>(i) * 0.5); break;
        case 2: dictionary_appendsym(d, k[i], k[i / 2]); break;
        default: {
            atom list[3];
            atom_setlong(&list[0], 1);
            atom_setsym(&list[1], k[i / 3]);
            atom_setfloat(&list[2], 2.5);
            dictionary_appendatoms(d, k[i], 3, list);
        }
        }
        if (i % 100 == 99) {
            dictionary *sub = dictionary_new();
            dictionary_appendlong(sub, k[0], 1);
            dictionary_appendsym(sub, k[1], k[2]);
            dictionary_appenddictionary(d, k[i], sub);
        }
    }
    return d;
}

void BM_Append(benchmark::State &state) {
    size_t n = static_cast<size_t>(state.range(0));
    const auto &k = keys(n);
    for (auto _ : state) {
        dictionary *d = dictionary_new();
        for (size_t i = 0; i < n; ++i)
            dictionary_appendlong(d, k[i], static_cast<int32_t>(i));
        benchmark::DoNotOptimize(d);
        state.PauseTiming();
        object_free(d);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_Append)->Arg(10)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Look-ups of a fixed set of 8 keys, again and again.
void BM_LookupWorkingSet(benchmark::State &state) {
    size_t n = static_cast<size_t>(state.range(0));
    dictionary *d = filled(n);
    const auto &k = keys(n);
    symbol *set[8];
    for (size_t i = 0; i < 8; ++i)
        set[i] = k[(i * n) / 8];
    int32_t v = 0;
    for (auto _ : state) {
        for (symbol *s : set) {
            dictionary_getlong(d, s, &v);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * 8);
    object_free(d);
}
BENCHMARK(BM_LookupWorkingSet)->Arg(10)->Arg(1000)->Arg(100000)->Arg(1000000);

// Look-ups of keys spread at random over the whole dictionary.
void BM_LookupSpread(benchmark::State &state) {
    size_t n = static_cast<size_t>(state.range(0));
    dictionary *d = filled(n);
    const auto &k = keys(n);
    std::vector<symbol *> order(k.begin(), k.begin() + static_cast<long>(n));
    while (order.size() < 4096)
        order.insert(order.end(), k.begin(), k.begin() + static_cast<long>(n));
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    size_t i = 0;
    int32_t v = 0;
    for (auto _ : state) {
        dictionary_getlong(d, order[i], &v);
        benchmark::DoNotOptimize(v);
        if (++i == order.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    object_free(d);
}
BENCHMARK(BM_LookupSpread)->Arg(10)->Arg(1000)->Arg(100000)->Arg(1000000);

// The same spread look-ups in a std::unordered_map of the same keys (symbol
// to atom, the standard library's allocator), for the ratio.
void BM_LookupSpreadUnorderedMap(benchmark::State &state) {
    size_t n = static_cast<size_t>(state.range(0));
    const auto &k = keys(n);
    std::unordered_map<symbol *, atom> map;
    for (size_t i = 0; i < n; ++i)
        atom_setlong(&map[k[i]], static_cast<int32_t>(i));
    std::vector<symbol *> order(k.begin(), k.begin() + static_cast<long>(n));
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    size_t i = 0;
    int32_t v = 0;
    for (auto _ : state) {
        auto it = map.find(order[i]);
        v = it == map.end() ? 0 : atom_getlong(&it->second);
        benchmark::DoNotOptimize(v);
        if (++i == order.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupSpreadUnorderedMap)->Arg(1000000);

// 10^6 empty dictionaries made, then freed (the host's object slabs)...
void BM_MakeFreeDictionaries(benchmark::State &state) {
    size_t n = static_cast<size_t>(state.range(0));
    std::vector<dictionary *> made(n);
    // One round beforehand, so that the runs find their memory ready, as in
    // a host that has been running a while (first touches of fresh pages
    // would swamp both sides alike).
    for (size_t i = 0; i < n; ++i)
        made[i] = dictionary_new();
    for (size_t i = 0; i < n; ++i)
        object_free(made[i]);
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i)
            made[i] = dictionary_new();
        for (size_t i = 0; i < n; ++i)
            object_free(made[i]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_MakeFreeDictionaries)->Arg(1000000)->Unit(benchmark::kMillisecond);

// ... against as many new/delete of a 64-byte block (the C++ library's
// operator new over glibc malloc).
void BM_NewDelete64(benchmark::State &state) {
    size_t n = static_cast<size_t>(state.range(0));
    struct Block {
        unsigned char bytes[64];
    };
    std::vector<Block *> made(n);
    for (size_t i = 0; i < n; ++i)
        made[i] = new Block;
    for (size_t i = 0; i < n; ++i)
        delete made[i];
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) {
            made[i] = new Block;
            benchmark::DoNotOptimize(made[i]);
        }
        for (size_t i = 0; i < n; ++i)
            delete made[i];
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_NewDelete64)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_GetKeysOrdered(benchmark::State &state) {
    size_t n = static_cast<size_t>(state.range(0));
    dictionary *d = filled(n);
    for (auto _ : state) {
        int32_t count = 0;
        symbol **list = nullptr;
        dictionary_getkeys_ordered(d, &count, &list);
        benchmark::DoNotOptimize(list);
        sysmem_freeptr(list);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
    object_free(d);
}
BENCHMARK(BM_GetKeysOrdered)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_CloneToExisting(benchmark::State &state) {
    size_t n = static_cast<size_t>(state.range(0));
    dictionary *source = mixed(n);
    dictionary *destination = dictionary_new();
    for (auto _ : state)
        dictionary_clone_to_existing(source, destination);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
    object_free(destination);
    object_free(source);
}
BENCHMARK(BM_CloneToExisting)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SyntaxToAtoms(benchmark::State &state) {
    dictionary *d = mixed(static_cast<size_t>(state.range(0)));
    int32_t argc = 0;
    atom *argv = nullptr;
    for (auto _ : state)
        dictobj_dictionarytoatoms(d, &argc, &argv);
    sysmem_freeptr(argv);
    object_free(d);
}
BENCHMARK(BM_SyntaxToAtoms)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SyntaxFromAtoms(benchmark::State &state) {
    dictionary *d = mixed(static_cast<size_t>(state.range(0)));
    int32_t argc = 0;
    atom *argv = nullptr;
    dictobj_dictionarytoatoms(d, &argc, &argv);
    for (auto _ : state) {
        dictionary *back = nullptr;
        dictobj_dictionaryfromatoms(&back, argc, argv);
        state.PauseTiming();
        object_free(back);
        state.ResumeTiming();
    }
    sysmem_freeptr(argv);
    object_free(d);
}
BENCHMARK(BM_SyntaxFromAtoms)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The whole round trip: to atoms, back, and the copy freed.
void BM_SyntaxRoundTrip(benchmark::State &state) {
    dictionary *d = mixed(static_cast<size_t>(state.range(0)));
    int32_t argc = 0;
    atom *argv = nullptr;
    for (auto _ : state) {
        dictobj_dictionarytoatoms(d, &argc, &argv);
        dictionary *back = nullptr;
        dictobj_dictionaryfromatoms(&back, argc, argv);
        object_free(back);
    }
    sysmem_freeptr(argv);
    object_free(d);
}
BENCHMARK(BM_SyntaxRoundTrip)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration (ns) for the summary: the
// median when repetitions are asked for, else the single run.
class Recorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            if ((median || single) && r.iterations > 0)
                ns[r.run_name.str()] = r.GetAdjustedRealTime() * unit_ns(r.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    static double unit_ns(benchmark::TimeUnit u) {
        switch (u) {
        case benchmark::kMicrosecond: return 1e3;
        case benchmark::kMillisecond: return 1e6;
        case benchmark::kSecond: return 1e9;
        default: return 1.0;
        }
    }
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    auto ratio = [&](const char *name) {
        std::string small = std::string(name) + "/10", large = std::string(name) + "/1000000";
        if (!recorder.ns.count(small) || !recorder.ns.count(large))
            return;
        std::printf("%s: look-up at 10^6 keys / at 10 keys = %.2f (goal <= 3)\n", name,
                    recorder.ns[large] / recorder.ns[small]);
    };
    ratio("BM_LookupWorkingSet");
    ratio("BM_LookupSpread");
    auto versus = [&](const char *ours, const char *theirs, const char *what, double goal) {
        if (recorder.ns.count(ours) && recorder.ns.count(theirs) && recorder.ns[theirs] > 0)
            std::printf("%s = %.2f (goal <= %g)\n", what, recorder.ns[ours] / recorder.ns[theirs], goal);
    };
    versus("BM_LookupSpread/1000000", "BM_LookupSpreadUnorderedMap/1000000",
           "look-up at 10^6 spread keys, dictionary / std::unordered_map", 1);
    versus("BM_MakeFreeDictionaries/1000000", "BM_NewDelete64/1000000",
           "make and free 10^6 empty dictionaries (host object slabs) / new+delete of 64 bytes (glibc malloc)", 2);
    if (recorder.ns.count("BM_SyntaxRoundTrip/10000"))
        std::printf("BM_SyntaxRoundTrip: 10^4 entries in %.3f ms (goal well under 10 ms)\n",
                    recorder.ns["BM_SyntaxRoundTrip/10000"] / 1e6);
    benchmark::Shutdown();
    return 0;
}
