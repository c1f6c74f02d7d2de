// Dictionary syntax (atoms and text, both ways), its escapes and malformed
// inputs, and the messages dictobj_outlet_atoms makes of atoms.
#include "internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "atom_literals.h"

namespace {

using namespace test_atoms;

// Every test compares symbols by pointer, so it relies on gensym giving one symbol per text; the
// registry tests, for example, expect S("registry-given") to equal a name handed back earlier.
symbol *S(const char *t) { return gensym(t); }

// atom_gettext allocates the buffer itself. The text is copied into a std::string and the buffer
// freed at once. A null buffer becomes the empty string, so an empty dictionary compares equal to
// "".
std::string text_of(int32_t argc, const atom *argv) {
    char *text = nullptr;
    size_t size = 0;
    EXPECT_EQ(atom_gettext(argc, argv, &size, &text, gettext_flags_default), err_none);
    std::string s = text ? text : "";
    sysmem_freeptr(text);
    return s;
}

// The dictionary's syntax as message text.
std::string syntax_text(const dictionary *d) {
    // argv starts null, so dictobj_dictionarytoatoms gets no earlier array to replace. The array
    // it allocates is freed only after the text has been copied out of it.
    int32_t argc = 0;
    atom *argv = nullptr;
    EXPECT_EQ(dictobj_dictionarytoatoms(d, &argc, &argv), err_none);
    std::string s = text_of(argc, argv);
    sysmem_freeptr(argv);
    return s;
}

dictionary *from_text(const char *text, std::string *why = nullptr) {
    dictionary *d = nullptr;
    char err[256];
    // Any text found in err afterwards, with its terminator, has to be one the reader wrote. The
    // checks on why in MalformedInputGivesNoDictionary depend on that.
    std::memset(err, 'x', sizeof err);
    quarn_err e = dictobj_dictionaryfromstring(&d, text, 0, err);
    // Success and a non-null dictionary must come together. A failed read may leave no half-built
    // dictionary, and a successful read must hand one back.
    EXPECT_EQ(e == err_none, d != nullptr) << text;
    if (why)
        *why = err;
    return d;
}

// The parent takes over n, and freeing the parent frees n too. So no caller frees a dictionary it
// has nested.
void nest(dictionary *d, const char *key, dictionary *n) { EXPECT_EQ(dictionary_appenddictionary(d, S(key), n), err_none); }

// Each case is kept as a fill function rather than as a built dictionary. That way every test can
// build its own fresh copy, and the caller frees it.
dictionary *dict_with(std::function<void(dictionary *)> fill) {
    dictionary *d = dictionary_new();
    fill(d);
    return d;
}

// ---- Round trips ---------------------------------------------------------------

struct Awkward {
    const char *what;
    std::function<void(dictionary *)> fill;
};

// Each case targets a spot where writing and reading could disagree: typed numbers, text that
// looks like syntax or numbers, empty values, nesting and depth.
std::vector<Awkward> awkward_dictionaries() {
    return {
        {"empty", [](dictionary *) {}},
        {"numbers",
         [](dictionary *d) {
             dictionary_appendlong(d, S("i"), 0);
             dictionary_appendlong(d, S("min"), INT32_MIN);
             dictionary_appendlong(d, S("max"), INT32_MAX);
             dictionary_appendfloat(d, S("f"), 0.1);
             // The sign of negative zero must survive the trip. "whole" checks that 3.0 comes back
             // as a float, not as an int.
             dictionary_appendfloat(d, S("negzero"), -0.0);
             dictionary_appendfloat(d, S("whole"), 3.0);
             dictionary_appendfloat(d, S("big"), 3.4028234663852886e38);
             dictionary_appendfloat(d, S("tiny"), 1.401298464324817e-45);
             dictionary_appendfloat(d, S("neg"), -123456.789);
         }},
        {"symbols like numbers",
         [](dictionary *d) {
             // None of these is a number; each is stored as a symbol. The writer must mark them so
             // the reader does not turn them into numbers.
             const char *texts[] = {"5", "-1.5", "1e5", "+3", ".5", "5.", "0x10", "-", "."};
             std::vector<atom> v;
             for (const char *t : texts)
                 v.push_back(Y(t));
             dictionary_appendatoms(d, S("v"), static_cast<int32_t>(v.size()), v.data());
             // A one-symbol value "7", to be told apart from the long 7 next to it.
             dictionary_appendsym(d, S("one"), S("7"));
         }},
        {"symbols with spaces, quotes, colons, braces, backslashes",
         [](dictionary *d) {
             // Each character the syntax gives a meaning to appears here: space, quote, colon,
             // braces and backslash. The empty string and a tab are included too.
             const char *texts[] = {"a b", " ", "", "\"", "say \"hi\"", ":", "x:", "::", "a:b", "{", "}",
                                    "{a}", "a{", "\\", "\\{", "a\\b", "\\\\", "\\:", "{ }", "tab\there"};
             std::vector<atom> v;
             for (const char *t : texts)
                 v.push_back(Y(t));
             dictionary_appendatoms(d, S("all"), static_cast<int32_t>(v.size()), v.data());
             // Each text is also stored alone under a key that contains a space, so single-symbol
             // values get tested as well as arrays.
             for (const char *t : texts) // and each alone
                 dictionary_appendsym(d, gensym((std::string("one ") + t).c_str()), S(t));
         }},
        {"awkward keys",
         [](dictionary *d) {
             const char *keys[] = {"", "5", "-2.5", "{", "}", ":", "a:", "::", "\\", "\\x", "a b", "\"", "k"};
             int32_t i = 0;
             for (const char *k : keys)
                 dictionary_appendlong(d, S(k), i++);
             dictionary_appendatoms(d, S("empty after keys"), 0, nullptr);
         }},
        {"empty values between keys",
         [](dictionary *d) {
             // Empty values sit next to keys that look like separators (":" and "c:"). The reader
             // must not fold a following key into the empty value before it.
             dictionary_appendatoms(d, S("a"), 0, nullptr);
             dictionary_appendatoms(d, S(":"), 0, nullptr);
             dictionary_appendatoms(d, S("b"), 0, nullptr);
             dictionary_appendatoms(d, S("c:"), 0, nullptr);
             dictionary_appendlong(d, S("d"), 1);
         }},
        {"nested",
         [](dictionary *d) {
             dictionary_appendlong(d, S("a"), 1);
             dictionary *b = dictionary_new();
             dictionary_appendlong(b, S("c"), 2);
             dictionary *e = dictionary_new();
             // A closing brace used as a value, and ("{" below) an opening brace used as a key,
             // both inside nesting.
             dictionary_appendsym(e, S("f"), S("}"));
             nest(b, "e", e);
             nest(b, "empty", dictionary_new());
             nest(d, "b", b);
             nest(d, "{", dictionary_new());
         }},
        {"dictionaries among atoms",
         [](dictionary *d) {
             dictionary *x = dictionary_new();
             dictionary_appendlong(x, S("b"), 2);
             dictionary *y = dictionary_new();
             // Dictionaries mixed among plain atoms in one value, including one that sits after a
             // "{" symbol. The writer must keep that symbol apart from a real brace.
             atom mixed[] = {L(1), O(x), L(3), O(y), Y("{"), F(0.5)};
             dictionary_appendatoms(d, S("a"), 6, mixed);
             dictionary *p = dictionary_new(), *q = dictionary_new();
             dictionary_appendatoms(q, S("deep"), 0, nullptr);
             atom two[] = {O(p), O(q)};
             dictionary_appendatoms(d, S("two"), 2, two);
         }},
        {"deep",
         [](dictionary *d) {
             dictionary *at = d;
             // This builds a chain 200 levels deep: each level holds "level" = i and "next" = the
             // level below, and at then moves down. The chain must stay inside the depth limit
             // tested in MalformedInputGivesNoDictionary.
             for (int i = 0; i < 200; ++i) {
                 dictionary *n = dictionary_new();
                 dictionary_appendlong(at, S("level"), i);
                 nest(at, "next", n);
                 at = n;
             }
         }},
    };
}

TEST(DictSyntax, AwkwardDictionariesRoundTripThroughAtoms) {
    int32_t argc = 0;
    // Each call receives the array from the case before. As
    // EmptyDictionaryGivesNoAtomsAndFreesTheOldArray shows, the call replaces that array, so only
    // the last one is freed here.
    atom *argv = nullptr; // reused from one call to the next
    for (const Awkward &c : awkward_dictionaries()) {
        dictionary *d = dict_with(c.fill);
        ASSERT_EQ(dictobj_dictionarytoatoms(d, &argc, &argv), err_none) << c.what;
        dictionary *back = nullptr;
        EXPECT_EQ(dictobj_dictionaryfromatoms(&back, argc, argv), err_none) << c.what;
        ASSERT_NE(back, nullptr) << c.what;
        // On failure, both the sent text and the text read back are printed, to show where they
        // part.
        EXPECT_TRUE(dictionary_equal(d, back)) << c.what << "\n" << text_of(argc, argv) << "\n" << syntax_text(back);
        object_free(back);
        object_free(d);
    }
    sysmem_freeptr(argv);
}

TEST(DictSyntax, AwkwardDictionariesRoundTripThroughText) {
    for (const Awkward &c : awkward_dictionaries()) {
        dictionary *d = dict_with(c.fill);
        // This is the same round trip as the atom test, but through message text, so quoting and
        // escaping get tested as well.
        std::string text = syntax_text(d);
        dictionary *back = from_text(text.c_str());
        ASSERT_NE(back, nullptr) << c.what << ": " << text;
        EXPECT_TRUE(dictionary_equal(d, back)) << c.what << "\n" << text << "\n" << syntax_text(back);
        object_free(back);
        object_free(d);
    }
}

// Floats that are no finite numbers: their text must read back as floats.
TEST(DictSyntax, NonFiniteFloatsRoundTripThroughText) {
    dictionary *d = dictionary_new();
    dictionary_appendfloat(d, S("inf"), INFINITY);
    dictionary_appendfloat(d, S("-inf"), -INFINITY);
    dictionary_appendfloat(d, S("nan"), std::nan(""));
    // dictionary_equal has to count NaN as equal to NaN, or this check could never pass.
    dictionary *back = from_text(syntax_text(d).c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(dictionary_equal(d, back)) << syntax_text(back);
    object_free(back);
    object_free(d);
}

TEST(DictSyntax, NonFiniteFloatsRoundTripThroughAtoms) {
    dictionary *d = dictionary_new();
    dictionary_appendfloat(d, S("inf"), INFINITY);
    dictionary_appendfloat(d, S("nan"), std::nan(""));
    int32_t argc = 0;
    atom *argv = nullptr;
    // The return values go unchecked here; the dictionary_equal check below is what decides the
    // test.
    dictobj_dictionarytoatoms(d, &argc, &argv);
    dictionary *back = nullptr;
    dictobj_dictionaryfromatoms(&back, argc, argv);
    EXPECT_TRUE(dictionary_equal(d, back));
    sysmem_freeptr(argv);
    object_free(back);
    object_free(d);
}

// ---- The written form ----------------------------------------------------------------

TEST(DictSyntax, WrittenForm) {
    // text is the exact expected output, down to single spaces. Each key is followed by " : " and
    // then its value atoms, separated by spaces.
    struct Case {
        const char *what;
        std::function<void(dictionary *)> fill;
        const char *text;
    };
    std::vector<Case> cases = {
        {"flat and nested",
         [](dictionary *d) {
             dictionary_appendlong(d, S("a"), 1);
             dictionary *b = dictionary_new();
             dictionary_appendlong(b, S("c"), 2);
             nest(d, "b", b);
         },
         "a : 1 b : { c : 2 }"},
        {"atom array and empty value",
         [](dictionary *d) {
             // Array atoms are written one after another, and an empty value is written as its key
             // and colon with nothing after.
             atom l[] = {L(1), F(2.5), Y("x")};
             dictionary_appendatoms(d, S("l"), 3, l);
             dictionary_appendatoms(d, S("e"), 0, nullptr);
         },
         "l : 1 2.5 x e :"},
        {"escaped values",
         [](dictionary *d) {
             // Each such symbol is written in double quotes with an escaping backslash in front.
             // The C literal doubles every backslash again.
             atom l[] = {Y("{"), Y("}"), Y("x:"), Y("\\y"), Y(":")};
             dictionary_appendatoms(d, S("v"), 5, l);
         },
         "v : \"\\\\{\" \"\\\\}\" \"\\\\x:\" \"\\\\\\\\y\" \"\\\\:\""},
        {"escaped keys",
         [](dictionary *d) {
             // Keys that are exactly "{" or ":" are escaped. "a:" is written bare, followed by the
             // separator " : ".
             dictionary_appendlong(d, S("{"), 1);
             dictionary_appendlong(d, S(":"), 2);
             dictionary_appendlong(d, S("a:"), 3);
         },
         "\"\\\\{\" : 1 \"\\\\:\" : 2 a: : 3"},
        {"empty", [](dictionary *) {}, ""},
    };
    for (const Case &c : cases) {
        dictionary *d = dict_with(c.fill);
        EXPECT_EQ(syntax_text(d), c.text) << c.what;
        object_free(d);
    }
}

// One entry gives three atoms: the key, ":" and the value. The empty dictionary then gives argc 0
// and a null argv, so the earlier array is not left behind. A null argc is refused as
// err_bad_argument.
TEST(DictSyntax, EmptyDictionaryGivesNoAtomsAndFreesTheOldArray) {
    dictionary *full = dict_with([](dictionary *d) { dictionary_appendlong(d, S("a"), 1); });
    dictionary *empty = dictionary_new();
    int32_t argc = 0;
    atom *argv = nullptr;
    ASSERT_EQ(dictobj_dictionarytoatoms(full, &argc, &argv), err_none);
    EXPECT_EQ(argc, 3);
    ASSERT_EQ(dictobj_dictionarytoatoms(empty, &argc, &argv), err_none);
    EXPECT_EQ(argc, 0);
    EXPECT_EQ(argv, nullptr);
    EXPECT_EQ(dictobj_dictionarytoatoms(full, nullptr, &argv), err_bad_argument);
    object_free(full);
    object_free(empty);
}

// ---- Reading -------------------------------------------------------------------------

TEST(DictSyntax, ReadingText) {
    struct Case {
        const char *text;
        // written is the normalised form: spacing collapsed, a later duplicate key replacing an
        // earlier one, and keys that look like numbers quoted.
        const char *written; // the dictionary read, written back
    };
    // "a : x: 1" starts a new key x, whereas in "a: : 1" the key is "a:" itself. A word that ends
    // in a colon is that whole word only when a separate ":" follows it.
    Case cases[] = {
        {"a: 1 b: 2", "a : 1 b : 2"},
        {"a : 1 { b : 2 } 3", "a : 1 { b : 2 } 3"},
        {"a :", "a :"},
        {"a : b :", "a : b :"},
        {"a : { }", "a : { }"},
        {"a : { } { }", "a : { } { }"},
        {"1 : x 2.5 : y", "\"1\" : x \"2.5\" : y"},
        {"a : b c d: e", "a : b c d : e"},
        {"a : x: 1", "a : x : 1"},
        {"a: : 1", "a: : 1"},
        {"a : 1 a : 2", "a : 2"},
        {"a : \\\\{ \\\\}", "a : \"\\\\{\" \"\\\\}\""},
        {"\\\\{ : 1", "\"\\\\{\" : 1"},
        {"k : \":\"", "k : \"\\\\:\""},
        {"k : \"a b\" \"\"", "k : \"a b\" \"\""},
        {"", ""},
        {"  a   :   { b : { c : { } } }  ", "a : { b : { c : { } } }"},
    };
    for (const Case &c : cases) {
        dictionary *d = from_text(c.text);
        ASSERT_NE(d, nullptr) << c.text;
        EXPECT_EQ(syntax_text(d), c.written) << c.text;
        object_free(d);
    }
}

TEST(DictSyntax, ValuesTakeTheirShape) {
    // Each value takes its shape from its contents. One number becomes a long, nothing becomes an
    // empty atom array, one braced group becomes a dictionary, and anything else becomes an atom
    // array.
    dictionary *d = from_text("one : 1 none : dict : { x : 1 } mixed : 1 { y : 2 } 3 dicts : { } { }");
    ASSERT_NE(d, nullptr);
    atom a;
    dictionary_getatom(d, S("one"), &a);
    EXPECT_EQ(atom_gettype(&a), atomtype_long);
    dictionary_getatom(d, S("none"), &a);
    EXPECT_TRUE(atomisatomarray(&a));
    // An empty value is kept as an atom array of size 0, not as a missing entry.
    EXPECT_EQ(atomarray_getsize(static_cast<atomarray *>(atom_getobj(&a))), 0);
    dictionary *sub = nullptr;
    EXPECT_EQ(dictionary_getdictionary(d, S("dict"), &sub), err_none);
    dictionary_getatom(d, S("mixed"), &a);
    ASSERT_TRUE(atomisatomarray(&a));
    int32_t n = 0;
    atom *argv = nullptr;
    dictionary_getatoms(d, S("mixed"), &n, &argv);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(atom_getlong(&argv[0]), 1);
    EXPECT_TRUE(atomisdictionary(&argv[1]));
    EXPECT_EQ(atom_getlong(&argv[2]), 3);
    dictionary_getatoms(d, S("dicts"), &n, &argv);
    ASSERT_EQ(n, 2);
    EXPECT_TRUE(atomisdictionary(&argv[0]) && atomisdictionary(&argv[1]));
    object_free(d);
}

TEST(DictSyntax, MalformedInputGivesNoDictionary) {
    // n dictionaries nested in braces; with arrays, each level is an atom
    // array holding a number and a dictionary, two levels each.
    auto braces = [](int n, const char *each) {
        // braces(2, "{ k : ") gives "k : { k : { k : 1 } } ". It opens n levels, puts 1 at the
        // bottom and closes all n.
        std::string t = "k : ";
        for (int i = 0; i < n; ++i)
            t += each;
        t += "1 ";
        for (int i = 0; i < n; ++i)
            t += "} ";
        return t;
    };
    const int max = quarn::max_dictionary_depth;
    // The first string nests one level fewer than max_dictionary_depth and the second nests
    // exactly max. Only the first may be read.
    std::string open255 = braces(max - 1, "{ k : "), open256 = braces(max, "{ k : ");
    // With a max of 256, integer division gives (255)/2 = 127 and (257)/2 = 128 mixed levels. Each
    // mixed level counts twice.
    std::string mixed127 = braces((max - 1) / 2, "1 { k : "), mixed128 = braces((max + 1) / 2, "1 { k : ");

    dictionary *ok = from_text(open255.c_str());
    EXPECT_NE(ok, nullptr);
    object_free(ok);
    ok = from_text(mixed127.c_str());
    EXPECT_NE(ok, nullptr);
    object_free(ok);

    // The bad inputs cover several faults: values without a key, a braced group or number where a
    // key belongs, unbalanced braces or quotes, depth past the limit, and square brackets in any
    // place.
    const char *bad[] = {"1 2",          "x",         "{ a : 1 }",        "a : 1 }",           "a : { b : 1",
                         "a : { 1 }",    "a : { { } }", "a : \"open",      "}",                 "a : }",
                         "a : { b : } }", "a : 1 {",  open256.c_str(),    mixed128.c_str(),
                         "a : [ 1",      "a : 1 ]",   "a : [ } ]",        "[ a : 1 ]",         "a : [ { b : 1 ]"};
    // Every rejection must also write a non-empty reason that ends inside the 256-byte buffer.
    for (const char *text : bad) {
        std::string why;
        dictionary *d = from_text(text, &why);
        EXPECT_EQ(d, nullptr) << text;
        EXPECT_FALSE(why.empty()) << text;
        EXPECT_LT(why.size(), 256u);
        object_free(d);
    }
    // No error text wanted: none written.
    dictionary *d = reinterpret_cast<dictionary *>(1);
    EXPECT_NE(dictobj_dictionaryfromstring(&d, "1 2", 0, nullptr), err_none);
    EXPECT_EQ(d, nullptr);
    EXPECT_NE(dictobj_dictionaryfromstring(&d, nullptr, 0, nullptr), err_none);
    EXPECT_NE(dictobj_dictionaryfromstring(nullptr, "a : 1", 0, nullptr), err_none);
    EXPECT_NE(dictobj_dictionaryfromatoms(nullptr, 0, nullptr), err_none);
    EXPECT_NE(dictobj_dictionaryfromatoms(&d, 2, nullptr), err_none);
}

TEST(DictSyntax, ReadingAtoms) {
    // Numbers before ":" are keys by their text; a word that is an object
    // cannot be a key; objects among values: references, or copies of
    // dictionaries (the caller keeps its own).
    void *other = string_new("o");
    dictionary *mine = dictionary_new();
    dictionary_appendlong(mine, S("m"), 1);
    // In order: the key "5" maps to "five", the key "2.5" maps to two objects, and the key k (from
    // "k:") maps to the escaped literal.
    atom argv[] = {L(5), Y(":"), Y("five"), F(2.5), Y(":"), O(other), O(mine), Y("k:"), Y("\\k:")};
    dictionary *d = nullptr;
    ASSERT_EQ(dictobj_dictionaryfromatoms(&d, 9, argv), err_none);
    symbol *s = nullptr;
    EXPECT_EQ(dictionary_getsym(d, S("5"), &s), err_none);
    EXPECT_EQ(s, S("five"));
    int32_t n = 0;
    atom *got = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, S("2.5"), &n, &got), err_none);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(atom_getobj(&got[0]), other);
    // A dictionary among the values is copied, so the caller's own one survives freeing d, as the
    // check after object_free shows.
    EXPECT_NE(atom_getobj(&got[1]), mine);
    EXPECT_TRUE(atomisdictionary(&got[1]));
    EXPECT_EQ(dictionary_getsym(d, S("k"), &s), err_none); // "\k:" is the literal k:
    EXPECT_EQ(s, S("k:"));
    object_free(d);
    EXPECT_TRUE(dictionary_hasentry(mine, S("m")));

