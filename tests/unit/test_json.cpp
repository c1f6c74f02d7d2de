// The JSON reader and writer: how each JSON form maps onto dictionary
// values, the writer's exact text, round trips of awkward dictionaries, the
// texts that must be refused, and the two host classes around them.
#include "internal.h"
#include "json_internal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <climits>
#include <cstring>
#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include "atom_literals.h"

namespace {

using namespace test_atoms;

// ---- Helpers ---------------------------------------------------------------

struct Dict {
    dictionary *d;
    explicit Dict(dictionary *x = dictionary_new()) : d(x) {}
    Dict(const Dict &) = delete;
    ~Dict() {
        if (d)
            object_free(d);
    }
    dictionary *get() const { return d; }
};

dictionary *parse(const std::string &text, std::string *error = nullptr) {
    return quarn::json_parse_dictionary(text.data(), text.size(), error);
}

std::string write(const dictionary *d) {
    std::string out;
    EXPECT_TRUE(quarn::json_write_dictionary(d, out));
    return out;
}

// A new atom array nothing owns yet (the dictionary that receives it does).
atom A(std::vector<atom> atoms) {
    return O(atomarray_new(static_cast<int32_t>(atoms.size()), atoms.empty() ? nullptr : atoms.data()));
}
// A new dictionary built by the function, nothing owns it yet.
atom D(const std::function<void(dictionary *)> &build) {
    dictionary *d = dictionary_new();
    build(d);
    return O(d);
}

void put(dictionary *d, const char *key, atom value) {
    ASSERT_EQ(dictionary_appendatom(d, gensym(key), &value), err_none);
}
// An array value, kept an array also when it has one atom.
void put_array(dictionary *d, const char *key, std::vector<atom> atoms) {
    ASSERT_EQ(dictionary_appendatoms_flags(d, gensym(key), static_cast<int32_t>(atoms.size()),
                                           atoms.empty() ? nullptr : atoms.data(),
                                           dictionary_flags_force_array),
              err_none);
}

// levels objects inside one another, the innermost empty.
std::string deep_objects(int levels) {
    std::string s;
    for (int i = 1; i < levels; ++i)
        s += "{\"k\":";
    s += "{}";
    for (int i = 1; i < levels; ++i)
        s += "}";
    return s;
}

// A large object (an indexed dictionary) of string values, some keys given
// twice (a string after a string, a number after a string, a string after a
// number), and nested arrays and objects of strings, more than the reader
// resolves at once.
std::string many_strings_json() {
    std::string s = "{";
    for (int i = 0; i < 100; ++i)
        s += "\"k" + std::to_string(i) + "\":\"v" + std::to_string(i) + "\",";
    s += "\"k5\":\"last\",\"k6\":6,\"list\":[";
    for (int i = 0; i < 150; ++i)
        s += (i ? ",\"e" : "\"e") + std::to_string(i) + "\"";
    s += "],\"inner\":{\"a\":\"x\",\"a\":\"y\",\"b\":[\"p\",\"q\"]},\"k7\":1,\"k7\":\"again\"}";
    return s;
}

void many_strings_expected(dictionary *d) {
    for (int i = 0; i < 100; ++i) {
        std::string key = "k" + std::to_string(i);
        atom value = i == 5 ? Y("last") : i == 6 ? L(6) : i == 7 ? Y("again") : Y(("v" + std::to_string(i)).c_str());
        put(d, key.c_str(), value);
    }
    std::vector<atom> list;
    for (int i = 0; i < 150; ++i)
        list.push_back(Y(("e" + std::to_string(i)).c_str()));
    put_array(d, "list", list);
    put(d, "inner", D([](dictionary *e) {
            put(e, "a", Y("y"));
            put_array(e, "b", {Y("p"), Y("q")});
        }));
}

// ---- Reading: each JSON form ------------------------------------------------

struct MappingCase {
    const char *name;
    std::string json;
    std::function<void(dictionary *)> expected;
};
void PrintTo(const MappingCase &c, std::ostream *os) { *os << c.name; }


class JsonMapping : public testing::TestWithParam<MappingCase> {};

TEST_P(JsonMapping, ReadsAsTheExpectedDictionary) {
    std::string error;
    Dict got(parse(GetParam().json, &error));
    ASSERT_NE(got.get(), nullptr) << error;
    Dict want;
    GetParam().expected(want.get());
    EXPECT_TRUE(dictionary_equal(got.get(), want.get()))
        << "read " << GetParam().json << "\nas " << write(got.get()) << "\nwanted "
        << write(want.get());
}

std::vector<MappingCase> mapping_cases() {
    return {
        {"integer", R"({"i":42})", [](dictionary *d) { put(d, "i", L(42)); }},
        {"negative_integer", R"({"i":-7})", [](dictionary *d) { put(d, "i", L(-7)); }},
        {"int32_limits", R"({"lo":-2147483648,"hi":2147483647})",
         [](dictionary *d) {
             put(d, "lo", L(INT32_MIN));
             put(d, "hi", L(INT32_MAX));
         }},
        {"minus_zero_is_integer_zero", R"({"z":-0})", [](dictionary *d) { put(d, "z", L(0)); }},
        {"beyond_int32_is_float", R"({"a":2147483648,"b":-2147483649})",
         [](dictionary *d) {
             put(d, "a", F(2147483648.0));
             put(d, "b", F(-2147483649.0));
         }},
        {"huge_integer_is_float", R"({"a":123456789012345678901234567890})",
         [](dictionary *d) { put(d, "a", F(123456789012345678901234567890.0f)); }},
        {"fraction_is_float", R"({"f":1.5,"g":1.0,"h":-0.25})",
         [](dictionary *d) {
             put(d, "f", F(1.5));
             put(d, "g", F(1.0));
             put(d, "h", F(-0.25));
         }},
        {"exponent_is_float", R"({"f":1e2,"g":2E-3,"h":-1.0e+28})",
         [](dictionary *d) {
             put(d, "f", F(100.0));
             put(d, "g", F(0.002f));
             put(d, "h", F(-1.0e+28f));
         }},
        // h lies just above the midpoint of two floats: through a double it
        // would round to the midpoint, then to the even float below.
        {"float_rounded_once_to_32_bits", R"({"f":0.1,"g":16777217,"h":[1.000000059604644775390625000001]})",
         [](dictionary *d) {
             put(d, "f", F(0.1f));
             put(d, "g", L(16777217));
             put_array(d, "h", {F(1.00000011920928955078125)});
         }},
        {"underflow_is_zero_or_subnormal", R"({"a":1e-50,"b":1e-45})",
         [](dictionary *d) {
             put(d, "a", F(0.0));
             put(d, "b", F(1e-45f));
         }},
        {"string", R"({"s":"abc"})", [](dictionary *d) { put(d, "s", Y("abc")); }},
        {"string_that_looks_like_other_things", R"({"a":"null","b":"1","c":"{"})",
         [](dictionary *d) {
             put(d, "a", Y("null"));
             put(d, "b", Y("1"));
             put(d, "c", Y("{"));
         }},
        {"escapes", R"({"s":"\"\\\/\b\f\n\r\t"})",
         [](dictionary *d) { put(d, "s", Y("\"\\/\b\f\n\r\t")); }},
        {"unicode_escape", R"({"s":"\u00e9\u4e2d"})",
         [](dictionary *d) { put(d, "s", Y("\xC3\xA9\xE4\xB8\xAD")); }},
        {"surrogate_pair", R"({"s":"\ud83c\udfb5"})",
         [](dictionary *d) { put(d, "s", Y("\xF0\x9F\x8E\xB5")); }},
        {"raw_utf8", "{\"s\":\"\xC3\xA9t\xC3\xA9\"}", [](dictionary *d) { put(d, "s", Y("\xC3\xA9t\xC3\xA9")); }},
        {"escaped_nul_becomes_replacement", R"({"foo\u0000bar":"x\u0000"})",
         [](dictionary *d) { put(d, "foo\xEF\xBF\xBD" "bar", Y("x\xEF\xBF\xBD")); }},
        {"true_false", R"({"t":true,"f":false})",
         [](dictionary *d) {
             put(d, "t", L(1));
             put(d, "f", L(0));
         }},
        {"null_is_empty_value", R"({"n":null})", [](dictionary *d) { put_array(d, "n", {}); }},
        {"empty_array", R"({"a":[]})", [](dictionary *d) { put_array(d, "a", {}); }},
        {"one_element_array_stays_array", R"({"a":[7]})", [](dictionary *d) { put_array(d, "a", {L(7)}); }},
        {"mixed_array", R"({"a":[1,"x",2.5,true,null]})",
         [](dictionary *d) { put_array(d, "a", {L(1), Y("x"), F(2.5), L(1), A({})}); }},
        {"array_of_objects", R"({"a":[{"k":1},{"k":2}]})",
         [](dictionary *d) {
             put_array(d, "a", {D([](dictionary *e) { put(e, "k", L(1)); }),
                                D([](dictionary *e) { put(e, "k", L(2)); })});
         }},
        {"nested_arrays", R"({"a":[[1,2],[3],[]]})",
         [](dictionary *d) { put_array(d, "a", {A({L(1), L(2)}), A({L(3)}), A({})}); }},
        {"nested_objects", R"({"d":{"x":{"y":1},"e":{}}})",
         [](dictionary *d) {
             put(d, "d", D([](dictionary *e) {
                     put(e, "x", D([](dictionary *f) { put(f, "y", L(1)); }));
                     put(e, "e", D([](dictionary *) {}));
                 }));
         }},
        {"key_order_kept", R"({"b":1,"a":2,"c":3})",
         [](dictionary *d) {
             put(d, "b", L(1));
             put(d, "a", L(2));
             put(d, "c", L(3));
         }},
        {"duplicate_key_keeps_first_place_takes_last_value", R"({"a":1,"b":2,"a":[3,4]})",
         [](dictionary *d) {
             put_array(d, "a", {L(3), L(4)});
             put(d, "b", L(2));
         }},
        // The reader finds the symbols of string values in batches, some
        // after their container is made: a string a later value replaces
        // must not land anywhere, in a small dictionary or an indexed one.
        {"duplicate_key_string_values", R"({"a":"x","b":"y","a":"z","c":"p","c":7,"d":8,"d":"q"})",
         [](dictionary *d) {
             put(d, "a", Y("z"));
             put(d, "b", Y("y"));
             put(d, "c", L(7));
             put(d, "d", Y("q"));
         }},
        {"repeated_key_replaces_a_container_holding_strings",
         R"({"a":0,"b":[1,2.5,"x"],"b":{"d":null,"e":true},"f":{"c":["x",{"y":"z"}],"c":"w"}})",
         [](dictionary *d) {
             put(d, "a", L(0));
             put(d, "b", D([](dictionary *e) {
                     put_array(e, "d", {});
                     put(e, "e", L(1));
                 }));
             put(d, "f", D([](dictionary *e) { put(e, "c", Y("w")); }));
         }},
        {"many_strings_in_a_large_object_with_duplicates", many_strings_json(),
         [](dictionary *d) { many_strings_expected(d); }},
        {"empty_key", R"({"":0})", [](dictionary *d) { put(d, "", L(0)); }},
        {"empty_object", "{}", [](dictionary *) {}},
        {"whitespace_around", " \t\r\n{ \"a\" : 1 }\n ", [](dictionary *d) { put(d, "a", L(1)); }},
    };
}

