// The host's object layer where a script cannot reach: the atom layout,
// handles of freed objects, calls with doubles and pointers, memory and
// console bookkeeping, lists and queue elements.
#include "internal.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace quarn;

namespace {

class HostCore : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool loaded = false;
        if (!loaded) {
            std::string why;
            ASSERT_TRUE(load_plugin(std::string(QUARN_TEST_PLUGIN_DIR) + "/testobj.kbx", &why)) << why;
            loaded = true;
        }
    }
    void SetUp() override { console_take(); }
    static std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const ConsoleLine &l : console_take())
            out.push_back(format_line(l));
        return out;
    }
    static void *make(const char *text) {
        std::vector<atom> args;
        parse_text(text, args);
        return box_new(gensym("testobj"), static_cast<int32_t>(args.size()), args.data(), nullptr);
    }
};

TEST(AtomLayout, SixBytesPackedAndStrided) {
    static_assert(sizeof(atom) == 6);
    static_assert(offsetof(atom, a_w) == 2);
    atom a[3];
    EXPECT_EQ(reinterpret_cast<char *>(&a[1]) - reinterpret_cast<char *>(&a[0]), 6);
    static_assert(sizeof(object_header) == 16);
    static_assert(sizeof(signal_object_header) == 32);
    static_assert(offsetof(symbol, s_name) == 0);
}

TEST(Atoms, AccessorsConvertBetweenNumbers) {
    atom a;
    atom_setfloat(&a, 2.75);
    EXPECT_EQ(atom_gettype(&a), atomtype_float);
    EXPECT_EQ(atom_getlong(&a), 2);
    EXPECT_DOUBLE_EQ(atom_getfloat(&a), 2.75);
    EXPECT_EQ(atom_getsym(&a), gensym("")); // never null
    EXPECT_EQ(atom_getobj(&a), nullptr);
    atom_setlong(&a, -7);
    EXPECT_DOUBLE_EQ(atom_getfloat(&a), -7.0);
    atom_setfloat(&a, 1e20);
    EXPECT_EQ(atom_getlong(&a), INT32_MAX); // saturates rather than overflowing
    atom_setsym(&a, gensym("hello"));
    EXPECT_EQ(atom_getsym(&a), gensym("hello"));
    EXPECT_EQ(atom_getlong(&a), 0);
}

TEST(Symbols, InternedAndUnique) {
    EXPECT_EQ(gensym("abc"), gensym("abc"));
    EXPECT_STREQ(gensym("abc")->s_name, "abc");
    symbol *u = symbol_unique();
    EXPECT_NE(u, symbol_unique());
    EXPECT_NE(gensym(u->s_name), u); // also never equal to a later gensym of its text
    EXPECT_EQ(common_symbols_gettable()->s_dictionary, gensym("dictionary"));
}