    // An object cannot be a key. The read fails and leaves d null.
    atom objkey[] = {O(other), Y(":"), L(1)};
    EXPECT_NE(dictobj_dictionaryfromatoms(&d, 3, objkey), err_none);
    EXPECT_EQ(d, nullptr);
    object_free(mine);
    object_free(other);
}

TEST(DictSyntax, JsonText) {
    dictionary *d = nullptr;
    char err[256] = "";
    // The flag 1 selects JSON. Arrays become atom arrays and objects become dictionaries, as the
    // written form shows.
    ASSERT_EQ(dictobj_dictionaryfromstring(&d, "{\"a\": 1, \"b\": [1, 2], \"c\": {\"d\": \"e\"}}", 1, err),
              err_none);
    EXPECT_EQ(syntax_text(d), "a : 1 b : 1 2 c : { d : e }");
    object_free(d);
    // A top-level JSON array is no dictionary. It is refused with a non-empty message.
    EXPECT_NE(dictobj_dictionaryfromstring(&d, "[1, 2]", 1, err), err_none);
    EXPECT_EQ(d, nullptr);
    EXPECT_STRNE(err, "");
}

// ---- Messages that fit -------------------------------------------------------------------

struct Received {
    std::string selector;
    std::vector<atom> atoms;
    // Only set for a "dictionary" message whose name atom led to a registered dictionary during
    // the send.
    bool found = false;       // "dictionary": the name led to a dictionary
    std::string contents;     // ... holding this
};
// Shared by the sink function and the tests. Each Patch clears it, and free_what_arrives turns the
// sink into a receiver that frees what it gets.
std::vector<Received> received;
bool free_what_arrives = false;

