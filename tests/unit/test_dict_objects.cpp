// The dictionary objects as the host sees them where a patch script cannot
// look: the dictionary-changed notifications and their place among the
// outputs, the hot and cold inlets, help texts after the keys changed, and
// the attribute-attributes that the help listing leaves out.
#include "internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace quarn;

namespace {

symbol *S(const char *t) { return gensym(t); }

// ---- A recorder box: every message it receives and every "modified" it
// hears, in the order they happen ------------------------------------------

struct Recorder {
    object_header header;
};

std::vector<std::string> events;
// When set, the recorder attaches itself to each dictionary named in a
// "dictionary" message it receives, while that message is handled.
bool attach_on_receipt = false;
// The names of the "dictionary" messages received, as symbols: a unique
// name is a symbol of its own that gensym of its text does not give.
std::vector<symbol *> names_received;

void recorder_anything(Recorder *x, symbol *s, int32_t argc, atom *argv) {
    std::string line = s->s_name;
    if (argc > 0)
        line += " " + atoms_to_text(argc, argv, gettext_flags_default);
    events.push_back(line);
    if (s == S("dictionary") && argc == 1 && argv[0].a_type == atomtype_symbol)
        names_received.push_back(atom_getsym(argv));
    if (attach_on_receipt && s == S("dictionary") && argc == 1 && argv[0].a_type == atomtype_symbol) {
        if (dictionary *d = dictobj_findregistered_retain(atom_getsym(argv))) {
            object_attach_byptr(x, d);
            dictobj_release(d);
        }
    }
}

int32_t recorder_notify(Recorder *, symbol *, symbol *message, void *sender, void *) {
    if (message == common_symbols_gettable()->s_modified) {
        symbol *name = dictobj_namefromptr(static_cast<dictionary *>(sender));
        events.push_back(std::string("modified ") + (name ? name->s_name : "(no name)"));
    }
    return 0;
}

class_record *recorder_class() {
    static class_record *c = [] {
        class_record *c = class_new("dictobject_recorder", nullptr, nullptr, sizeof(Recorder), nullptr,
                                    argtype_end);
        class_addmethod(c, QUARN_METHOD(recorder_anything), "anything", argtype_list, argtype_end);
        class_addmethod(c, QUARN_METHOD(recorder_notify), "notify", argtype_private, argtype_end);
        return c;
    }();
    return c;
}

using Events = std::vector<std::string>;

class DictObjects : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char *name : {"brenlow", "caskell", "vormint", "hollet", "tembrel", "quillop", "fennock",
                                 "rovtane", "lumbrate", "nestoby"}) {
            std::string why;
            ASSERT_TRUE(load_plugin(std::string(QUARN_TEST_PLUGIN_DIR) + "/" + name + ".kbx", &why)) << why;
        }
    }

    void SetUp() override {
        events.clear();
        names_received.clear();
        attach_on_receipt = false;
        console_take();
        recorder = object_alloc(recorder_class());
        ASSERT_NE(recorder, nullptr);
    }

    void TearDown() override {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            object_free(*it);
        object_free(recorder);
        console_take();
    }

    // An object made as a box "CLASS ARG..." would be.
    void *make(const char *text) {
        std::vector<atom> words;
        parse_text(text, words);
        std::vector<atom> args(words.begin() + 1, words.end());
        void *x = box_new(atom_getsym(&words[0]), static_cast<int32_t>(args.size()), args.data(), nullptr);
        EXPECT_NE(x, nullptr) << text;
        if (x)
            made.push_back(x);
        return x;
    }

    // A message at an inlet, read as the patch scripts read it.
    static void send(void *x, int32_t inlet, const char *text) {
        std::vector<atom> msg;
        parse_text(text, msg);
        common_symbols_table *cs = common_symbols_gettable();
        symbol *selector;
        if (msg[0].a_type == atomtype_symbol) {
            selector = atom_getsym(&msg[0]);
            msg.erase(msg.begin());
        } else {
            selector = msg.size() > 1 ? cs->s_list : msg[0].a_type == atomtype_float ? cs->s_float : cs->s_int;
        }
        deliver(x, inlet, selector, static_cast<int32_t>(msg.size()), msg.empty() ? nullptr : msg.data());
    }

    void watch_outlet(void *x, int32_t outlet) { ASSERT_EQ(connect(x, outlet, recorder, 0), err_none); }

    void watch_dictionary(const char *name) { watch_dictionary(S(name)); }
    void watch_dictionary(symbol *name) {
        dictionary *d = dictobj_findregistered_retain(name);
        ASSERT_NE(d, nullptr) << name->s_name;
        object_attach_byptr(recorder, d);
        dictobj_release(d);
    }

    static Events take() {
        Events e;
        e.swap(events);
        return e;
    }

    static std::vector<std::string> console() {
        std::vector<std::string> lines;
        for (const ConsoleLine &l : console_take())
            lines.push_back(format_line(l));
        return lines;
    }

    void *recorder = nullptr;
    std::vector<void *> made;
};

