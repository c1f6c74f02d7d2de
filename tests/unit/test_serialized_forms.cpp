// tembrel into vormint: every awkward dictionary in the table comes back
// equal through each of the four serialized forms (dictionary syntax, JSON
// text, and both compressed).
#include "internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "atom_literals.h"

using namespace quarn;
using namespace test_atoms;

namespace {

// Shorthand for gensym on a C string, used throughout the table and the test so that each key and
// symbol value reads as its text.
symbol *S(const char *t) { return gensym(t); }

// One tembrel configuration under test; json decides which table entries are skipped, through
// their Forms value.
struct Form {
    const char *name;
    // Appended after "tembrel " when the writer box is made, so an empty string gives a tembrel
    // with no attributes.
    const char *tembrel_args; // attribute arguments of the tembrel box
    bool json;
};

// Both modes, each with compression off and on; the test builds a new writer and reader pair for
// each row.
const Form forms[] = {
    {"dictionary syntax", "", false},
    {"compressed dictionary syntax", "@compress 1", false},
    {"JSON text", "@mode json", true},
    {"compressed JSON text", "@mode json @compress 1", true},
};

// Which forms a table entry is checked in: the test skips syntax_only entries when the form is
// JSON, and json_only entries when it is not.
enum Forms { all_forms, syntax_only, json_only };

// One dictionary content the round trip must keep; what labels the failure message.
struct Awkward {
    const char *what;
    // JSON has no word for infinities.
    Forms forms;
    // Receives a freshly made, empty dictionary and appends entries to it; the caller registers
    // and later frees that dictionary.
    std::function<void(dictionary *)> fill;
};

// Builds a sub-dictionary with fill before appending it under key, so fill lambdas can call nested
// again to reach any depth.
void nested(dictionary *d, const char *key, std::function<void(dictionary *)> fill) {
    dictionary *sub = dictionary_new();
    fill(sub);
    dictionary_appenddictionary(d, S(key), sub);
}

// Built once on first call as a function-local static, then shared by all four forms.
const std::vector<Awkward> &table() {
    static const std::vector<Awkward> t = {
        {"plain values", all_forms,
         [](dictionary *d) {
             dictionary_appendlong(d, S("a"), 1);
             dictionary_appendfloat(d, S("b"), 2.5);
             dictionary_appendsym(d, S("c"), S("word"));
         }},
        {"symbols that look like numbers or hold spaces, quotes, backslashes", all_forms,
         [](dictionary *d) {
             dictionary_appendsym(d, S("n"), S("7"));
             dictionary_appendsym(d, S("f"), S("2.5"));
             dictionary_appendsym(d, S("space"), S("two words"));
             dictionary_appendsym(d, S("quote"), S("say \"hi\""));
             dictionary_appendsym(d, S("slash"), S("back\\slash"));
             dictionary_appendsym(d, S("empty"), S(""));
             dictionary_appendsym(d, S("nan"), S("nan"));
         }},
        {"symbols that look like structure", all_forms,
         [](dictionary *d) {
             dictionary_appendsym(d, S("open"), S("{"));
             dictionary_appendsym(d, S("close"), S("}"));
             dictionary_appendsym(d, S("colon"), S(":"));
             dictionary_appendsym(d, S("key"), S("k:"));
             atom v[] = {Y("x"), Y(":"), Y("y")};
             dictionary_appendatoms(d, S("list"), 3, v);
         }},
        {"keys that look like structure, numbers or other forms", all_forms,
         [](dictionary *d) {
             dictionary_appendlong(d, S("{json"), 1); // first key: the message's selector
             dictionary_appendlong(d, S("3d"), 2);
             dictionary_appendlong(d, S("k:"), 3);
             dictionary_appendlong(d, S("{"), 4);
             dictionary_appendlong(d, S("with space"), 5);
             dictionary_appendlong(d, S("\\"), 6);
         }},
        {"a first key that begins with a digit", all_forms,
         [](dictionary *d) { dictionary_appendsym(d, S("42"), S("answer")); }},
        {"empty values", all_forms,
         [](dictionary *d) {
             dictionary_appendatoms(d, S("none"), 0, nullptr);
             dictionary_appendlong(d, S("single"), 5);
             dictionary_appendatoms(d, S("none again"), 0, nullptr);
         }},
        {"one-atom arrays", all_forms,
         [](dictionary *d) {
             atom one = L(5);
             // The array flag keeps this single atom marked as an array, so the entry checks that
             // such a value still comes back equal to the source rather than as a plain 5, which
             // the next key holds for contrast.
             dictionary_appendatoms_flags(d, S("one"), 1, &one, dictionary_flags_force_array);
             dictionary_appendlong(d, S("single"), 5);
             dictionary *inner = dictionary_new();
             dictionary_appendsym(inner, S("in"), S("["));
             // The inner dictionary's value "[" also looks like array syntax, and it sits inside a
             // one-element forced array.
             atom holder = O(inner);
             dictionary_appendatoms_flags(d, S("one dictionary"), 1, &holder, dictionary_flags_force_array);
         }},
        {"arrays inside arrays", all_forms,
         [](dictionary *d) {
             atom pair[] = {L(1), L(2)};
             atom one[] = {Y("]")};
             // Array values holding array objects: one of two numbers, one holding the symbol "]",
             // and an empty one.
             atom nested[] = {O(atomarray_new(2, pair)), O(atomarray_new(1, one)), O(atomarray_new(0, nullptr))};
             dictionary_appendatoms(d, S("grid"), 3, nested);
             atom wrapped = O(atomarray_new(2, pair));
             dictionary_appendatoms_flags(d, S("wrapped"), 1, &wrapped, dictionary_flags_force_array);
         }},
        {"floats that need every digit", all_forms,
         [](dictionary *d) {
             // Values a short or rounded float path would change: for example 16777217 is 2^24 +
             // 1, which a 32-bit float cannot hold exactly, and -0.0 checks that the sign
             // survives.
             atom v[] = {F(0.1), F(1.0 / 3.0), F(1e-30), F(3.4028235e38), F(-0.0), F(16777217.0)};
             dictionary_appendatoms(d, S("floats"), 6, v);
             atom i[] = {L(INT32_MIN), L(INT32_MAX), L(0)};
             dictionary_appendatoms(d, S("ints"), 3, i);
         }},
        {"infinities", syntax_only,
         [](dictionary *d) {
             // INFINITY from cmath; this entry is syntax_only, so the two JSON forms never see it.
             dictionary_appendfloat(d, S("up"), INFINITY);
             dictionary_appendfloat(d, S("down"), -INFINITY);
         }},
        {"nested dictionaries, empty ones and mixed values", all_forms,
         [](dictionary *d) {
             nested(d, "outer", [](dictionary *o) {
                 nested(o, "inner", [](dictionary *i) { dictionary_appendsym(i, S("deep"), S("{")); });
                 nested(o, "empty", [](dictionary *) {});
             });
             dictionary *a = dictionary_new();
             dictionary_appendlong(a, S("x"), 1);
             dictionary *b = dictionary_new();
             // Dictionaries interleaved with plain atoms inside one array value.
             atom mixed[] = {L(1), O(a), Y("between"), O(b), F(2.5)};
             dictionary_appendatoms(d, S("mixed"), 5, mixed);
         }},
        {"text beyond ASCII", all_forms,
         [](dictionary *d) {
             // Both key and value are given as escaped bytes above 0x7F, which every form must
             // carry through byte for byte.
             dictionary_appendsym(d, S("\xc3\xa9t\xc3\xa9"), S("\xe2\x82\xac \xf0\x9f\x8e\xb5"));
         }},
    };
    return t;
}

class SerializedForms : public ::testing::Test {
protected:
    // Loads only the two plug-ins this test uses, straight from the test plug-in folder; the
    // reason text from load_plugin is shown if loading fails.
    static void SetUpTestSuite() {
        for (const char *name : {"vormint", "tembrel"}) {
            std::string why;
            ASSERT_TRUE(load_plugin(std::string(QUARN_TEST_PLUGIN_DIR) + "/" + name + ".kbx", &why)) << why;
        }
    }
    // The first parsed word names the class and the remaining words become creation arguments; the
    // last argument to box_new is passed as null.
    static void *make(const std::string &text) {
        std::vector<atom> words;
        parse_text(text.c_str(), words);
        symbol *cls = atom_getsym(&words[0]);
        return box_new(cls, static_cast<int32_t>(words.size() - 1), words.data() + 1, nullptr);
    }
    // Text of a dictionary, used only in failure messages; dictobj_dictionarytoatoms fills argv,
    // which this method frees once it has been turned into text.
    static std::string syntax(const dictionary *d) {
        int32_t argc = 0;
        atom *argv = nullptr;
        dictobj_dictionarytoatoms(d, &argc, &argv);
        std::string t = atoms_to_text(argc, argv, 0);
        sysmem_freeptr(argv);
        return t;
    }
};

TEST_F(SerializedForms, EveryAwkwardDictionaryComesBackThroughEveryForm) {
    for (const Form &form : forms) {
        // A fresh writer and reader for every form, so attributes from one form cannot carry into
        // the next.
        void *writer = make(std::string("tembrel ") + form.tembrel_args);
        // The reader holds its dictionary under the name serialized_back, which the loop looks up
        // before and after each delivery.
        void *reader = make("vormint @name serialized_back");
        ASSERT_NE(writer, nullptr);
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(connect(writer, 0, reader, 0), err_none);
        for (const Awkward &c : table()) {
            // Skips the entries whose Forms value excludes this form.
            if ((form.json && c.forms == syntax_only) || (!form.json && c.forms == json_only))
                continue;
            dictionary *source = dictionary_new();
            c.fill(source);
            symbol *name = S("serialized_source");
            // Registering hands back the dictionary and its name, both of which may differ from
            // what was passed, so source and name are reassigned before use.
            source = dictobj_register(source, &name);
            dictionary *back = dictobj_findregistered_retain(S("serialized_back"));
            ASSERT_NE(back, nullptr);
            // Emptying the reader's dictionary first means equality can only come from this
            // entry's delivery, not from an earlier entry's leftovers; the retain is balanced by
            // the release below.
            dictionary_clear(back);
            dictobj_release(back);

            atom n;
            atom_setsym(&n, name);
            // Sends "dictionary <name>" to tembrel, which serializes the registered source and
            // passes it along the cord to vormint; the check directly after relies on this
            // happening before deliver returns.
            deliver(writer, 0, S("dictionary"), 1, &n);

            back = dictobj_findregistered_retain(S("serialized_back"));
            EXPECT_TRUE(dictionary_equal(source, back))
                << form.name << ", " << c.what << "\n sent: " << syntax(source) << "\n  got: " << syntax(back);
            dictobj_release(back);
            // Frees the registered source, so the next entry registers a new dictionary under the
            // same name.
            object_free(source);
            // Any console line during an entry, of any kind, counts as a failure for that form and
            // entry.
            for (const ConsoleLine &l : console_take())
                ADD_FAILURE() << form.name << ", " << c.what << ": " << format_line(l);
        }
        object_free(writer);
        object_free(reader);
    }
}

} // namespace