// The sink records every message it receives. For "dictionary" it retains the named dictionary so
// the contents can be read while the send is under way. The release balances that retain even when
// the careless receiver has already freed it.
void sink_anything(void *, symbol *s, int32_t argc, atom *argv) {
    Received r;
    r.selector = s->s_name;
    r.atoms.assign(argv, argv + argc);
    if (r.selector == "dictionary" && argc == 1) {
        dictionary *d = dictobj_findregistered_retain(atom_getsym(argv));
        r.found = d != nullptr;
        if (d) {
            r.contents = syntax_text(d);
            if (free_what_arrives)
                object_free(d); // a careless receiver
            dictobj_release(d);
        }
    }
    received.push_back(r);
}

struct Patch {
    void *source = nullptr, *sink = nullptr, *outlet = nullptr;
    Patch() {
        // The function-local statics create each class once for all tests. The sink's "anything"
        // method takes every selector, so one function sees every form of message.
        static class_record *source_class =
            class_new("dicttest_source", nullptr, nullptr, sizeof(object_header), nullptr, 0);
        static class_record *sink_class = [] {
            class_record *c = class_new("dicttest_sink", nullptr, nullptr, sizeof(object_header), nullptr, 0);
            class_addmethod(c, QUARN_METHOD(sink_anything), "anything", argtype_list, 0);
            return c;
        }();
        source = object_alloc(source_class);
        sink = object_alloc(sink_class);
        // One outlet on the source, wired to the sink's first inlet. The console is drained so
        // that later checks see only lines this test causes.
        outlet = outlet_new(source, nullptr);
        EXPECT_EQ(quarn::connect(source, 0, sink, 0), err_none);
        received.clear();
        quarn::console_take();
    }
    ~Patch() {
        object_free(source);
        object_free(sink);
    }
};

