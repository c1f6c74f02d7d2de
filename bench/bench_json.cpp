// JSON reading and writing against RapidJSON's own document tree, on
// generated dictionaries of about 1 MB and 10 MB, and the compressed-text
// round trip of 1 MB.
//
// Our reading is json_parse_dictionary (what the JSON reader class and so
// vormint use), from text to a host dictionary, freed again; RapidJSON's is
// Document::Parse of the same text into its tree, freed again. Our writing is
// json_write_dictionary (the JSON writer class, so tembrel) of the parsed
// dictionary; RapidJSON's is its Writer over the parsed tree. After the runs
// the ratios (ours / RapidJSON's) are printed; the aims are at most 2 for
// reading (also at 100 MB) and 1.3 for writing. Before the runs it prints the
// memory each read leaves behind, ours against RapidJSON's Document.
#include "internal.h"
#include "ratio_reporter.h"
#include "json_internal.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// A JSON object of about `bytes` bytes: a list of records, each with
// integers, floats, strings (some with escapes and non-ASCII text), booleans,
// null, arrays and nested objects, plus a header object.
std::string generate_json(size_t bytes) {
    std::mt19937 gen(12345);
    std::uniform_int_distribution<int> small(0, 999);
    std::uniform_real_distribution<float> real(-1000.0f, 1000.0f);
    static const char *words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta",
                                  "eta",   "theta", "iota", "kappa", "lambda",  "mu"};
    std::string s = "{\"header\":{\"version\":3,\"name\":\"generated\",\"scale\":0.5},\"records\":[";
    char buf[64];
    for (int i = 0; s.size() < bytes; ++i) {
        if (i)
            s += ',';
        s += "{\"id\":";
        s += std::to_string(i);
        s += ",\"name\":\"record ";
        s += words[i % 12];
        s += ' ';
        s += std::to_string(small(gen));
        s += "\",\"score\":";
        std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(real(gen)));
        s += buf;
        s += ",\"active\":";
        s += (i % 3) ? "true" : "false";
        s += ",\"parent\":";
        s += (i % 7) ? std::to_string(i / 7) : "null";
        s += ",\"tags\":[\"";
        s += words[small(gen) % 12];
        s += "\",\"";
        s += words[small(gen) % 12];
        s += "\"],\"position\":{\"x\":";
        std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(real(gen)));
        s += buf;
        s += ",\"y\":";
        std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(real(gen)));
        s += buf;
        s += "},\"history\":[";
        for (int k = 0; k < 6; ++k) {
            if (k)
                s += ',';
            s += std::to_string(small(gen) - 500);
        }
        s += "],\"note\":\"";
        s += (i % 5) ? "plain note" : "say \\\"hi\\\"\\n caf\xC3\xA9 \\u00e9";
        s += "\"}";
    }
    s += "]}";
    return s;
}

struct Fixture {
    std::string text;
    dictionary *dict = nullptr;
    rapidjson::Document doc;

    explicit Fixture(size_t bytes) : text(generate_json(bytes)) {
        std::string error;
        dict = quarn::json_parse_dictionary(text.data(), text.size(), &error);
        if (!dict)
            std::fprintf(stderr, "generated JSON not read: %s\n", error.c_str());
        doc.Parse(text.data(), text.size());
        // One read made and freed beforehand, so that the timed runs find
        // their memory (and every symbol) ready, as RapidJSON's do.
        object_free(quarn::json_parse_dictionary(text.data(), text.size(), nullptr));
    }
};

Fixture &fixture(size_t bytes) {
    static std::map<size_t, Fixture *> fixtures;
    Fixture *&f = fixtures[bytes];
    if (!f)
        f = new Fixture(bytes);
    return *f;
}

void set_bytes(benchmark::State &state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_ParseOurs(benchmark::State &state) {
    Fixture &f = fixture(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        dictionary *d = quarn::json_parse_dictionary(f.text.data(), f.text.size(), nullptr);
        benchmark::DoNotOptimize(d);
        object_free(d);
    }
    set_bytes(state, f.text.size());
}

void BM_ParseRapidJSON(benchmark::State &state) {
    Fixture &f = fixture(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(f.text.data(), f.text.size());
        benchmark::DoNotOptimize(doc.IsObject());
    }
    set_bytes(state, f.text.size());
}

void BM_WriteOurs(benchmark::State &state) {
    Fixture &f = fixture(static_cast<size_t>(state.range(0)));
    std::string out;
    for (auto _ : state) {
        quarn::json_write_dictionary(f.dict, out);
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state, out.size());
}

void BM_WriteRapidJSON(benchmark::State &state) {
    Fixture &f = fixture(static_cast<size_t>(state.range(0)));
    size_t written = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        f.doc.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
        written = buffer.GetSize();
    }
    set_bytes(state, written);
}