// SipHash as published: key 00 01 .. 0f, message 00 01 .. (n - 1). The
// values of 2-4 are the published test values; 1-3 runs the same steps with
// other round counts.
TEST(TextHash, SipHashGivesThePublishedValues) {
    using namespace text_hashing;
    Key key{0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
    std::string message;
    for (int i = 0; i < 64; ++i)
        message += static_cast<char>(i);
    using SipHash24 = SipHasher<2, 4>;
    auto h24 = [&](size_t n) { return hash_text<SipHash24>(key, message.data(), n); };
    EXPECT_EQ(h24(0), 0x726fdb47dd0e0e31ull);
    EXPECT_EQ(h24(1), 0x74f839c593dc67fdull);
    EXPECT_EQ(h24(8), 0x93f5f5799a932462ull);
    EXPECT_EQ(h24(15), 0xa129ca6149be45e5ull);
    using SipHash13 = SipHasher<1, 3>;
    EXPECT_EQ(hash_text<SipHash13>(key, message.data(), 0), 0xabac0158050fc4dcull);
}

TEST(TextHash, SymbolsAreHashedUnderTheProcessKey) {
    using namespace text_hashing;
    const Key &key = process_key();
    EXPECT_FALSE(key.k0 == 0 && key.k1 == 0);
    // Every length's last bytes, taken without a loop, agree with the text.
    const std::string text = "the quick brown fox jumps over the lazy dog";
    for (size_t n = 0; n <= text.size(); ++n) {
        std::string copy = text.substr(0, n); // a block of its own, for the memory checker
        uint64_t h = symbol_hash(copy.data(), n);
        EXPECT_EQ(h, hash_text(key, text.data(), n)) << n;
        EXPECT_NE(h, hash_text(Key{0, 0}, text.data(), n)) << n;
        EXPECT_NE(h, hash_text(Key{key.k0, key.k1 ^ 1}, text.data(), n)) << n;
    }
}

// Texts that share a hash: the table tells them apart by length and bytes,
// and never compares a text past the end of a shorter symbol's. The shared
// hash is given by hand, as nobody without the key could find such texts.
TEST(Symbols, TextsThatShareAHashStayApart) {
    // A long symbol has a block of its own, so that reading past its text is
    // seen where the memory checker runs.
    const std::string first(20000, 'a');
    const uint64_t shared = symbol_hash(first.data(), first.size());
    symbol *a = intern_hashed(first.data(), first.size(), shared);
    ASSERT_EQ(a, intern_text(first.data(), first.size()));
    std::vector<std::pair<std::string, symbol *>> made;
    for (size_t n : {size_t{20008}, size_t{20064}, size_t{24}, size_t{20000}, size_t{1}}) {
        for (char fill : {'\x01', '\x02'}) { // texts no other test makes
            std::string other(n, fill);
            symbol *b = intern_hashed(other.data(), other.size(), shared);
            ASSERT_NE(b, nullptr);
            EXPECT_NE(b, a);
            EXPECT_EQ(std::string(b->s_name), other);
            made.emplace_back(other, b);
        }
    }
    for (const auto &[text, sym] : made)
        EXPECT_EQ(intern_hashed(text.data(), text.size(), shared), sym) << text.size();
    EXPECT_EQ(intern_hashed(first.data(), first.size(), shared), a);
}

TEST_F(HostCore, HandleOfFreedObjectResolvesToNone) {
    void *x = make("");
    ASSERT_NE(x, nullptr);
    atom a;
    atom_setobj(&a, x);
    EXPECT_EQ(atom_getobj(&a), x);
    object_free(x);
    EXPECT_EQ(atom_getobj(&a), nullptr);
    // A new object may take the slot, never the handle.
    void *y = make("");
    EXPECT_EQ(atom_getobj(&a), nullptr);
    object_free(y);
    atom_setobj(&a, &a); // no object at all
    EXPECT_EQ(atom_getobj(&a), nullptr);
}

TEST_F(HostCore, ObjectMethodPassesDoublesAndPointersInTheirOwnTypes) {
    void *x = make("");
    lines();
    object_method(x, gensym("mix"), 2.5, gensym("pointer"), 42);
    object_method(x, gensym("mix"), -0.125, gensym("again"), -3);
    EXPECT_EQ(lines(), (std::vector<std::string>{"[post testobj] mix 2.5 pointer 42",
                                                 "[post testobj] mix -0.125 again -3"}));
    object_free(x);
}

namespace pointcall {
struct Record {
    object_header header;
};
point got{};
double got_after = 0;
int32_t got_mods = 0;
void at(void *, void *, point p, int32_t mods, double after) {
    got = p;
    got_mods = mods;
    got_after = after;
}
} // namespace pointcall

TEST_F(HostCore, ObjectMethodPassesAPointByValue) {
    using A = Arg;
    ClassInfo *c = host_class_new("pointcall", sizeof(pointcall::Record), nullptr, "nobox");
    host_class_addmethod(c, "at", QUARN_METHOD(pointcall::at), {A::Void, {A::Pointer, A::Point, A::Int32, A::Double}});
    void *x = allocate_object(c);
    ASSERT_NE(x, nullptr);
    object_method(x, gensym("at"), nullptr, point{12.5, -3.25}, 2, 0.5);
    EXPECT_EQ(pointcall::got.x, 12.5);
    EXPECT_EQ(pointcall::got.y, -3.25);
    EXPECT_EQ(pointcall::got_mods, 2);
    EXPECT_EQ(pointcall::got_after, 0.5);
    object_free(x);
}

TEST_F(HostCore, TypedCallsConvertAtoms) {
    void *x = make("");
    lines();
    atom args[3];
    atom_setlong(&args[0], 3); // an integer where a double is bound
    atom_setsym(&args[1], gensym("s"));
    atom_setfloat(&args[2], 9.9); // a float where an integer is bound
    EXPECT_EQ(object_method_typed(x, gensym("mix"), 3, args, nullptr), err_none);
    EXPECT_EQ(lines(), (std::vector<std::string>{"[post testobj] mix 3 s 9"}));
    // Private methods are the host's own: never reached with atoms.
    EXPECT_EQ(object_method_typed(x, gensym("hidden"), 0, nullptr, nullptr), err_not_found);
    object_free(x);
}

TEST_F(HostCore, ConstructorWithoutObjectLeavesNothingBehind) {
    int64_t before = allocation_count();
    bool unknown = true;
    void *x = box_new(gensym("testfail"), 0, nullptr, &unknown);
    EXPECT_EQ(x, nullptr);
    EXPECT_FALSE(unknown);
    EXPECT_GT(allocation_count(), before); // it did allocate; the leak check proves the release
    EXPECT_EQ(lines(), (std::vector<std::string>{"[error] testfail: refusing to be made"}));
    box_new(gensym("no_such_class"), 0, nullptr, &unknown);
    EXPECT_TRUE(unknown);
}

TEST_F(HostCore, FreedObjectIsDetachedAndUnregistered) {
    void *a = make("");
    void *b = make("");
    atom n;
    atom_setsym(&n, gensym("watched"));
    deliver(a, 0, gensym("register"), 1, &n);
    deliver(b, 0, gensym("watch"), 1, &n);
    lines();
    object_attr_setlong(a, gensym("flag"), 1);
    object_free(a);
    EXPECT_EQ(lines(), (std::vector<std::string>{"[post testobj] notified by watched: attr_modified flag",
                                                 "[post testobj] notified by watched: free "}));
    EXPECT_EQ(object_findregistered(gensym("testobj"), gensym("watched")), nullptr);
    EXPECT_TRUE(object_info(b)->peek_links().servers.empty());
    object_free(b);
}

TEST_F(HostCore, ObjectWithoutLinksAnswersAndGetsThemWhenNamedOrWatched) {
    dictionary *d = dictionary_new(); // a host object that needs no links
    ObjectInfo *info = object_info(d);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->has_links());
    // Questions, and undoing what was never done, make none.
    void *b = make("");
    EXPECT_EQ(outlet_count(d), 0);
    EXPECT_EQ(inlet_count(d), 1);
    EXPECT_EQ(proxy_getinlet(d), 0);
    EXPECT_EQ(object_findregisteredbyptr(nullptr, nullptr, d), err_not_found);
    EXPECT_EQ(object_unregister(d), err_not_found);
    EXPECT_EQ(object_notify(d, gensym("modified"), nullptr), err_none);
    EXPECT_EQ(object_detach_byptr(b, d), err_none);
    EXPECT_FALSE(info->has_links());
    // Named and watched, it has them, and its freeing undoes both.
    EXPECT_EQ(object_register(gensym("testspace"), gensym("linkless"), d), d);
    EXPECT_TRUE(info->has_links());
    EXPECT_EQ(object_attach_byptr(b, d), err_none);
    lines();
    object_free(d);
    EXPECT_EQ(lines(), (std::vector<std::string>{"[post testobj] notified by linkless: free "}));
    EXPECT_EQ(object_findregistered(gensym("testspace"), gensym("linkless")), nullptr);
    EXPECT_TRUE(object_info(b)->peek_links().servers.empty());
    object_free(b);
}