// ---- Notifications --------------------------------------------------------

TEST_F(DictObjects, BrenlowSendsBeforeItNotifiesAndNotifiesEveryStore) {
    // Registered under a name that a vormint holds already, brenlow shares
    // that dictionary: its constructor's copy of the prototype is heard.
    make("vormint @name no_b");
    watch_dictionary("no_b");
    void *b = make("brenlow a : 1 b : 2 @name no_b");
    EXPECT_EQ(take(), (Events{"modified no_b"}));
    watch_outlet(b, 0);

    send(b, 0, "5");
    EXPECT_EQ(take(), (Events{"dictionary no_b", "modified no_b"}));
    send(b, 1, "7"); // not a trigger inlet: stored, not sent
    EXPECT_EQ(take(), (Events{"modified no_b"}));
    send(b, 1, "foo 1 2");
    EXPECT_EQ(take(), (Events{"modified no_b"}));
    send(b, 0, "bang");
    EXPECT_EQ(take(), (Events{"dictionary no_b"}));

    send(b, 1, "dictionary no_b_missing");
    EXPECT_EQ(take(), Events{});
    EXPECT_EQ(console(), (std::vector<std::string>{"[error brenlow] unable reference dictionary named no_b_missing"}));
}

TEST_F(DictObjects, VormintNotifiesOnEveryMessageParsedOrNot) {
    void *v = make("vormint @name no_v");
    watch_outlet(v, 0);
    watch_dictionary("no_v");
    send(v, 0, "a : 1");
    EXPECT_EQ(take(), (Events{"dictionary no_v", "modified no_v"}));
    for (const char *unparsed : {"\"[1, 2]\"", "\"{\\\"x\\\": \"", "dictionary no_v", "3d"}) {
        send(v, 0, unparsed);
        EXPECT_EQ(take(), (Events{"modified no_v"})) << unparsed;
    }
    EXPECT_EQ(console(), std::vector<std::string>{});
}

TEST_F(DictObjects, HolletSendsButNeverNotifies) {
    void *h = make("hollet no_h");
    watch_outlet(h, 0);
    watch_dictionary("no_h");
    send(h, 0, "a 1");
    send(h, 0, "b : 2");
    EXPECT_EQ(take(), Events{});
    send(h, 0, "bang");
    EXPECT_EQ(take(), (Events{"dictionary no_h"}));
}

TEST_F(DictObjects, QuillopNotifiesAfterThePairsAndTheName) {
    void *src = make("vormint @name no_q");
    void *q = make("quillop a b");
    watch_outlet(q, 1);
    watch_outlet(q, 0);
    send(src, 0, "b : 2 3 a : 1 c : x");
    watch_dictionary("no_q");
    take();
    send(q, 0, "dictionary no_q");
    EXPECT_EQ(take(), (Events{"a 1", "b 2 3", "dictionary no_q", "modified no_q"}));
    // Nothing left to strip: the name and the notification all the same.
    send(q, 0, "dictionary no_q");
    EXPECT_EQ(take(), (Events{"dictionary no_q", "modified no_q"}));
    send(q, 0, "dictionary no_q_missing");
    EXPECT_EQ(take(), Events{});
}

TEST_F(DictObjects, FennockNotifiesSliceThenRestAfterBothOutputs) {
    void *src = make("vormint @name no_f");
    void *f = make("fennock @keys a");
    send(src, 0, "a : 1 b : 2");
    watch_outlet(f, 1);
    watch_outlet(f, 0);
    attach_on_receipt = true;
    send(f, 0, "dictionary no_f");
    Events e = take();
    ASSERT_EQ(e.size(), 4u);
    const std::string rest = e[0].substr(std::string("dictionary ").size());
    const std::string slice = e[1].substr(std::string("dictionary ").size());
    EXPECT_NE(rest, slice);
    EXPECT_EQ(e, (Events{"dictionary " + rest, "dictionary " + slice, "modified " + slice, "modified " + rest}));
    // Both were registered while their messages were handled, and are gone.
    ASSERT_EQ(names_received.size(), 2u);
    for (symbol *name : names_received)
        EXPECT_EQ(dictobj_findregistered_retain(name), nullptr) << name->s_name;
}

