// JSON reading and writing against RapidJSON's own document tree, on three
// generated shapes of text at 1, 10 and 100 MB, and the compressed-text round
// trip of 1 MB; and the read of strings made to share one hash under the
// host's former, unkeyed symbol hash against random strings (see below).
//
// The shapes, each generated deterministically here:
//   records  tweet-like records: objects of 22 to 26 keys whose values are
//            mostly strings, a nested user object, 64-bit ids (as numbers and
//            as strings), UTF-8 text and escapes;
//   pairs    a polygon dump: rings of [x, y] pairs printed with 17
//            significant digits;
//   mixed    short records of integers, floats, strings, booleans, null,
//            small arrays and nested objects.
//
// Our reading is json_parse_dictionary (what the JSON reader class and so
// vormint use), from text to a host dictionary, freed again; RapidJSON's is
// Document::Parse of the same text into its tree, freed again. Our writing is
// json_write_dictionary (the JSON writer class, so tembrel) of the parsed
// dictionary; RapidJSON's is its Writer over the parsed tree. Before the runs
// it prints the memory each read leaves behind, ours against RapidJSON's
// Document (QUARN_BENCH_NO_MEMORY in the environment skips that); after them,
// the time ratios (ours / RapidJSON's). The aims: at most 2 for reading, 1.3
// for writing the records, 3 for memory. On a shared machine the ratios
// move by a fifth from run to run: --benchmark_repetitions=5 makes them
// medians.
#include "internal.h"
#include "ratio_reporter.h"
#include "json_internal.h"
#include "steered_strings.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

enum class Shape { records, pairs, mixed };
constexpr Shape shapes[] = {Shape::records, Shape::pairs, Shape::mixed};

const char *shape_name(Shape s) {
    switch (s) {
    case Shape::records: return "records";
    case Shape::pairs: return "pairs";
    case Shape::mixed: return "mixed";
    }
    return "";
}

// Random choices for a generator, seeded by the shape and the size, so that
// each text holds strings of its own (the host keeps every symbol it has
// made, and a text that only repeated another's would find its symbols made).
class Dice {
public:
    Dice(Shape shape, size_t bytes) : gen_(static_cast<uint64_t>(shape) * 1000003u + bytes) {}
    // A whole number in [lo, hi].
    int64_t range(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(gen_); }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen_); }
    bool chance(int percent) { return range(0, 99) < percent; }
    template <size_t N> const char *pick(const char *const (&words)[N]) {
        return words[static_cast<size_t>(range(0, N - 1))];
    }

private:
    std::mt19937_64 gen_;
};

void append_number(std::string &s, int64_t v) { s += std::to_string(v); }

// "key": as the text writes it (after a comma unless first).
void key(std::string &s, const char *k, bool first = false) {
    if (!first)
        s += ',';
    s += '"';
    s += k;
    s += "\":";
}

void string_value(std::string &s, const std::string &v) {
    s += '"';
    s += v;
    s += '"';
}

// "key":"text" and "key":raw (a number, a literal, an object's text).
void text_field(std::string &s, const char *k, const std::string &text) {
    key(s, k);
    string_value(s, text);
}
void raw_field(std::string &s, const char *k, const std::string &raw) {
    key(s, k);
    s += raw;
}

// A 64-bit id as the number and as its string ("id" and "id_str").
void id_pair(std::string &s, const char *name, int64_t id, bool first = false) {
    key(s, name, first);
    append_number(s, id);
    std::string str_key = std::string(name) + "_str";
    key(s, str_key.c_str());
    string_value(s, std::to_string(id));
}

const char *const words[] = {"the", "morning", "train", "was", "late", "again", "coffee", "rain", "city",
                             "music", "tonight", "weekend", "game", "score", "news", "photo", "love",
                             "happy", "birthday", "thanks", "follow", "update", "release", "meeting"};
// Non-ASCII words (Japanese, accented Latin, an emoji): two to four bytes a
// character.
const char *const foreign[] = {"\xE3\x81\x8A\xE3\x81\xAF\xE3\x82\x88\xE3\x81\x86", "\xE6\x9D\xB1\xE4\xBA\xAC",
                               "caf\xC3\xA9", "na\xC3\xAFve", "\xF0\x9F\x98\x80", "\xE2\x9C\xA8",
                               "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xC3\xBC\x62\x65\x72"}; // "über"