INSTANTIATE_TEST_SUITE_P(Forms, JsonMapping, testing::ValuesIn(mapping_cases()),
                         [](const testing::TestParamInfo<MappingCase> &info) { return info.param.name; });

TEST(JsonReader, NumbersKeepTheirKind) {
    Dict d(parse(R"({"i":1,"f":1.0,"e":1e0,"big":3000000000})"));
    ASSERT_NE(d.get(), nullptr);
    atom a;
    ASSERT_EQ(dictionary_getatom(d.get(), gensym("i"), &a), err_none);
    EXPECT_EQ(atom_gettype(&a), atomtype_long);
    for (const char *k : {"f", "e", "big"}) {
        ASSERT_EQ(dictionary_getatom(d.get(), gensym(k), &a), err_none);
        EXPECT_EQ(atom_gettype(&a), atomtype_float) << k;
    }
}

TEST(JsonReader, NumberTextsReadAsTheirNearestFloat) {
    // Significands about 2^24 and powers of ten about 10^10 on either side
    // of where a float can hold them exactly, halfway texts among them, and
    // a spread of others: each must read bit for bit as from_chars reads it.
    std::vector<std::string> texts = {"0.1",        "-0.0",        "0.0",         "16777216.0", "16777217.0",
                                      "16777215e10", "16777216e10", "16777217e10", "1e10",       "1e11",
                                      "1e-10",      "1e-11",       "1.5e-10",     "33554431e-1", "16777217e-1",
                                      "0.33554433", "1.00000006",  "1.00000018",  "3.4028235e38", "1E+2",
                                      "1e-0",       "0e9",         "-9.999999e10", "2.5E-5",    "1.0000000000"};
    uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 20000; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        std::string digits = std::to_string(x % (i % 2 ? 40000000u : 100000u));
        size_t point = 1 + (x >> 32) % digits.size(); // digits before the point
        std::string fraction = point < digits.size() ? digits.substr(point) : "0";
        std::string t = ((x >> 40) % 2 ? "-" : "") + digits.substr(0, point) + "." + fraction;
        if ((x >> 44) % 3 == 0)
            t += "e" + std::to_string(static_cast<int>((x >> 48) % 27) - 13);
        texts.push_back(t);
    }
    std::string json = "{";
    for (size_t i = 0; i < texts.size(); ++i)
        json += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + texts[i];
    json += "}";
    Dict d(parse(json));
    ASSERT_NE(d.get(), nullptr);
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string &t = texts[i];
        float expected = 0;
        std::from_chars(t.data(), t.data() + t.size(), expected);
        atom a;
        ASSERT_EQ(dictionary_getatom(d.get(), gensym(("k" + std::to_string(i)).c_str()), &a), err_none);
        ASSERT_EQ(atom_gettype(&a), atomtype_float) << t;
        float got = static_cast<float>(atom_getfloat(&a));
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << t;
    }
}