TEST_F(HostCore, CordCycleStopsWithOneConsoleLine) {
    void *a = make("1");
    void *b = make("1");
    ASSERT_EQ(connect(a, 0, b, 0), err_none);
    ASSERT_EQ(connect(b, 0, a, 0), err_none);
    console_set_sink([](const ConsoleLine &) {});
    atom v;
    atom_setlong(&v, 1);
    int errors = 0;
    console_set_sink([&](const ConsoleLine &l) { errors += l.kind == ConsoleLine::Error; });
    deliver(a, 0, gensym("int"), 1, &v);
    console_set_sink(nullptr);
    EXPECT_EQ(errors, 1);
    object_free(a);
    object_free(b);
}

TEST_F(HostCore, NothingIsCalledAfterFree) {
    void *a = make("1");
    void *b = make("1");
    connect(a, 0, b, 0);
    object_free(b);
    lines();
    atom v;
    atom_setlong(&v, 5);
    deliver(a, 0, gensym("int"), 1, &v); // the cord went with b
    EXPECT_EQ(lines(), (std::vector<std::string>{"[post testobj] int 5 at inlet 0"}));
    object_free(a);
}

TEST(Memory, HandlesResizeAndKeepTheirSize) {
    mem_handle h = sysmem_newhandleclear(4);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(sysmem_handlesize(h), 4u);
    EXPECT_EQ((*h)[3], 0);
    ASSERT_EQ(sysmem_resizehandle(h, 100), err_none);
    std::memset(*h, 'x', 100);
    EXPECT_EQ(sysmem_handlesize(h), 100u);
    sysmem_freehandle(h);
    char buf[8];
    EXPECT_EQ(snprintf_zero(buf, sizeof buf, "%s", "0123456789"), 7);
    EXPECT_STREQ(buf, "0123456");
    EXPECT_STREQ(strncpy_zero(buf, "abcdefghij", sizeof buf), "abcdefg");
}