// Escapes as the text holds them.
const char *const escapes[] = {"\\n", "\\\"", "\\/", "\\u3042", "\\t", "\\\\", "\\u00e9"};
const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const languages[] = {"en", "ja", "es", "fr", "de", "pt"};
const char *const zones[] = {"Tokyo", "London", "Pacific Time (US & Canada)", "Madrid", "Berlin", "null"};
const char *const colours[] = {"C0DEED", "FFFFFF", "0084B4", "333333", "DDEEF6", "ABB8C2"};
const char *const sources[] = {
    "<a href=\\\"http://example.com/download/iphone\\\" rel=\\\"nofollow\\\">Client for iPhone</a>",
    "<a href=\\\"http://example.com/download/android\\\" rel=\\\"nofollow\\\">Client for Android</a>",
    "web"};

// Text of words, some foreign, some escapes: about `n` words.
std::string sentence(Dice &dice, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i)
            s += ' ';
        int r = static_cast<int>(dice.range(0, 99));
        if (r < 20)
            s += dice.pick(foreign);
        else if (r < 26)
            s += dice.pick(escapes);
        else
            s += dice.pick(words);
    }
    return s;
}

std::string date(Dice &dice) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %s %02d %02d:%02d:%02d +0000 20%02d", dice.pick(days), dice.pick(months),
                  static_cast<int>(dice.range(1, 28)), static_cast<int>(dice.range(0, 23)),
                  static_cast<int>(dice.range(0, 59)), static_cast<int>(dice.range(0, 59)),
                  static_cast<int>(dice.range(8, 24)));
    return buf;
}

std::string handle(Dice &dice) {
    return std::string(dice.pick(words)) + "_" + dice.pick(words) + std::to_string(dice.range(0, 9999));
}

int64_t id64(Dice &dice) { return dice.range(int64_t{1} << 56, int64_t{1} << 62); }

void user(std::string &s, Dice &dice) {
    s += '{';
    id_pair(s, "id", dice.range(100000, 3000000000ll), true);
    std::string name = handle(dice);
    text_field(s, "name", sentence(dice, 2));
    text_field(s, "screen_name", name);
    text_field(s, "location", dice.chance(50) ? dice.pick(zones) : "");
    text_field(s, "description", sentence(dice, static_cast<int>(dice.range(3, 14))));
    raw_field(s, "url", dice.chance(40) ? "\"http:\\/\\/example.com\\/" + name + "\"" : std::string("null"));
    raw_field(s, "protected", "false");
    for (const char *count : {"followers_count", "friends_count", "listed_count", "favourites_count",
                              "statuses_count"}) {
        key(s, count);
        append_number(s, dice.range(0, 200000));
    }
    text_field(s, "created_at", date(dice));
    key(s, "utc_offset");
    append_number(s, dice.range(-12, 12) * 3600);
    text_field(s, "time_zone", dice.pick(zones));
    raw_field(s, "geo_enabled", dice.chance(30) ? "true" : "false");
    raw_field(s, "verified", "false");
    text_field(s, "lang", dice.pick(languages));
    text_field(s, "profile_background_color", dice.pick(colours));
    text_field(s, "profile_image_url",
               "http:\\/\\/example.com\\/profile_images\\/" + std::to_string(dice.range(1, 1 << 30)) +
                        "\\/" + name + "_normal.jpeg");
    text_field(s, "profile_link_color", dice.pick(colours));
    raw_field(s, "default_profile", dice.chance(50) ? "true" : "false");
    raw_field(s, "following", "false");
    s += '}';
}