TEST(DictOutlet, EachFormOfAtomsSendsItsMessage) {
    Patch p;
    void *other = string_new("x");
    struct Case {
        std::vector<atom> atoms;
        const char *selector;
        size_t argc; // atoms the message carries
    };
    // The rules run as follows: no atoms send bang, one number sends int or float, and a lone
    // symbol becomes the selector with no arguments. An object or a number first makes a list, and
    // a symbol first becomes the selector for the rest.
    std::vector<Case> cases = {
        {{}, "bang", 0},
        {{L(5)}, "int", 1},
        {{F(2.5)}, "float", 1},
        {{Y("word")}, "word", 0},
        {{O(other)}, "list", 1},
        {{L(1), Y("b")}, "list", 2},
        {{F(1), L(2), L(3)}, "list", 3},
        {{O(other), L(1)}, "list", 2},
        {{Y("sel"), L(1), Y("x")}, "sel", 2},
    };
    for (const Case &c : cases) {
        received.clear();
        std::vector<atom> argv = c.atoms;
        EXPECT_EQ(dictobj_outlet_atoms(p.outlet, static_cast<int32_t>(argv.size()), argv.data()), err_none);
        ASSERT_EQ(received.size(), 1u) << c.selector;
        EXPECT_EQ(received[0].selector, c.selector);
        ASSERT_EQ(received[0].atoms.size(), c.argc) << c.selector;
        // skip counts the leading atoms that became the selector. For {sel, 1, x} the size is 3
        // and argc is 2, so skip is 1 and the atoms compared are argv[1..2].
        size_t skip = argv.size() - c.argc;
        for (size_t i = 0; i < c.argc; ++i)
            EXPECT_EQ(std::memcmp(&received[0].atoms[i], &argv[skip + i], sizeof(atom)), 0) << c.selector;
    }
    object_free(other);
    // A null pointer, or an object that is no outlet, gives err_invalid_ptr. A count with a null
    // argv gives err_bad_argument. None of these writes to the console.
    EXPECT_EQ(dictobj_outlet_atoms(nullptr, 0, nullptr), err_invalid_ptr);
    EXPECT_EQ(dictobj_outlet_atoms(p.sink, 0, nullptr), err_invalid_ptr); // no outlet
    EXPECT_EQ(dictobj_outlet_atoms(p.outlet, 2, nullptr), err_bad_argument);
    EXPECT_TRUE(quarn::console_take().empty());
}