// Each text in its own entry of one object, read at once; then each value
// must be the float from_chars gives for its text, bit for bit.
void expect_floats_as_from_chars(const std::vector<std::string> &texts) {
    std::string json = "{";
    for (size_t i = 0; i < texts.size(); ++i)
        json += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + texts[i];
    json += "}";
    std::string error;
    Dict d(parse(json, &error));
    ASSERT_NE(d.get(), nullptr) << error;
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string &t = texts[i];
        float expected = 0;
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), expected);
        ASSERT_TRUE(ec == std::errc() && end == t.data() + t.size()) << t;
        atom a;
        ASSERT_EQ(dictionary_getatom(d.get(), gensym(("k" + std::to_string(i)).c_str()), &a), err_none);
        ASSERT_EQ(atom_gettype(&a), atomtype_float) << t;
        float got = static_cast<float>(atom_getfloat(&a));
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << t << ": " << got << " against " << expected;
    }
}

TEST(JsonReader, LongNumberTextsReadAsTheirNearestFloat) {
    // Long significands go through a double first: near a midpoint of two
    // floats that double alone cannot tell which way the text rounds. So:
    // 17-digit texts across the float range, the exact midpoints of floats
    // (written out in full, and cut to 17 to 22 digits, and one unit above
    // and below in the last digit), integers beyond 64 bits, texts near the
    // ends of the range of normal floats, and texts longer than 40
    // characters.
    // Integer parts of up to 300 digits with an exponent that brings them
    // back into the float range: every digit past the 19th is taken on in
    // double arithmetic before the power of ten.
    std::vector<std::string> texts = {"123456789012345678901234567890.0",
                                      std::string(50, '7') + "e-20",
                                      "-" + std::string(120, '3') + ".25e-100",
                                      "1" + std::string(299, '0') + "e-290",
                                      std::string(300, '9') + "e-262",
                                      "18446744073709551616",
                                      "-18446744073709551617",
                                      "340282346638528859811704183484516925440",
                                      "1.17549435082228750796873653722224568e-38",
                                      "1.1754942e-38",
                                      "3.40282346638528859811704183484516925e38",
                                      "0.100000000000000000000000000000000001"};
    char buf[128];
    uint64_t x = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        return x;
    };
    for (int i = 0; i < 4000; ++i) {
        // A random 17-digit text, spread over the float range.
        uint64_t r = next();
        double scale = std::pow(10.0, static_cast<int>(next() % 73) - 36);
        std::snprintf(buf, sizeof buf, "%s%.16e", r % 2 ? "-" : "", (1.0 + static_cast<double>(r >> 11) * 0x1p-53) * scale);
        texts.push_back(buf);
        // The midpoint of a float and the next one up: exact in a double.
        uint32_t bits = 0x00800000u + static_cast<uint32_t>(next() % (0x7F7FFFFFu - 0x00800000u));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        double mid = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, INFINITY))) / 2;
        std::snprintf(buf, sizeof buf, "%.*e", 16 + static_cast<int>(next() % 7), mid);
        texts.push_back(buf);
        std::snprintf(buf, sizeof buf, "%.60e", mid); // exact, or all but exact
        texts.push_back(buf);
        // One unit above and below in the 17th digit, through the text.
        std::snprintf(buf, sizeof buf, "%.16e", mid);
        std::string t = buf;
        size_t last = t.find('e') - 1;
        for (int step : {-1, 1}) {
            std::string u = t;
            if ((step < 0 && u[last] > '0') || (step > 0 && u[last] < '9')) {
                u[last] = static_cast<char>(u[last] + step);
                texts.push_back(u);
            }
        }
        // A number of 17 significant digits as a polygon dump prints them.
        std::snprintf(buf, sizeof buf, "%.17g", -180 + static_cast<double>(next() >> 11) * 0x1p-53 * 360);
        if (std::strpbrk(buf, ".e"))
            texts.push_back(buf);
    }
    expect_floats_as_from_chars(texts);
}