TEST(LinkList, FlagsDecideWhatFreeingDoes) {
    // 1 and 2 both keep the members: freeing the list, clearing it or
    // deleting a member leaves them alive.
    EXPECT_EQ(linklist_flags_keep, 1);
    EXPECT_EQ(linklist_flags_reference, 2);
    for (int32_t flags : {linklist_flags_keep, linklist_flags_reference}) {
        void *kept = string_new("kept");
        void *list = linklist_new();
        linklist_flags(list, flags);
        linklist_append(list, kept);
        EXPECT_EQ(linklist_getsize(list), 1);
        EXPECT_EQ(linklist_getindex(list, 0), kept);
        EXPECT_EQ(linklist_deleteindex(list, 0), err_none);
        EXPECT_NE(object_info(kept), nullptr) << "flags " << flags;
        linklist_append(list, kept);
        linklist_clear(list);
        EXPECT_NE(object_info(kept), nullptr) << "flags " << flags;
        linklist_append(list, kept);
        object_free(list);
        EXPECT_NE(object_info(kept), nullptr) << "flags " << flags;
        object_free(kept);
    }

    // Memory blocks go with sysmem_freeptr (the sanitizer run sees a leak
    // or a wrong release otherwise).
    void *memory = linklist_new();
    linklist_flags(memory, linklist_flags_memory);
    linklist_append(memory, sysmem_newptr(16));
    linklist_append(memory, sysmem_newptr(16));
    EXPECT_EQ(linklist_deleteindex(memory, 0), err_none);
    object_free(memory);

    // 0 (a new list's flags): members are objects, freed with the list.
    void *owned = string_new("owned");
    void *list = linklist_new();
    linklist_append(list, owned);
    linklist_append(list, string_new("second"));
    void *found = nullptr;
    auto is_second = [](void *m, void *) -> int32_t { return std::strcmp(string_getptr(m), "second") == 0; };
    EXPECT_EQ(linklist_findfirst(list, &found, is_second, nullptr), 1);
    EXPECT_EQ(linklist_chuckindex(list, 1), err_none); // removed, not freed
    EXPECT_NE(object_info(found), nullptr);
    object_free(found);
    object_free(list);
    EXPECT_EQ(object_info(owned), nullptr); // freed with the list
}