TEST(DictOutlet, ADictionaryGoesByName) {
    Patch p;
    // Unnamed: a name for the length of the send only.
    dictionary *d = from_text("a : 1");
    atom a = O(d);
    EXPECT_EQ(dictobj_outlet_atoms(p.outlet, 1, &a), err_none);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].selector, "dictionary");
    EXPECT_TRUE(received[0].found);
    EXPECT_EQ(received[0].contents, "a : 1");
    symbol *name = atom_getsym(&received[0].atoms[0]);
    EXPECT_EQ(dictobj_findregistered_retain(name), nullptr);
    EXPECT_EQ(dictobj_namefromptr(d), nullptr);

    // Named: its own name, which stays.
    symbol *own = S("outlet-own-name");
    // A dictionary that already has a name is sent under that name, and the name remains after the
    // send.
    dictobj_register(d, &own);
    received.clear();
    dictobj_outlet_atoms(p.outlet, 1, &a);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(atom_getsym(&received[0].atoms[0]), own);
    EXPECT_EQ(dictobj_namefromptr(d), own);
    object_free(d);

    // A nested dictionary, as a value's atoms give it.
    dictionary *parent = from_text("n : { x : 2 }");
    int32_t n = 0;
    atom *argv = nullptr;
    // The value's atoms hold the nested dictionary as an object atom, so it goes out as a
    // "dictionary" message.
    dictionary_getatoms(parent, S("n"), &n, &argv);
    received.clear();
    dictobj_outlet_atoms(p.outlet, n, argv);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].contents, "x : 2");
    object_free(parent);
}