TEST(JsonReader, ExactlyTheDepthLimitIsAccepted) {
    const int n = quarn::max_dictionary_depth;
    std::string error;
    Dict a(parse(deep_objects(n), &error));
    EXPECT_NE(a.get(), nullptr) << error;
    // One object with n - 1 levels of arrays inside.
    std::string arrays = "{\"k\":" + std::string(n - 1, '[') + std::string(n - 1, ']') + "}";
    Dict b(parse(arrays, &error));
    EXPECT_NE(b.get(), nullptr) << error;
    // The written text of both reads back the same.
    for (dictionary *d : {a.get(), b.get()}) {
        if (!d)
            continue;
        Dict back(parse(write(d)));
        ASSERT_NE(back.get(), nullptr);
        EXPECT_TRUE(dictionary_equal(back.get(), d));
    }
}

// ---- Reading: refused texts -------------------------------------------------

struct RejectCase {
    const char *name;
    std::string json;
};
void PrintTo(const RejectCase &c, std::ostream *os) { *os << c.name; }


class JsonRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(JsonRejects, WithAReasonAndNothingLeft) {
    std::string error;
    dictionary *d = parse(GetParam().json, &error);
    EXPECT_EQ(d, nullptr);
    EXPECT_FALSE(error.empty());
    if (d)
        object_free(d);
}

std::string nested(int levels, const char *open, const char *close) {
    std::string s;
    for (int i = 0; i < levels; ++i)
        s += open;
    for (int i = 0; i < levels; ++i)
        s += close;
    return s;
}

std::vector<RejectCase> reject_cases() {
    const int n = quarn::max_dictionary_depth;
    return {
        {"empty_text", ""},
        {"whitespace_only", "  \n"},
        {"array_top_level", "[1,2]"},
        {"string_top_level", "\"a\""},
        {"number_top_level", "1"},
        {"null_top_level", "null"},
        {"unterminated_object", R"({"a":1)"},
        // Strings of closed containers still waiting for their symbols when
        // the text turns out bad: nothing of them is left or touched.
        {"bad_after_many_strings", many_strings_json().substr(0, many_strings_json().size() - 1) + ",]"},
        {"unterminated_string", R"({"a":"b)"},
        {"missing_colon", R"({"a" 1})"},
        {"trailing_comma", R"({"a":1,})"},
        {"single_quotes", R"({'a':1})"},
        {"unquoted_key", R"({a:1})"},
        {"comment", R"({"a":1 /* c */})"},
        {"leading_zero", R"({"a":01})"},
        {"nan", R"({"a":NaN})"},
        {"infinity", R"({"a":Infinity})"},
        {"plus_sign", R"({"a":+1})"},
        {"raw_control_char_in_string", "{\"a\":\"x\ty\"}"},
        {"bad_escape", R"({"a":"\x41"})"},
        {"trailing_garbage", R"({"a":1} x)"},
        {"two_objects", R"({}{})"},
        {"object_then_array", R"({}[])"},
        {"nul_inside_text", std::string("{\"a\":1}\0", 8)},
        {"nul_inside_string", std::string("{\"a\":\"x\0y\"}", 11)},
        {"invalid_utf8_byte", "{\"a\":\"\xFF\"}"},
        {"truncated_utf8", "{\"a\":\"\xC3\"}"},
        {"overlong_utf8", "{\"a\":\"\xC0\xAF\"}"},
        {"utf8_surrogate", "{\"a\":\"\xED\xA0\x80\"}"},
        {"invalid_utf8_in_key", "{\"\xFE\":1}"},
        {"lone_high_surrogate_escape", R"({"a":"\ud800"})"},
        {"lone_low_surrogate_escape", R"({"a":"\udc00"})"},
        {"reversed_surrogates", R"({"a":"\udc00\ud800"})"},
        {"number_beyond_float", R"({"a":1e39})"},
        {"negative_number_beyond_float", R"({"a":-3.5e38})"},
        {"number_beyond_double", R"({"a":1e400})"},
        {"objects_too_deep", deep_objects(n + 1)},
        {"arrays_too_deep", "{\"k\":" + nested(n, "[", "]") + "}"},
        {"null_past_the_depth_limit", "{\"k\":" + nested(n - 1, "[", "]").insert(n - 1, "null") + "}"},
        {"hundred_thousand_brackets", std::string(100000, '[')},
        {"hundred_thousand_objects", deep_objects(100000)},
        {"deep_then_garbage", "{\"k\":" + std::string(100000, '[') + "x"},
    };
}

INSTANTIATE_TEST_SUITE_P(Texts, JsonRejects, testing::ValuesIn(reject_cases()),
                         [](const testing::TestParamInfo<RejectCase> &info) { return info.param.name; });

TEST(JsonReader, ANulByteAnywhereIsTheReason) {
    // Wherever the NUL stands (in a run of ASCII, after bytes that are no
    // UTF-8), it is what the refusal names; without it, the UTF-8 is.
    const std::string body = "{\"a long key\":\"a long \xC3\xA9 value\",\"b\":\"\xFF\"}";
    for (size_t at = 0; at <= body.size(); ++at) {
        std::string text = body;
        text.insert(at, 1, '\0');
        std::string error;
        Dict d(parse(text, &error));
        EXPECT_EQ(d.get(), nullptr);
        EXPECT_EQ(error.rfind("the text holds a NUL byte", 0), 0u) << at << ": " << error;
    }
    std::string error;
    Dict d(parse(body, &error));
    EXPECT_EQ(d.get(), nullptr);
    EXPECT_EQ(error.find("NUL"), std::string::npos) << error;
}