// One record of 22 to 26 keys.
void record(std::string &s, Dice &dice) {
    s += '{';
    key(s, "created_at", true);
    string_value(s, date(dice));
    id_pair(s, "id", id64(dice));
    text_field(s, "text", sentence(dice, static_cast<int>(dice.range(4, 24))));
    text_field(s, "source", dice.pick(sources));
    raw_field(s, "truncated", "false");
    bool reply = dice.chance(30);
    if (reply) {
        id_pair(s, "in_reply_to_status_id", id64(dice));
        id_pair(s, "in_reply_to_user_id", dice.range(100000, 3000000000ll));
        text_field(s, "in_reply_to_screen_name", handle(dice));
    } else {
        for (const char *k : {"in_reply_to_status_id", "in_reply_to_status_id_str", "in_reply_to_user_id",
                              "in_reply_to_user_id_str", "in_reply_to_screen_name"}) {
            key(s, k);
            s += "null";
        }
    }
    key(s, "user");
    user(s, dice);
    for (const char *k : {"geo", "coordinates", "place", "contributors"}) {
        key(s, k);
        s += "null";
    }
    key(s, "retweet_count");
    append_number(s, dice.range(0, 5000));
    key(s, "favorite_count");
    append_number(s, dice.range(0, 5000));
    raw_field(s, "entities", "{\"hashtags\":[");
    for (int i = 0, n = static_cast<int>(dice.range(0, 2)); i < n; ++i) {
        if (i)
            s += ',';
        int64_t at = dice.range(0, 100);
        s += "{\"text\":\"" + std::string(dice.pick(words)) + "\",\"indices\":[" + std::to_string(at) + "," +
             std::to_string(at + 8) + "]}";
    }
    s += "],\"urls\":[],\"user_mentions\":[";
    if (reply)
        s += "{\"screen_name\":\"" + handle(dice) + "\",\"id\":" + std::to_string(dice.range(100000, 2000000000)) +
             ",\"indices\":[0,12]}";
    s += "]}";
    raw_field(s, "favorited", "false");
    raw_field(s, "retweeted", "false");
    text_field(s, "lang", dice.pick(languages));
    raw_field(s, "metadata",
              "{\"result_type\":\"recent\",\"iso_language_code\":\"" + std::string(dice.pick(languages)) + "\"}");
    // The optional keys: 22 to 26 keys in all.
    if (dice.chance(50)) {
        raw_field(s, "possibly_sensitive", "false");
    }
    if (dice.chance(50)) {
        text_field(s, "filter_level", "low");
    }
    if (dice.chance(50)) {
        text_field(s, "timestamp_ms", std::to_string(dice.range(1400000000000ll, 1700000000000ll)));
    }
    s += '}';
}

std::string generate_records(size_t bytes) {
    Dice dice(Shape::records, bytes);
    std::string s = "{\"statuses\":[";
    for (int i = 0; s.size() < bytes; ++i) {
        if (i)
            s += ',';
        record(s, dice);
    }
    s += "],\"search_metadata\":{\"completed_in\":0.087,\"max_id\":505874924095815681,\"query\":\"%E4%B8%80\","
         "\"count\":100}}";
    return s;
}

// Features of one polygon each, rings of a few hundred to a few thousand
// points walking about, every coordinate with 17 significant digits.
std::string generate_pairs(size_t bytes) {
    Dice dice(Shape::pairs, bytes);
    std::string s = "{\"type\":\"FeatureCollection\",\"features\":[";
    char buf[64];
    for (int f = 0; s.size() < bytes; ++f) {
        if (f)
            s += ',';
        s += "{\"type\":\"Feature\",\"properties\":{\"name\":\"region " + std::to_string(f) +
             "\"},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[";
        double x = dice.real(-140, -50), y = dice.real(40, 80);
        for (int i = 0, n = static_cast<int>(dice.range(200, 3000)); i < n; ++i) {
            x += dice.real(-0.01, 0.01);
            y += dice.real(-0.01, 0.01);
            std::snprintf(buf, sizeof buf, "%s[%.17g,%.17g]", i ? "," : "", x, y);
            s += buf;
        }
        s += "]]}}";
    }
    s += "]}";
    return s;
}

std::string generate_mixed(size_t bytes) {
    Dice dice(Shape::mixed, bytes);
    static const char *names[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta",
                                  "eta",   "theta", "iota", "kappa", "lambda",  "mu"};
    std::string s = "{\"header\":{\"version\":3,\"name\":\"generated\",\"scale\":0.5},\"records\":[";
    char buf[64];
    for (int i = 0; s.size() < bytes; ++i) {
        if (i)
            s += ',';
        s += "{\"id\":" + std::to_string(i) + ",\"name\":\"record " + names[i % 12] + ' ' +
             std::to_string(dice.range(0, 999)) + "\",\"score\":";
        std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(static_cast<float>(dice.real(-1000, 1000))));
        s += buf;
        s += ",\"active\":";
        s += (i % 3) ? "true" : "false";
        s += ",\"parent\":";
        s += (i % 7) ? std::to_string(i / 7) : "null";
        s += ",\"tags\":[\"" + std::string(dice.pick(names)) + "\",\"" + dice.pick(names) + "\"],\"position\":{\"x\":";
        std::snprintf(buf, sizeof buf, "%.4f,\"y\":%.4f", dice.real(-1000, 1000), dice.real(-1000, 1000));
        s += buf;
        s += "},\"history\":[";
        for (int k = 0; k < 6; ++k) {
            if (k)
                s += ',';
            s += std::to_string(dice.range(-500, 499));
        }
        s += "],\"note\":\"";
        s += (i % 5) ? "plain note" : "say \\\"hi\\\"\\n caf\xC3\xA9 \\u00e9";
        s += "\"}";
    }
    s += "]}";
    return s;
}