TEST(DictOutlet, AReceiverThatFreesTheDictionaryHarmsNothing) {
    Patch p;
    dictionary *d = from_text("a : 1");
    // The handle is taken before the send, so the freeing can be checked afterwards without
    // touching d.
    uint32_t h = static_cast<object_header *>(static_cast<void *>(d))->o_handle;
    atom a = O(d);
    free_what_arrives = true;
    EXPECT_EQ(dictobj_outlet_atoms(p.outlet, 1, &a), err_none);
    free_what_arrives = false;
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].found);
    // The memory outlives the receiver's object_free, because the receiver's retain holds it until
    // its release. It is gone once the send has finished.
    EXPECT_EQ(quarn::handle_resolve(h), nullptr); // freed once the send was over
}

TEST(DictOutlet, TooManyAtomsSendNothingAndSaySo) {
    Patch p;
    // 40000 atoms is more than one message can carry. Nothing is sent, and one error line is
    // logged under the source's class name.
    std::vector<atom> many(40000, L(1));
    EXPECT_NE(dictobj_outlet_atoms(p.outlet, static_cast<int32_t>(many.size()), many.data()), err_none);
    EXPECT_TRUE(received.empty());
    auto lines = quarn::console_take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, quarn::ConsoleLine::Error);
    EXPECT_EQ(lines[0].class_name, "dicttest_source");

    // The most one message carries still goes: 32767 list atoms, or a
    // selector and 32767 arguments.
    many.resize(32767);
    // 32767 atoms go out as a list, and a selector plus 32767 arguments (32768 atoms) also fits.
    // One more argument is refused, with one more console line.
    EXPECT_EQ(dictobj_outlet_atoms(p.outlet, 32767, many.data()), err_none);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].atoms.size(), 32767u);
    many.insert(many.begin(), Y("sel"));
    EXPECT_EQ(dictobj_outlet_atoms(p.outlet, 32768, many.data()), err_none);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].atoms.size(), 32767u);
    many.push_back(L(1));
    EXPECT_NE(dictobj_outlet_atoms(p.outlet, 32769, many.data()), err_none);
    EXPECT_EQ(received.size(), 2u);
    EXPECT_EQ(quarn::console_take().size(), 1u);
}

} // namespace