TEST(JsonReader, LongStringsAreCheckedWhole) {
    // A character of several bytes anywhere in a long string (about 64 KB
    // and 128 KB into it) reads as itself, and a NUL or a byte that is no
    // UTF-8 there is found.
    for (size_t span_end : {size_t{64} << 10, size_t{128} << 10}) {
        for (size_t shift = 0; shift < 5; ++shift) {
            // {"k":"aaa...€..."} with the euro sign's first byte at span_end - shift.
            std::string head = "{\"k\":\"";
            std::string text = head + std::string(span_end - shift - head.size(), 'a') + "\xE2\x82\xAC" +
                               std::string(100, 'b') + "\"}";
            std::string error;
            Dict d(parse(text, &error));
            ASSERT_NE(d.get(), nullptr) << shift << ": " << error;
            symbol *s = nullptr;
            ASSERT_EQ(dictionary_getsym(d.get(), gensym("k"), &s), err_none);
            EXPECT_EQ(std::string(s->s_name), text.substr(head.size(), text.size() - head.size() - 2));
            // The same three bytes as a cut sequence, bytes that are no
            // UTF-8, and NULs.
            const std::string bad[] = {"\xE2\x82" "b", "\xFF\xFE\xFF", std::string(3, '\0')};
            for (const std::string &b : bad) {
                std::string broken = text;
                broken.replace(span_end - shift, 3, b);
                Dict refused(parse(broken, &error));
                EXPECT_EQ(refused.get(), nullptr) << shift;
                EXPECT_EQ(error.rfind("the text holds a NUL byte", 0) == 0, b[0] == '\0') << shift << ": " << error;
            }
        }
    }
}

TEST(JsonReader, StringsOfEveryShortLengthAreTheSymbolsOfTheirTexts) {
    // Keys and values of 0 to 40 bytes, read straight from the text (plain)
    // or decoded first (with an escape), ASCII or not: each is the very
    // symbol gensym gives for its text, however the reader found it.
    for (size_t n = 0; n <= 40; ++n) {
        for (int form = 0; form < 4; ++form) {
            std::string expected, json_text;
            for (size_t i = 0; i < n; ++i) {
                bool special = form >= 2 && i == n / 2;
                if (special && form == 2) {
                    expected += '\n';
                    json_text += "\\n";
                } else if (special) {
                    expected += "\xC3\xA9";
                    json_text += "\xC3\xA9";
                } else {
                    char c = static_cast<char>(form == 1 ? 'A' + (i * 7 + n) % 26 : 'a' + i % 26);
                    expected += c;
                    json_text += c;
                }
            }
            std::string text = "{\"" + json_text + "\":\"" + json_text + "\",\"v\":[\"" + json_text + "\"]}";
            std::string error;
            Dict d(parse(text, &error));
            ASSERT_NE(d.get(), nullptr) << text << ": " << error;
            symbol *want = gensym(expected.c_str());
            symbol *got = nullptr;
            ASSERT_EQ(dictionary_getsym(d.get(), want, &got), err_none) << text;
            EXPECT_EQ(got, want) << text;
            atom *argv = nullptr;
            int32_t argc = 0;
            ASSERT_EQ(dictionary_getatoms(d.get(), gensym("v"), &argc, &argv), err_none);
            ASSERT_EQ(argc, 1);
            EXPECT_EQ(atom_getsym(argv), want) << text;
        }
    }
}

TEST(JsonReader, RefusalsNameTheirByteAndReason) {
    const std::string long_run = "1.2345678901234567890123456789012345678"; // 39 characters
    const struct {
        std::string json, error;
    } cases[] = {
        // A byte that is no UTF-8 in a string is what the refusal names,
        // also where the string is cut short or holds a bad escape after it.
        {"{\"a\":\"\xFF", "Invalid encoding in string. (at byte 6)"},
        {"{\"a\":\"\xFF\\q\"}", "Invalid encoding in string. (at byte 6)"},
        {"{\"a\":\"ok\",\"b\":\"\xC3\"", "Invalid encoding in string. (at byte 15)"},
        {"{\"\xFF\":1", "Invalid encoding in string. (at byte 2)"},
        {"{\"a\":\"\xFF\",\"b\":\"\\udc00\"}", "Invalid encoding in string. (at byte 6)"},
        // What comes first in the text is refused first.
        {"{\"a\":\"\\udc00\",\"b\":\"\xFF\"}", "a string holds a lone surrogate (at byte 13)"},
        {"{\"a\":1e39,\"b\":\"\xFF\"}", "a number is beyond the range of a 32-bit float (at byte 5)"},
        {"{\"a\":[" + std::string(300, '[') + "\"\xFF\"]}", "nested too deep (at byte 260)"},
        {"[\"\xFF\"]", "the top level is not an object (at byte 0)"},
        // Number characters running on past a number: a run of more than 40
        // is read as one number's text.
        {"{\"a\":1.25.5}", "Missing a comma or '}' after an object member. (at byte 9)"},
        {"{\"a\":" + long_run + ".5}", "a number could not be read (at byte 5)"},
        {"{\"a\":1} \xFF", "The document root must not be followed by other values. (at byte 8)"},
        {"\xEF\xBB\xBF{}", "Invalid value. (at byte 0)"},
        // A control character in a string, whatever its code and however
        // much text follows it.
        {"{\"k\":\"ab\x1A" + std::string(40, 'c') + "\"}", "Invalid escape character in string. (at byte 8)"},
        {"{\"k\":\"ab\x1F" + std::string(40, 'c') + "\"}", "Invalid escape character in string. (at byte 8)"},
        {"{\"k\":\"ab\x01" + std::string(40, 'c') + "\"}", "Invalid escape character in string. (at byte 8)"},
        {"{\"" + std::string(20, 'k') + "\x1E" + std::string(20, 'k') + "\":1}",
         "Invalid escape character in string. (at byte 22)"},
        {"{\"k\":\"ab\x1F\"}", "Invalid escape character in string. (at byte 8)"},
    };
    for (const auto &c : cases) {
        std::string error;
        Dict d(parse(c.json, &error));
        EXPECT_EQ(d.get(), nullptr) << c.json;
        EXPECT_EQ(error, c.error) << c.json;
    }
}