TEST_F(DictObjects, NestobyNotifiesAfterEitherInletButNotOnBang) {
    void *src = make("vormint @name no_n");
    void *n = make("nestoby");
    send(src, 0, "a : 1");
    watch_outlet(n, 0);
    send(n, 0, "bang");
    Events e = take();
    ASSERT_EQ(e.size(), 1u);
    const std::string result = e[0].substr(std::string("dictionary ").size());
    ASSERT_EQ(names_received.size(), 1u);
    watch_dictionary(names_received[0]);

    send(n, 1, "dictionary no_n");
    EXPECT_EQ(take(), (Events{"modified " + result}));
    send(n, 0, "dictionary no_n");
    EXPECT_EQ(take(), (Events{"dictionary " + result, "modified " + result}));
    send(n, 1, "bang");
    EXPECT_EQ(take(), (Events{"dictionary " + result}));
    send(n, 0, "dictionary no_n_missing");
    send(n, 1, "dictionary no_n_missing");
    EXPECT_EQ(take(), Events{});
    EXPECT_EQ(console(), std::vector<std::string>{});
}

// The objects that only read a dictionary never announce a change to it.
TEST_F(DictObjects, ReadersNeverNotify) {
    void *src = make("vormint @name no_r");
    send(src, 0, "a : 1 b : { c : 2 }");
    watch_dictionary("no_r");
    for (const char *reader : {"caskell a : 0 b : 0", "tembrel", "tembrel @mode json @compress 1", "rovtane",
                               "lumbrate"}) {
        void *x = make(reader);
        send(x, 0, "dictionary no_r");
        for (const std::string &event : take())
            EXPECT_EQ(event.rfind("modified", 0), std::string::npos) << reader << ": " << event;
    }
}

// ---- Hot and cold inlets --------------------------------------------------

char inletinfo(void *x, int32_t inlet) {
    char cold = 'x';
    object_method(x, common_symbols_gettable()->s_inletinfo, nullptr, inlet, &cold);
    return cold;
}

TEST_F(DictObjects, BrenlowInletsAreHotExactlyWhereValuesSend) {
    void *b = make("brenlow a : 1 b : 2 c : 3 @name no_hot");
    struct Case {
        const char *triggers;
        std::vector<int> cold; // per inlet, left to right
    };
    const Case cases[] = {
        {"0", {0, 1, 1}},          // the default
        {"1 2", {1, 0, 0}},
        {"-1", {0, 0, 0}},         // alone: every inlet
        {"0 -1", {0, 1, 1}},       // not alone: no inlet is -1
        {"-1 2", {1, 1, 0}},
        {"", {1, 1, 1}},           // no trigger: only bang sends
        {"2 2 7", {1, 1, 0}},
    };
    for (const Case &c : cases) {
        std::vector<atom> values;
        parse_text(c.triggers, values);
        object_attr_setvalueof(b, S("triggers"), static_cast<int32_t>(values.size()), values.data());
        for (int32_t inlet = 0; inlet < 3; ++inlet)
            EXPECT_EQ(inletinfo(b, inlet), c.cold[static_cast<size_t>(inlet)])
                << "triggers \"" << c.triggers << "\", inlet " << inlet;
    }
}

TEST_F(DictObjects, HolletAndNestobyLeaveInletInfoToTheHost) {
    void *h = make("hollet");
    void *n = make("nestoby");
    EXPECT_EQ(inletinfo(h, 0), 0);
    EXPECT_EQ(inletinfo(n, 0), 0);
    EXPECT_EQ(inletinfo(n, 1), 1);
}

// ---- Help texts after the keys changed ------------------------------------

std::string assist(void *x, int32_t kind, int32_t index) {
    char text[512] = "(unchanged)";
    object_method(x, common_symbols_gettable()->s_assist, nullptr, kind, index, text);
    return text;
}

TEST_F(DictObjects, KeyHelpTextsFollowTheKeysAttribute) {
    void *b = make("brenlow a : 1 b : 2 c : 3 @name no_assist");
    void *c = make("caskell a : 1 b : 2 c : 3");
    for (void *x : {b, c}) {
        const int32_t kind = x == b ? assist_inlet : assist_outlet;
        object_attr_setsym_array(x, S("keys"), 2, std::vector<symbol *>{S("q"), S("r")}.data());
        EXPECT_EQ(assist(x, kind, 0), "value for the 'q' key");
        EXPECT_EQ(assist(x, kind, 1), "value for the 'r' key");
        EXPECT_EQ(assist(x, kind, 2), "(unchanged)"); // no key for it now
    }
    // A key longer than the help text's 256 bytes is cut short, never
    // written past.
    std::string long_key(400, 'k');
    object_attr_setsym(b, S("keys"), S(long_key.c_str()));
    EXPECT_EQ(assist(b, assist_inlet, 0), ("value for the '" + long_key).substr(0, 255));
    EXPECT_EQ(assist(b, assist_outlet, 1), "(unchanged)");
    EXPECT_EQ(assist(c, assist_inlet, 1), "(unchanged)");
}

// ---- Messages at the atom cap ---------------------------------------------