std::string generate(Shape shape, size_t bytes) {
    switch (shape) {
    case Shape::records: return generate_records(bytes);
    case Shape::pairs: return generate_pairs(bytes);
    case Shape::mixed: return generate_mixed(bytes);
    }
    return {};
}

struct Fixture {
    std::string text;
    dictionary *dict = nullptr;
    rapidjson::Document doc;

    Fixture(Shape shape, size_t bytes) : text(generate(shape, bytes)) {
        std::string error;
        dict = quarn::json_parse_dictionary(text.data(), text.size(), &error);
        if (!dict)
            std::fprintf(stderr, "generated JSON not read: %s\n", error.c_str());
        doc.Parse(text.data(), text.size());
        if (doc.HasParseError())
            std::fprintf(stderr, "generated JSON not read by RapidJSON\n");
        // One read made and freed beforehand, so that the timed runs find
        // their memory (and every symbol) ready; RapidJSON gets the same
        // (see read_rapidjson).
        object_free(quarn::json_parse_dictionary(text.data(), text.size(), nullptr));
    }
};

// One fixture at a time: the 100 MB ones are large.
Fixture &fixture(Shape shape, size_t bytes) {
    static std::pair<Shape, size_t> current{};
    static Fixture *f = nullptr;
    if (!f || current != std::pair{shape, bytes}) {
        if (f)
            object_free(f->dict);
        delete f;
        f = new Fixture(shape, bytes);
        current = {shape, bytes};
    }
    return *f;
}

void set_bytes(benchmark::State &state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void read_ours(benchmark::State &state, Shape shape, size_t size) {
    Fixture &f = fixture(shape, size);
    for (auto _ : state) {
        dictionary *d = quarn::json_parse_dictionary(f.text.data(), f.text.size(), nullptr);
        benchmark::DoNotOptimize(d);
        object_free(d);
    }
    set_bytes(state, f.text.size());
}

void read_rapidjson(benchmark::State &state, Shape shape, size_t size) {
    Fixture &f = fixture(shape, size);
    rapidjson::Document().Parse(f.text.data(), f.text.size()); // (see Fixture)
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(f.text.data(), f.text.size());
        benchmark::DoNotOptimize(doc.IsObject());
    }
    set_bytes(state, f.text.size());
}

void write_ours(benchmark::State &state, Shape shape, size_t size) {
    Fixture &f = fixture(shape, size);
    std::string out;
    quarn::json_write_dictionary(f.dict, out); // its memory ready, as in later runs
    for (auto _ : state) {
        quarn::json_write_dictionary(f.dict, out);
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state, out.size());
}

void write_rapidjson(benchmark::State &state, Shape shape, size_t size) {
    Fixture &f = fixture(shape, size);
    size_t written = 0;
    {
        rapidjson::StringBuffer buffer; // the same pages ready for the timed runs
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        f.doc.Accept(writer);
    }
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        f.doc.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
        written = buffer.GetSize();
    }
    set_bytes(state, written);
}