TEST(JsonReader, ReadsNothingPastItsLength) {
    // Every cut of a text is refused, the same way whatever follows the cut
    // in memory (each cut also in a block of exactly its size, so that a
    // read past it is caught where the memory checker runs).
    const std::string full = "{\"a\":\"b\\u00e9\",\"n\":[1.5,-2e3,17],\"t\":true,\"z\":null}";
    for (size_t cut = 1; cut < full.size(); ++cut) {
        std::vector<char> exact(full.begin(), full.begin() + static_cast<long>(cut));
        std::string alone, followed;
        Dict a(quarn::json_parse_dictionary(exact.data(), exact.size(), &alone));
        Dict b(quarn::json_parse_dictionary(full.data(), cut, &followed));
        EXPECT_EQ(a.get(), nullptr) << cut;
        EXPECT_EQ(b.get(), nullptr) << cut;
        EXPECT_FALSE(alone.empty()) << cut;
        EXPECT_EQ(alone, followed) << cut;
    }
    std::vector<char> whole(full.begin(), full.end());
    std::string error;
    Dict d(quarn::json_parse_dictionary(whole.data(), whole.size(), &error));
    EXPECT_NE(d.get(), nullptr) << error;
}

TEST(JsonReader, NullTextIsRefused) {
    std::string error;
    EXPECT_EQ(quarn::json_parse_dictionary(nullptr, 0, &error), nullptr);
    EXPECT_FALSE(error.empty());
}

// ---- Writing ----------------------------------------------------------------

struct WriteCase {
    const char *name;
    std::function<void(dictionary *)> build;
    std::string json;
};
void PrintTo(const WriteCase &c, std::ostream *os) { *os << c.name; }


class JsonWrites : public testing::TestWithParam<WriteCase> {};

TEST_P(JsonWrites, ExactText) {
    Dict d;
    GetParam().build(d.get());
    EXPECT_EQ(write(d.get()), GetParam().json);
}