TEST(Text, ReadsAndWritesMessageText) {
    std::vector<atom> atoms;
    ASSERT_TRUE(parse_text("1 -2 3.5 1e3 abc \"two words\" \"7\" \\\"q \"\" +4 1.", atoms));
    ASSERT_EQ(atoms.size(), 11u);
    EXPECT_EQ(atoms[0].a_type, atomtype_long);
    EXPECT_EQ(atoms[1].a_w.w_long, -2);
    EXPECT_EQ(atoms[2].a_type, atomtype_float);
    EXPECT_EQ(atoms[3].a_type, atomtype_float);
    EXPECT_EQ(atom_getsym(&atoms[5]), gensym("two words"));
    EXPECT_EQ(atom_getsym(&atoms[6]), gensym("7")); // quoted: a symbol
    EXPECT_EQ(atom_getsym(&atoms[7]), gensym("\"q"));
    EXPECT_EQ(atom_getsym(&atoms[8]), gensym(""));
    EXPECT_EQ(atoms[9].a_w.w_long, 4);
    EXPECT_EQ(atoms[10].a_type, atomtype_float);
    EXPECT_EQ(atoms_to_text(static_cast<int32_t>(atoms.size()), atoms.data(), 0),
              "1 -2 3.5 1000. abc \"two words\" \"7\" \"\\\"q\" \"\" 4 1.");
    EXPECT_FALSE(parse_text("\"open", atoms));
}

TEST(Text, FloatsAreShortestAndReadBackExactly) {
    const float cases[] = {0.1f, 1.0f / 3.0f, 1e-30f, 3.4028235e38f, -0.0f, 16777217.0f, 123456.789f,
                           __builtin_inff(), -__builtin_inff(), __builtin_nanf("")};
    for (float f : cases) {
        atom a;
        a.a_type = atomtype_float;
        a.a_w.w_float = f;
        std::string t = atoms_to_text(1, &a, 0);
        std::vector<atom> back;
        ASSERT_TRUE(parse_text(t.c_str(), back));
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].a_type, atomtype_float) << t;
        EXPECT_EQ(std::memcmp(&back[0].a_w.w_float, &f, sizeof f), 0) << t;
    }
    int32_t argc = 0;
    atom *argv = nullptr;
    ASSERT_EQ(atom_setparse(&argc, &argv, "a 1 2.5"), err_none);
    size_t len = 0;
    char *text = nullptr;
    ASSERT_EQ(atom_gettext(argc, argv, &len, &text, 0), err_none);
    EXPECT_STREQ(text, "a 1 2.5");
    EXPECT_EQ(len, 7u);
    sysmem_freeptr(text);
    sysmem_freeptr(argv);
}

TEST_F(HostCore, QueueElementsRunBetweenEventsOnce) {
    void *x = make("");
    lines();
    deliver(x, 0, gensym("defer"), 0, nullptr);
    EXPECT_EQ(lines(), (std::vector<std::string>{"[post testobj] defer set"}));
    run_queue();
    EXPECT_EQ(lines(), (std::vector<std::string>{"[post testobj] deferred"}));
    deliver(x, 0, gensym("defer"), 0, nullptr);
    object_free(x); // a set element of a freed object never runs
    run_queue();
    EXPECT_EQ(lines(), (std::vector<std::string>{"[post testobj] defer set"}));
}

} // namespace