void compression_round_trip(benchmark::State &state) {
    Fixture &f = fixture(Shape::mixed, size_t{1} << 20);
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

// Strings made to share one hash under the host's former, unkeyed symbol
// hash, against random strings of the same form (steered_strings.h): each
// read is {"a":[ 100,000 strings ]}. "first" reads a set never read before,
// so that every string becomes a new symbol, one fresh set per run
// (the median of string_runs pairs' ratios is kept); "again" reads one set
// over and over, every string a look-up of its symbol.
constexpr size_t string_count = 100000;
constexpr int string_runs = 7;

// Fills the symbols' table with texts of its own until a growth leaves it
// room for `count` more symbols, so that no run below pays for a growth of
// the table that another run did not (the table grows when it is half full,
// and just after a growth it is a quarter full).
void symbol_room(size_t count) {
    size_t filler = 0;
    for (;;) {
        size_t slots = quarn::symbol_slots.mask + 1;
        while (quarn::symbol_slots.mask + 1 == slots) {
            char text[32];
            std::snprintf(text, sizeof text, "symbol room %zu", filler++);
            gensym(text);
        }
        if ((quarn::symbol_slots.mask + 1) / 4 > count)
            return;
    }
}

struct StringSets {
    std::vector<std::string> texts[2]; // [steered]: string_runs + 1 texts each
    StringSets() {
        for (int steer = 0; steer < 2; ++steer)
            for (int i = 0; i <= string_runs; ++i)
                texts[steer].push_back("{\"a\":[" +
                                       steered::strings(string_count, steer ? 'S' : 'R', steer, static_cast<uint64_t>(i)) +
                                       "]}");
        symbol_room(2 * (string_runs + 1) * string_count + string_count);
        // The steered strings do share one former hash: read back, every
        // string of a set is one symbol of 24 bytes with the target's hash
        // (one set checked is enough: the others are made the same way).
        const std::string &checked = texts[1][0];
        dictionary *d = quarn::json_parse_dictionary(checked.data(), checked.size(), nullptr);
        int32_t count = 0;
        atom *values = nullptr;
        dictionary_getatoms(d, gensym("a"), &count, &values);
        for (int32_t j = 0; j < count; ++j) {
            const char *t = atom_getsym(values + j)->s_name;
            if (std::strlen(t) != 24 || steered::former_hash(t) != steered::former_hash(steered::target)) {
                std::fprintf(stderr, "steered strings: string %d does not share the target's former hash\n", j);
                std::exit(1);
            }
        }
        if (count != static_cast<int32_t>(string_count)) {
            std::fprintf(stderr, "steered strings: %d strings read, not %zu\n", count, string_count);
            std::exit(1);
        }
        object_free(d);
        // The symbols of both sets read again are made one after the other,
        // so that their memory lies alike.
        object_free(quarn::json_parse_dictionary(texts[0][0].data(), texts[0][0].size(), nullptr));
    }
};

const StringSets &string_sets() {
    static const StringSets *sets = new StringSets;
    return *sets;
}

std::string first_read_name(bool steer, int run) {
    return std::string("read_strings_first/") + (steer ? "steered" : "random") + "/run:" + std::to_string(run);
}

void read_strings_first(benchmark::State &state, bool steer, int run) {
    const std::string &text = string_sets().texts[steer][static_cast<size_t>(run) + 1];
    for (auto _ : state) {
        dictionary *d = quarn::json_parse_dictionary(text.data(), text.size(), nullptr);
        benchmark::DoNotOptimize(d);
        object_free(d);
    }
    set_bytes(state, text.size());
}

void read_strings_again(benchmark::State &state, bool steer) {
    const std::string &text = string_sets().texts[steer][0];
    object_free(quarn::json_parse_dictionary(text.data(), text.size(), nullptr));
    for (auto _ : state) {
        dictionary *d = quarn::json_parse_dictionary(text.data(), text.size(), nullptr);
        benchmark::DoNotOptimize(d);
        object_free(d);
    }
    set_bytes(state, text.size());
}

constexpr size_t sizes[] = {size_t{1} << 20, size_t{10} << 20, size_t{100} << 20};

std::string run_name(const char *what, Shape shape, size_t size) {
    return std::string(what) + "/" + shape_name(shape) + "/" + std::to_string(size >> 20) + "MB";
}

// Every run of one fixture together, so that each fixture is made once.
void register_benchmarks() {
    for (Shape shape : shapes)
        for (size_t size : sizes) {
            using Run = void (*)(benchmark::State &, Shape, size_t);
            for (auto [what, run] : {std::pair<const char *, Run>{"read_ours", read_ours},
                                     {"read_rapidjson", read_rapidjson},
                                     {"write_ours", write_ours},
                                     {"write_rapidjson", write_rapidjson}})
                benchmark::RegisterBenchmark(run_name(what, shape, size).c_str(), run, shape, size)
                    ->Unit(benchmark::kMillisecond);
        }
    benchmark::RegisterBenchmark("compression_round_trip/mixed/1MB", compression_round_trip)
        ->Unit(benchmark::kMillisecond);
    // The first reads in pairs, each set read once, the two kinds taking
    // turns to go first: a later read finds the table fuller and its memory
    // less warm, which must weigh on both alike.
    for (int run = 0; run < string_runs; ++run)
        for (bool steer : {run % 2 == 0, run % 2 != 0}) {
            std::string name = first_read_name(steer, run);
            benchmark::RegisterBenchmark(name.c_str(), read_strings_first, steer, run)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    for (bool steer : {false, true})
        benchmark::RegisterBenchmark((std::string("read_strings_again/") + (steer ? "steered" : "random")).c_str(),
                                     read_strings_again, steer)
            ->Unit(benchmark::kMillisecond);
}

// Bytes of memory in use: glibc's heap, and the pages the host maps itself
// (its object slabs and its symbols' table and texts, see huge_pages).
size_t heap_in_use() { return mallinfo2().uordblks + quarn::huge_pages_mapped(); }

// The memory a read leaves behind, ours (host objects from the object slabs,
// their entry and atom vectors, the symbols it made) against RapidJSON's
// Document (its MemoryPoolAllocator), for each shape and size; everything
// read stays alive until all are measured, so that no read reuses memory
// another freed. The temporaries of a read are freed when it returns; they
// are small beside its result (a stack of the open containers' values).
void print_memory() {
    std::vector<dictionary *> kept;
    std::vector<rapidjson::Document *> docs;
    for (Shape shape : shapes)
        for (size_t size : sizes) {
            std::string text = generate(shape, size);
            size_t before = heap_in_use();
            dictionary *d = quarn::json_parse_dictionary(text.data(), text.size(), nullptr);
            size_t ours = heap_in_use() - before;
            before = heap_in_use();
            auto *doc = new rapidjson::Document;
            doc->Parse(text.data(), text.size());
            size_t theirs = heap_in_use() - before;
            kept.push_back(d);
            docs.push_back(doc);
            std::printf("memory %-7s %3zu MB: ours %7.1f MB / RapidJSON Document %6.1f MB = %.2f (aim: at most 3)\n",
                        shape_name(shape), size >> 20, static_cast<double>(ours) / 1048576.0,
                        static_cast<double>(theirs) / 1048576.0,
                        static_cast<double>(ours) / static_cast<double>(theirs));
        }
    for (dictionary *d : kept)
        object_free(d);
    for (rapidjson::Document *doc : docs)
        delete doc;
}

void print_ratios(const RatioReporter &r) {
    std::printf("%-6s %-7s %s\n", "work", "shape", "ours / RapidJSON at 1 MB, 10 MB, 100 MB (aim)");
    for (const char *work : {"read", "write"})
        for (Shape shape : shapes) {
            std::string line;
            for (size_t size : sizes) {
                double ratio = 0;
                char buf[32];
                std::string ours = std::string(work) + "_ours", theirs = std::string(work) + "_rapidjson";
                if (time_ratio(r, run_name(ours.c_str(), shape, size), run_name(theirs.c_str(), shape, size), &ratio))
                    std::snprintf(buf, sizeof buf, " %6.2f", ratio);
                else
                    std::snprintf(buf, sizeof buf, " %6s", "-");
                line += buf;
            }
            const char *aim = std::strcmp(work, "read") == 0 ? "2" : shape == Shape::records ? "1.3" : "none";
            std::printf("%-6s %-7s%s   (at most %s)\n", work, shape_name(shape), line.c_str(), aim);
        }
    // The first reads: the median of the pairs' ratios.
    std::vector<double> ratios;
    for (int run = 0; run < string_runs; ++run) {
        double ratio = 0;
        const std::string runs = "/iterations:1"; // (benchmark's own ending of the name)
        if (time_ratio(r, first_read_name(true, run) + runs, first_read_name(false, run) + runs, &ratio))
            ratios.push_back(ratio);
    }
    const char *what = "read of 100000 strings made to share one hash under the former symbol hash / random strings";
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        std::printf("%s, every string new (median of %zu pairs): %.2f (at most 1.5)\n", what, ratios.size(),
                    ratios[ratios.size() / 2]);
    }
    double again = 0;
    if (time_ratio(r, "read_strings_again/steered", "read_strings_again/random", &again))
        std::printf("%s, every string read before: %.2f (at most 1.5)\n", what, again);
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
    std::printf("Allocators: ours, host objects from the host's object slabs (pages it maps itself), other "
                "blocks from glibc malloc; RapidJSON, its MemoryPoolAllocator over glibc malloc (Document) and "
                "CrtAllocator (Writer's buffer).\n");
    if (!getenv("QUARN_BENCH_NO_MEMORY"))
        print_memory();
    register_benchmarks();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter);
    benchmark::Shutdown();
    return 0;
}