std::vector<WriteCase> write_cases() {
    return {
        {"empty", [](dictionary *) {}, "{}"},
        {"integers", [](dictionary *d) { put(d, "a", L(1)); put(d, "b", L(INT32_MIN)); },
         R"({"a":1,"b":-2147483648})"},
        {"floats_shortest_and_marked",
         [](dictionary *d) {
             put(d, "a", F(1.0));
             put(d, "b", F(0.1));
             put(d, "c", F(-0.0));
             put(d, "d", F(1e10));
             put(d, "e", F(3.4028234663852886e38));
             put(d, "f", F(1e-45));
             put(d, "g", F(100.0));
         },
         R"({"a":1.0,"b":0.1,"c":-0.0,"d":1e+10,"e":3.4028235e+38,"f":1e-45,"g":100.0})"},
        {"non_finite_floats_are_null",
         [](dictionary *d) {
             put(d, "a", F(INFINITY));
             put(d, "b", F(-INFINITY));
             put(d, "c", F(NAN));
         },
         R"({"a":null,"b":null,"c":null})"},
        {"escapes",
         [](dictionary *d) { put(d, "q\"k", Y("\"\\/\b\f\n\r\t\x01\x1f\x7f")); },
         "{\"q\\\"k\":\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\"}"},
        {"utf8_kept", [](dictionary *d) { put(d, "\xC3\xA9", Y("\xF0\x9F\x8E\xB5")); },
         "{\"\xC3\xA9\":\"\xF0\x9F\x8E\xB5\"}"},
        {"invalid_utf8_replaced",
         [](dictionary *d) { put(d, "k", Y("a\xFF" "b\xC3" "c\xED\xA0\x80" "d\xF4\x90\x80\x80")); },
         "{\"k\":\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
         "d\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
        {"one_atom_and_one_atom_array",
         [](dictionary *d) {
             put(d, "one", L(5));
             put_array(d, "array", {L(5)});
         },
         R"({"one":5,"array":[5]})"},
        {"arrays_and_objects",
         [](dictionary *d) {
             put_array(d, "a", {L(1), Y("x"), A({F(2.5)}), D([](dictionary *e) { put(e, "k", L(1)); })});
             put(d, "o", D([](dictionary *e) { put_array(e, "n", {}); }));
         },
         R"({"a":[1,"x",[2.5],{"k":1}],"o":{"n":[]}})"},
        {"other_objects_are_null",
         [](dictionary *d) {
             // A plain object atom that is no container: a JSON writer,
             // made once and kept for the whole run.
             quarn::json_classes_init();
             static void *writer = object_new(gensym("nobox"), gensym("json_writer"));
             put(d, "w", O(writer));
         },
         R"({"w":null})"},
    };
}

// A large dictionary (an indexed table, with deleted entries among its
// places) of containers and symbols, one of them an array of many
// dictionaries: the writer's walk reads ahead of where it writes, and must
// still write every live entry once, in entry order, and nothing else.
TEST(JsonWriter, LargeDictionaryWithHolesInEntryOrder) {
    Dict d;
    std::string expected = "{";
    for (int i = 0; i < 60; ++i) {
        std::string key = "k" + std::to_string(i);
        switch (i % 3) {
        case 0: put(d.get(), key.c_str(), Y(("s" + std::to_string(i)).c_str())); break;
        case 1: put_array(d.get(), key.c_str(), {L(i), A({})}); break;
        default: put(d.get(), key.c_str(), D([i](dictionary *e) { put(e, "n", L(i)); }));
        }
    }
    std::vector<atom> records;
    std::string written_records = "[";
    for (int i = 0; i < 25; ++i) {
        records.push_back(D([i](dictionary *e) { put_array(e, "v", {L(i), Y("x")}); }));
        written_records += (i ? ",{\"v\":[" : "{\"v\":[") + std::to_string(i) + ",\"x\"]}";
    }
    written_records += "]";
    put_array(d.get(), "records", records);
    // Every fourth entry deleted, the last ones among them.
    for (int i = 0; i < 60; i += 4)
        ASSERT_EQ(dictionary_deleteentry(d.get(), gensym(("k" + std::to_string(i)).c_str())), err_none);
    ASSERT_EQ(dictionary_deleteentry(d.get(), gensym("k59")), err_none);
    for (int i = 0; i < 59; ++i) {
        if (i % 4 == 0)
            continue;
        expected += "\"k" + std::to_string(i) + "\":";
        switch (i % 3) {
        case 0: expected += "\"s" + std::to_string(i) + "\""; break;
        case 1: expected += "[" + std::to_string(i) + ",[]]"; break;
        default: expected += "{\"n\":" + std::to_string(i) + "}";
        }
        expected += ",";
    }
    expected += "\"records\":" + written_records + "}";
    EXPECT_EQ(write(d.get()), expected);
}

INSTANTIATE_TEST_SUITE_P(Dictionaries, JsonWrites, testing::ValuesIn(write_cases()),
                         [](const testing::TestParamInfo<WriteCase> &info) { return info.param.name; });

TEST(JsonWriter, NullDictionaryFails) {
    std::string out = "x";
    EXPECT_FALSE(quarn::json_write_dictionary(nullptr, out));
    EXPECT_TRUE(out.empty());
}

// ---- Round trips --------------------------------------------------------------

struct RoundTripCase {
    const char *name;
    std::function<void(dictionary *)> build;
};
void PrintTo(const RoundTripCase &c, std::ostream *os) { *os << c.name; }


class JsonRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(JsonRoundTrip, WrittenAndReadBackIsEqual) {
    Dict d;
    GetParam().build(d.get());
    std::string text = write(d.get());
    std::string error;
    Dict back(parse(text, &error));
    ASSERT_NE(back.get(), nullptr) << text << ": " << error;
    EXPECT_TRUE(dictionary_equal(back.get(), d.get())) << text << "\n" << write(back.get());
    // And writing again gives the very same text.
    EXPECT_EQ(write(back.get()), text);
}

std::vector<RoundTripCase> round_trip_cases() {
    std::vector<RoundTripCase> cases = {
        {"empty", [](dictionary *) {}},
        {"int_limits", [](dictionary *d) { put(d, "lo", L(INT32_MIN)); put(d, "hi", L(INT32_MAX)); }},
        {"awkward_floats",
         [](dictionary *d) {
             const float values[] = {0.1f, 1.0f / 3, FLT_MAX, -FLT_MAX, FLT_MIN, 1e-45f, 1e-40f,
                                     16777216.0f, 16777218.0f, 2147483648.0f, 1e10f, -0.0f,
                                     0.0f, 123456.789f, 1.1754942e-38f, 3.4e38f};
             int i = 0;
             for (float v : values)
                 put(d, ("f" + std::to_string(i++)).c_str(), F(v));
         }},
        {"floats_that_look_integral", [](dictionary *d) { put(d, "a", F(2.0)); put(d, "b", F(-5e6)); }},
        {"awkward_symbols",
         [](dictionary *d) {
             put(d, "quotes", Y("\"quoted\" \\ back"));
             put(d, "controls", Y("\x01\x02\n\r\t\b\f\x1f\x7f"));
             put(d, "unicode", Y("\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8E\xB5"));
             put(d, "empty", Y(""));
             put(d, "null_word", Y("null"));
             put(d, "number_word", Y("123"));
             put(d, "brace", Y("{\"a\":1}"));
             put(d, "slash", Y("</script>"));
             put(d, "u2028", Y("\xE2\x80\xA8"));
         }},
        {"awkward_keys",
         [](dictionary *d) {
             put(d, "", L(1));
             put(d, "a\"b", L(2));
             put(d, "\n", L(3));
             put(d, "\xC3\xA9", L(4));
             put(d, "1", L(5));
         }},
        {"one_atom_versus_array_of_one",
         [](dictionary *d) {
             put(d, "atom", Y("x"));
             put_array(d, "array", {Y("x")});
             put_array(d, "array_of_array", {A({Y("x")})});
             put_array(d, "array_of_dict", {D([](dictionary *e) { put(e, "k", L(1)); })});
         }},
        {"empty_containers",
         [](dictionary *d) {
             put_array(d, "a", {});
             put(d, "d", D([](dictionary *) {}));
             put_array(d, "nested_empty", {A({}), A({})});
         }},
        {"mixed_array",
         [](dictionary *d) {
             put_array(d, "a", {L(1), F(1.0), Y("1"), L(0), F(-0.0), Y(""), A({L(1), F(2.5)})});
         }},
        {"nested",
         [](dictionary *d) {
             put(d, "outer", D([](dictionary *e) {
                     put(e, "inner", D([](dictionary *f) {
                             put_array(f, "list", {L(1), D([](dictionary *g) { put(g, "deep", Y("yes")); })});
                         }));
                     put(e, "after", L(2));
                 }));
             put(d, "last", F(0.5));
         }},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Dictionaries, JsonRoundTrip, testing::ValuesIn(round_trip_cases()),
                         [](const testing::TestParamInfo<RoundTripCase> &info) { return info.param.name; });

TEST(JsonRoundTrip, EveryFloatOfManyBitPatternsComesBackExactly) {
    // A spread of bit patterns over the whole finite range, both signs.
    Dict d;
    int count = 0;
    for (uint32_t bits = 0; bits < 0x7F800000u; bits += 0x7F800000u / 2000 + 1) {
        for (uint32_t sign : {0u, 0x80000000u}) {
            float f;
            uint32_t b = bits | sign;
            std::memcpy(&f, &b, sizeof f);
            put(d.get(), ("k" + std::to_string(count++)).c_str(), F(f));
        }
    }
    Dict back(parse(write(d.get())));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_TRUE(dictionary_equal(back.get(), d.get()));
    // Bit for bit, not just equal as numbers.
    for (int i = 0; i < count; ++i) {
        symbol *k = gensym(("k" + std::to_string(i)).c_str());
        double a = 0, b = 0;
        dictionary_getfloat(d.get(), k, &a);
        dictionary_getfloat(back.get(), k, &b);
        EXPECT_EQ(std::signbit(a), std::signbit(b)) << i;
        EXPECT_EQ(static_cast<float>(a), static_cast<float>(b)) << i;
    }
}

TEST(JsonRoundTrip, InvalidUtf8ComesBackAsReplacementCharacters) {
    Dict d;
    put(d.get(), "k", Y("a\xFF"));
    Dict back(parse(write(d.get())));
    ASSERT_NE(back.get(), nullptr);
    symbol *s = nullptr;
    ASSERT_EQ(dictionary_getsym(back.get(), gensym("k"), &s), err_none);
    EXPECT_STREQ(s->s_name, "a\xEF\xBF\xBD");
}

// ---- The host classes ------------------------------------------------------------

class JsonClasses : public testing::Test {
protected:
    static void SetUpTestSuite() { quarn::json_classes_init(); }
    void *make(const char *cls) {
        void *x = object_new(gensym("nobox"), gensym(cls));
        EXPECT_NE(x, nullptr) << cls;
        return x;
    }
    static intptr_t call(void *x, const char *message, void *a) {
        return reinterpret_cast<intptr_t>(object_method(x, gensym(message), a));
    }
    static intptr_t call(void *x, const char *message, const void *a, void *b) {
        return reinterpret_cast<intptr_t>(object_method(x, gensym(message), a, b));
    }
};

TEST_F(JsonClasses, CommonSymbolsNameThem) {
    common_symbols_table *cs = common_symbols_gettable();
    EXPECT_NE(class_findbyname(cs->s_nobox, cs->s_json_reader), nullptr);
    EXPECT_NE(class_findbyname(cs->s_nobox, cs->s_json_writer), nullptr);
    EXPECT_STREQ(cs->s_json_parse->s_name, "parse");
    EXPECT_STREQ(cs->s_json_write->s_name, "write");
    EXPECT_STREQ(cs->s_json_output->s_name, "output");
}

TEST_F(JsonClasses, ReaderGivesANewDictionary) {
    void *reader = make("json_reader");
    atom result;
    atom_setlong(&result, 99);
    EXPECT_EQ(call(reader, "parse", R"({"a":[1,2],"b":"c"})", &result), 0);
    ASSERT_EQ(atom_gettype(&result), atomtype_object);
    void *o = atom_getobj(&result);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(object_classname_compare(o, gensym("dictionary")));
    EXPECT_EQ(dictionary_getentrycount(static_cast<dictionary *>(o)), 2);
    object_free(o);
    object_free(reader);
}

TEST_F(JsonClasses, ReaderRefusalLeavesTheResultAlone) {
    void *reader = make("json_reader");
    for (const char *text : {"[1]", "{", "", "{\"a\":1}}"}) {
        atom result;
        atom_setlong(&result, 99);
        EXPECT_NE(call(reader, "parse", text, &result), 0) << text;
        EXPECT_EQ(atom_gettype(&result), atomtype_long);
        EXPECT_EQ(atom_getlong(&result), 99);
    }
    atom result;
    EXPECT_NE(call(reader, "parse", nullptr, &result), 0);
    EXPECT_NE(call(reader, "parse", "{}", nullptr), 0);
    object_free(reader);
}

TEST_F(JsonClasses, ReaderIsNotABox) {
    bool unknown = false;
    EXPECT_EQ(quarn::box_new(gensym("json_reader"), 0, nullptr, &unknown), nullptr);
}

TEST_F(JsonClasses, WriterOutputsItsOwnHandle) {
    void *writer = make("json_writer");
    mem_handle h = reinterpret_cast<mem_handle>(0x1);
    EXPECT_NE(call(writer, "output", &h), 0); // nothing written yet
    EXPECT_EQ(h, nullptr);

    Dict d;
    put(d.get(), "a", L(1));
    put_array(d.get(), "b", {Y("x")});
    EXPECT_EQ(call(writer, "write", d.get()), 0);
    EXPECT_EQ(call(writer, "output", &h), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(*h, R"({"a":1,"b":["x"]})");
    EXPECT_EQ(sysmem_handlesize(h), std::strlen(*h) + 1);

    // A second write replaces the text.
    Dict e;
    EXPECT_EQ(call(writer, "write", e.get()), 0);
    EXPECT_EQ(call(writer, "output", &h), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(*h, "{}");
    object_free(writer); // the handle goes with it
}

TEST_F(JsonClasses, WriterRefusesWhatIsNoDictionary) {
    void *writer = make("json_writer");
    void *other = make("json_reader");
    int local = 0;
    EXPECT_NE(call(writer, "write", nullptr), 0);
    EXPECT_NE(call(writer, "write", other), 0);
    EXPECT_NE(call(writer, "write", &local), 0);
    mem_handle h = nullptr;
    EXPECT_NE(call(writer, "output", &h), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_NE(call(writer, "output", nullptr), 0);
    object_free(other);
    object_free(writer);
}

TEST_F(JsonClasses, InitTwiceIsHarmless) {
    quarn::json_classes_init();
    void *reader = make("json_reader");
    object_free(reader);
}

} // namespace