void BM_CompressionRoundTrip(benchmark::State &state) {
    Fixture &f = fixture(static_cast<size_t>(state.range(0)));
    mem_handle packed = sysmem_newhandle(0);
    mem_handle back = sysmem_newhandle(0);
    for (auto _ : state) {
        compression_compressjson_headless(f.text.data(), f.text.size(), packed);
        compression_decompressjson_headless(*packed, sysmem_handlesize(packed) - 1, back);
        benchmark::DoNotOptimize(*back);
    }
    state.counters["ratio"] = static_cast<double>(f.text.size()) / static_cast<double>(sysmem_handlesize(packed));
    set_bytes(state, f.text.size());
    sysmem_freehandle(packed);
    sysmem_freehandle(back);
}

constexpr int64_t one_mb = 1 << 20;
constexpr int64_t ten_mb = 10 << 20;
constexpr int64_t hundred_mb = 100 << 20;

BENCHMARK(BM_ParseOurs)->Arg(one_mb)->Arg(ten_mb)->Arg(hundred_mb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRapidJSON)->Arg(one_mb)->Arg(ten_mb)->Arg(hundred_mb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteOurs)->Arg(one_mb)->Arg(ten_mb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRapidJSON)->Arg(one_mb)->Arg(ten_mb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressionRoundTrip)->Arg(one_mb)->Unit(benchmark::kMillisecond);


void print_ratio(const RatioReporter &r, const char *what, const char *ours, const char *theirs,
                 int64_t size) {
    std::string suffix = "/" + std::to_string(size);
    double ratio = 0;
    if (!time_ratio(r, ours + suffix, theirs + suffix, &ratio))
        return;
    std::printf("%-6s %3lld MB: ours / RapidJSON = %.2f (aim: at most %s)\n", what,
                static_cast<long long>(size >> 20), ratio, std::strcmp(what, "write") == 0 ? "1.3" : "2");
}

// Bytes of heap in use (glibc; the host's object slabs come from it too).
size_t heap_in_use() { return mallinfo2().uordblks; }

// The memory a read leaves behind, ours (host objects from the object slabs,
// their entry and atom vectors, the symbols) against RapidJSON's Document
// (its MemoryPoolAllocator), for each size; everything read stays alive
// until all sizes are measured, so that no size reuses another's memory.
// The temporaries of a read are freed when it returns; they are small
// beside its result (a stack of the open containers' values).
void print_memory(const std::vector<int64_t> &sizes) {
    std::vector<dictionary *> kept;
    std::vector<rapidjson::Document *> docs;
    for (int64_t size : sizes) {
        std::string text = generate_json(static_cast<size_t>(size));
        size_t before = heap_in_use();
        dictionary *d = quarn::json_parse_dictionary(text.data(), text.size(), nullptr);
        size_t ours = heap_in_use() - before;
        before = heap_in_use();
        auto *doc = new rapidjson::Document;
        doc->Parse(text.data(), text.size());
        size_t theirs = heap_in_use() - before;
        kept.push_back(d);
        docs.push_back(doc);
        std::printf("memory %3lld MB: ours %.1f MB / RapidJSON Document %.1f MB = %.2f (aim: at most 3)\n",
                    static_cast<long long>(size >> 20), static_cast<double>(ours) / 1048576.0,
                    static_cast<double>(theirs) / 1048576.0,
                    static_cast<double>(ours) / static_cast<double>(theirs));
    }
    for (dictionary *d : kept)
        object_free(d);
    for (rapidjson::Document *doc : docs)
        delete doc;
}

} // namespace

int main(int argc, char **argv) {
    // Memory freed after one run stays with the process for the next, as in a
    // host that has been running a while. Otherwise each run pays for fresh
    // pages again, and on a virtual machine a first touch of a page can cost
    // more than filling it, for both readers alike.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("Allocators: ours, host objects from the host's object slabs, other blocks from glibc "
                "malloc; RapidJSON, its MemoryPoolAllocator over glibc malloc (Document) and CrtAllocator "
                "(Writer's buffer).\n");
    print_memory({one_mb, ten_mb});
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int64_t size : {one_mb, ten_mb, hundred_mb}) {
        print_ratio(reporter, "read", "BM_ParseOurs", "BM_ParseRapidJSON", size);
        print_ratio(reporter, "write", "BM_WriteOurs", "BM_WriteRapidJSON", size);
    }
    double growth = 0;
    if (time_ratio(reporter, "BM_ParseOurs/" + std::to_string(ten_mb), "BM_ParseOurs/" + std::to_string(one_mb),
                   &growth))
        std::printf("read time at 10 MB / at 1 MB = %.2f (aim: at most 11)\n", growth);
    benchmark::Shutdown();
    return 0;
}