TEST_F(DictObjects, AValueAtTheAtomCapGoesOutAndOneMoreIsRefusedWithTheCountCompared) {
    // A dictionary of one key, k, whose value is `values` atoms (the first a
    // symbol when symbol_first), makes each object's message `arguments`
    // atoms long after its selector: up to 32767 it goes out whole; past
    // that, one error line names that count, and nothing is sent.
    struct Case {
        const char *box;
        int32_t values;
        bool symbol_first;
        int32_t arguments;
    };
    const Case cases[] = {
        // tembrel writes "k : VALUES": k is the selector, ":" an argument.
        {"tembrel", 32766, false, 32767},
        {"tembrel", 32767, false, 32768},
        // caskell sends a value through the host: a list, or a message
        // whose selector is its first symbol.
        {"caskell k : 0", 32767, false, 32767},
        {"caskell k : 0", 32768, false, 32768},
        {"caskell k : 0", 32768, true, 32767},
        {"caskell k : 0", 32769, true, 32768},
        // rovtane sends the key as the selector of its value.
        {"rovtane", 32767, false, 32767},
        {"rovtane", 32768, false, 32768},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.box) + ", " + std::to_string(c.values) + " values" +
                     (c.symbol_first ? ", a symbol first" : ""));
        std::vector<atom> value(static_cast<size_t>(c.values));
        for (atom &a : value)
            atom_setlong(&a, 0);
        if (c.symbol_first)
            atom_setsym(&value[0], S("head"));
        dictionary *d = dictionary_new();
        ASSERT_EQ(dictionary_appendatoms(d, S("k"), c.values, value.data()), err_none);
        symbol *name = S("at_the_cap");
        ASSERT_EQ(dictobj_register(d, &name), d);
        void *x = make(c.box);
        watch_outlet(x, 0);
        console_take();
        send(x, 0, "dictionary at_the_cap");
        const Events got = take();
        const std::vector<std::string> lines = console();
        if (c.arguments <= 32767) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(std::count(got[0].begin(), got[0].end(), ' '), c.arguments); // one space per argument
            EXPECT_EQ(lines, std::vector<std::string>{});
        } else {
            EXPECT_EQ(got, Events{});
            const std::string box = c.box;
            EXPECT_EQ(lines, std::vector<std::string>{"[error " + box.substr(0, box.find(' ')) + "] " +
                                                      std::to_string(c.arguments) +
                                                      " atoms are more than one message can carry (at most "
                                                      "32767); nothing sent"});
        }
        object_free(made.back());
        made.pop_back();
        dictobj_unregister(d);
        object_free(d);
    }
}

// ---- Attribute-attributes -------------------------------------------------

TEST_F(DictObjects, AttributeAttributes) {
    struct Case {
        const char *object;
        const char *attribute;
        const char *category;
        const char *label;
        bool basic;
        const char *style; // "" when it has none
    };
    const Case cases[] = {
        {"brenlow", "name", "Dictionary", "Name", true, ""},
        {"brenlow", "keys", "Dictionary", "Keys", true, ""},
        {"brenlow", "triggers", "Behavior", "Triggers", true, ""},
        {"caskell", "keys", "Dictionary", "Keys", true, ""},
        {"vormint", "name", "Dictionary", "Name", true, ""},
        {"hollet", "name", "Dictionary", "Name", true, ""},
        {"tembrel", "mode", "Behavior", "Mode", false, ""},
        {"tembrel", "compress", "Behavior", "Compress", false, "onoff"},
        {"quillop", "keys", "Dictionary", "Keys", true, ""},
        {"fennock", "keys", "Dictionary", "Keys", true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.object) + " " + c.attribute);
        void *x = make(c.object);
        void *attr = object_attr_get(x, S(c.attribute));
        ASSERT_NE(attr, nullptr);
        EXPECT_EQ(object_attr_getsym(attr, S("category")), S(c.category));
        EXPECT_EQ(object_attr_getsym(attr, S("label")), S(c.label));
        int32_t argc = 0;
        atom *argv = nullptr;
        const bool has_basic = object_attr_getvalueof(attr, S("basic"), &argc, &argv) == err_none;
        EXPECT_EQ(has_basic, c.basic);
        if (has_basic) {
            ASSERT_EQ(argc, 1);
            EXPECT_EQ(atom_getlong(argv), 1);
        }
        sysmem_freeptr(argv);
        argv = nullptr;
        const bool has_style = object_attr_getvalueof(attr, S("style"), &argc, &argv) == err_none;
        EXPECT_EQ(has_style, c.style[0] != '\0');
        if (has_style) {
            EXPECT_EQ(argc == 1 ? atom_getsym(argv) : nullptr, S(c.style));
        }
        sysmem_freeptr(argv);
    }
}

} // namespace
