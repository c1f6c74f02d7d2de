// Dictionaries and atom arrays: entries, ownership of nested values, deep
// copies, equality, nesting limits, and refusal of bad arguments.
#include "internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include "atom_literals.h"

namespace {

using namespace test_atoms;

// The tests compare symbols by pointer (for example s against S("word")), so they rely on gensym
// giving back the same symbol each time it gets the same text.
symbol *S(const char *t) { return gensym(t); }


// Reads the handle from the object header that each object starts with. Tests take it before a
// free so they can later ask whether the object is gone without touching the freed pointer.
uint32_t handle(const void *x) { return static_cast<const object_header *>(x)->o_handle; }
// handle_resolve gives null once the handle no longer leads to a live object, so this is how the
// tests tell whether an object_free or a replacement really freed something.
bool alive(uint32_t h) { return quarn::handle_resolve(h) != nullptr; }

// Gets the keys in insertion order as an array the caller frees, then turns them into strings so a
// whole ordering can be checked with one EXPECT_EQ. If the call fails, n stays 0 and the result is
// empty.
std::vector<std::string> keys_of(const dictionary *d) {
    int32_t n = 0;
    symbol **keys = nullptr;
    EXPECT_EQ(dictionary_getkeys_ordered(d, &n, &keys), err_none);
    std::vector<std::string> out;
    for (int32_t i = 0; i < n; ++i)
        out.push_back(keys[i]->s_name);
    sysmem_freeptr(keys);
    return out;
}

// getatoms hands back the dictionary's own atoms in place, so nothing is freed here. Any error
// gives an empty vector, so an empty result cannot tell a missing key from an entry with zero
// atoms. Object atoms in the result still refer to objects the dictionary owns.
std::vector<atom> atoms_of(const dictionary *d, const char *key) {
    int32_t n = 0;
    atom *argv = nullptr;
    if (dictionary_getatoms(d, S(key), &n, &argv) != err_none)
        return {};
    return std::vector<atom>(argv, argv + n);
}

// Compares the type tag and then the first four bytes of the value word as raw bytes, with no
// numeric conversion, so a long and a float of the same value never match.
bool same_atom(const atom &a, const atom &b) {
    return a.a_type == b.a_type && std::memcmp(&a.a_w, &b.a_w, 4) == 0;
}

// A chain of n dictionaries, each nested under "k" in the one before; the
// innermost is returned through *innermost.
dictionary *chain(int n, dictionary **innermost) {
    // The root counts as the first of the n dictionaries, so the loop below makes only n - 1 more.
    // chain(3), for example, makes root, root.k and root.k.k, and the last of these is the
    // innermost.
    dictionary *root = dictionary_new();
    dictionary *d = root;
    for (int i = 1; i < n; ++i) {
        dictionary *c = dictionary_new();
        // Each new child is owned by nothing when it is appended, so the dictionary takes it over
        // instead of copying it (the ownership tests check this). That is why moving d to c keeps
        // building inside the stored chain. Streaming i names the level that failed.
        EXPECT_EQ(dictionary_appenddictionary(d, S("k"), c), err_none) << i;
        d = c;
    }
    // The out-pointer is optional; callers that need only the root pass nullptr.
    if (innermost)
        *innermost = d;
    return root;
}

// ---- Entries -----------------------------------------------------------------

TEST(Dictionary, ValuesOfEachKindReadBack) {
    // Appends one entry of each kind, then reads each one back through every getter that applies,
    // checking both the values and the refusals.
    dictionary *d = dictionary_new();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dictionary_appendlong(d, S("i"), -7), err_none);
    EXPECT_EQ(dictionary_appendfloat(d, S("f"), 2.5), err_none);
    EXPECT_EQ(dictionary_appendsym(d, S("s"), S("word")), err_none);
    atom list[] = {L(1), Y("two"), F(3.5)};
    EXPECT_EQ(dictionary_appendatoms(d, S("l"), 3, list), err_none);
    // Zero atoms with a null pointer is accepted and still makes an entry, which is read back at
    // 108, 122 and 135.
    EXPECT_EQ(dictionary_appendatoms(d, S("empty"), 0, nullptr), err_none);
    atom one = L(9);
    // Without the force-array flag a single atom is stored as a plain atom. With it, the entry
    // becomes an atom array, as getatom shows at 120.
    EXPECT_EQ(dictionary_appendatoms_flags(d, S("forced"), 1, &one, dictionary_flags_force_array), err_none);
    dictionary *sub = dictionary_new();
    EXPECT_EQ(dictionary_appenddictionary(d, S("sub"), sub), err_none);

    EXPECT_EQ(dictionary_getentrycount(d), 7);
    // Keys come back in the order they were appended.
    EXPECT_EQ(keys_of(d), (std::vector<std::string>{"i", "f", "s", "l", "empty", "forced", "sub"}));

    int32_t i = 0;
    double f = 0;
    symbol *s = nullptr;
    EXPECT_EQ(dictionary_getlong(d, S("i"), &i), err_none);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(dictionary_getfloat(d, S("f"), &f), err_none);
    EXPECT_EQ(f, 2.5);
    // A float entry read as a long converts: 2.5 comes back as 2. The reverse case, a number read
    // as a symbol at 95, is refused.
    EXPECT_EQ(dictionary_getlong(d, S("f"), &i), err_none); // numbers convert
    EXPECT_EQ(i, 2);
    EXPECT_EQ(dictionary_getsym(d, S("s"), &s), err_none);
    EXPECT_EQ(s, S("word"));
    EXPECT_NE(dictionary_getsym(d, S("i"), &s), err_none);
    // A missing key gives err_not_found in particular, which is a different code from the type
    // mismatch above.
    EXPECT_EQ(dictionary_getlong(d, S("missing"), &i), err_not_found);

    // In place: one atom is the stored atom; an atom array gives its atoms;
    // a nested dictionary its one object atom.
    int32_t n = 0;
    atom *argv = nullptr;
    // A single-atom entry yields n == 1 and a pointer to the stored atom itself.
    EXPECT_EQ(dictionary_getatoms(d, S("i"), &n, &argv), err_none);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(atom_getlong(argv), -7);
    auto l = atoms_of(d, "l");
    ASSERT_EQ(l.size(), 3u);
    EXPECT_TRUE(same_atom(l[1], Y("two")));
    EXPECT_TRUE(atoms_of(d, "empty").empty());
    EXPECT_EQ(atoms_of(d, "forced").size(), 1u);
    auto subatoms = atoms_of(d, "sub");
    ASSERT_EQ(subatoms.size(), 1u);
    // A nested dictionary is returned as one object atom that points at the very dictionary that
    // was appended, not at a copy.
    EXPECT_EQ(atom_getobj(&subatoms[0]), sub);
    EXPECT_TRUE(atomisdictionary(&subatoms[0]));

    // getatom: several atoms (or a forced array) come as the atom array.
    atom a;
    // Unlike getatoms, getatom returns one object atom for the atom array that holds several
    // atoms. A forced array and the empty entry behave the same way.
    EXPECT_EQ(dictionary_getatom(d, S("l"), &a), err_none);
    EXPECT_TRUE(atomisatomarray(&a));
    EXPECT_EQ(atomarray_getsize(static_cast<atomarray *>(atom_getobj(&a))), 3);
    EXPECT_EQ(dictionary_getatom(d, S("forced"), &a), err_none);
    EXPECT_TRUE(atomisatomarray(&a));
    EXPECT_EQ(dictionary_getatom(d, S("empty"), &a), err_none);
    EXPECT_TRUE(atomisatomarray(&a));
    dictionary *got = nullptr;
    EXPECT_EQ(dictionary_getdictionary(d, S("sub"), &got), err_none);
    EXPECT_EQ(got, sub);
    // getdictionary refuses an entry whose value is an atom array.
    EXPECT_NE(dictionary_getdictionary(d, S("l"), &got), err_none);

    // copyatoms: a copy the caller frees.
    EXPECT_EQ(dictionary_copyatoms(d, S("l"), &n, &argv), err_none);
    // The copy has all three atoms and is separate storage, which is why it must be freed with
    // sysmem_freeptr.
    ASSERT_EQ(n, 3);
    EXPECT_NE(argv, l.data());
    EXPECT_TRUE(same_atom(argv[2], F(3.5)));
    sysmem_freeptr(argv);
    EXPECT_EQ(dictionary_copyatoms(d, S("empty"), &n, &argv), err_none);
    EXPECT_EQ(n, 0);
    // Copying an empty entry gives a count of 0 and a null pointer, so there is nothing to free.
    EXPECT_EQ(argv, nullptr);

    // Freeing d also frees sub and the atom arrays it owns.
    EXPECT_EQ(object_free(d), err_none);
}

TEST(Dictionary, ReplacingKeepsPositionDeletingAndClearingFree) {
    dictionary *d = dictionary_new();
    dictionary_appendlong(d, S("a"), 1);
    dictionary *sub = dictionary_new();
    dictionary_appenddictionary(d, S("b"), sub);
    atom list[] = {L(1), L(2)};
    dictionary_appendatoms(d, S("c"), 2, list);
    atom arr;
    dictionary_getatom(d, S("c"), &arr);
    // Both handles are taken while the objects are still live. The atom array is reached through
    // the object word of the atom that getatom returned.
    uint32_t sub_h = handle(sub), arr_h = arr.a_w.w_obj;

    // Replacing b frees the nested dictionary; b keeps its place.
    EXPECT_EQ(dictionary_appendsym(d, S("b"), S("x")), err_none);
    // Replacing b with a symbol frees the dictionary b held, yet b stays between a and c.
    EXPECT_FALSE(alive(sub_h));
    EXPECT_EQ(keys_of(d), (std::vector<std::string>{"a", "b", "c"}));

    // Deleting c frees its atom array.
    EXPECT_EQ(dictionary_deleteentry(d, S("c")), err_none);
    EXPECT_FALSE(alive(arr_h));
    // A second delete of the same key finds nothing, and the call reports that.
    EXPECT_EQ(dictionary_deleteentry(d, S("c")), err_not_found);
    EXPECT_FALSE(dictionary_hasentry(d, S("c")));

    // A deleted key appended again goes to the end.
    dictionary_appendlong(d, S("a"), 5);
    // The replace just before this keeps a in its place, whereas delete followed by append moves
    // it. The keys go from a,b to b, and then to b,a.
    dictionary_deleteentry(d, S("a"));
    dictionary_appendlong(d, S("a"), 6);
    EXPECT_EQ(keys_of(d), (std::vector<std::string>{"b", "a"}));

    dictionary *sub2 = dictionary_new();
    dictionary_appenddictionary(d, S("n"), sub2);
    uint32_t sub2_h = handle(sub2);
    // clear frees the nested sub2 and leaves d empty but still usable, as keys_of shows.
    EXPECT_EQ(dictionary_clear(d), err_none);
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    EXPECT_FALSE(alive(sub2_h));
    EXPECT_TRUE(keys_of(d).empty());
    object_free(d);
}

// Random appends, replacements and deletions against a plain model: order,
// values and look-ups stay right through index growth and compaction, in
// small (unindexed) and large dictionaries alike.
TEST(Dictionary, MatchesAModelThroughRandomChanges) {
    // Each key space gets its own fixed seed, so any run repeats exactly. With 6 keys, most steps
    // hit a key that already exists; with 3000, the dictionary grows large.
    for (int key_space : {6, 40, 3000}) {
        std::mt19937 rng(1234 + key_space);
        std::vector<symbol *> keys;
        // The symbols are made once, so each step picks a key from this list by pointer.
        for (int i = 0; i < key_space; ++i)
            keys.push_back(gensym(("key" + std::to_string(i)).c_str()));
        std::vector<std::pair<symbol *, int32_t>> model;
        dictionary *d = dictionary_new();
        for (int step = 0; step < 40000; ++step) {
            // The model is a vector of pairs in insertion order, searched linearly. This mirrors
            // how the dictionary is expected to order its keys.
            symbol *k = keys[rng() % keys.size()];
            auto it = std::find_if(model.begin(), model.end(), [&](auto &p) { return p.first == k; });
            // rng() % 10 gives 0 to 9. Six of the ten values append or replace, and four delete,
            // so the dictionary both grows and shrinks over the run.
            int op = static_cast<int>(rng() % 10);
            if (op < 6) {
                int32_t v = static_cast<int32_t>(rng());
                // Appending to a key that exists replaces its value in place, so the model changes
                // the value without moving the pair. A new key goes to the end.
                ASSERT_EQ(dictionary_appendlong(d, k, v), err_none);
                if (it == model.end())
                    model.emplace_back(k, v);
                else
                    it->second = v;
            } else {
                // The expected status comes from the model: err_not_found when the key is absent,
                // otherwise err_none with the pair removed.
                ASSERT_EQ(dictionary_deleteentry(d, k), it == model.end() ? err_not_found : err_none);
                if (it != model.end())
                    model.erase(it);
            }
            // A full comparison costs a pass over every key, so it runs only at steps 0, 997,
            // 1994, and so on, plus the final step 39999.
            if (step % 997 == 0 || step == 39999) {
                ASSERT_EQ(dictionary_getentrycount(d), static_cast<int32_t>(model.size()));
                int32_t n = 0;
                symbol **order = nullptr;
                // Only the model's length is walked. The count check above already showed that n
                // equals it.
                dictionary_getkeys_ordered(d, &n, &order);
                for (size_t i = 0; i < model.size(); ++i) {
                    // Order and value are both checked at each position. The key space and the
                    // step name the failing run.
                    ASSERT_EQ(order[i], model[i].first) << key_space << " step " << step;
                    int32_t v = 0;
                    ASSERT_EQ(dictionary_getlong(d, model[i].first, &v), err_none);
                    ASSERT_EQ(v, model[i].second);
                }
                sysmem_freeptr(order);
            }
        }
        object_free(d);
    }
}

TEST(Dictionary, MillionKeysStayUsable) {
    dictionary *d = dictionary_new();
    const int n = 1000000;
    std::vector<symbol *> keys;
    keys.reserve(n);
    for (int i = 0; i < n; ++i)
        keys.push_back(gensym(("m" + std::to_string(i)).c_str()));
    // Key i holds value i, so each look-up below can also check the value it reads.
    for (int i = 0; i < n; ++i)
        dictionary_appendlong(d, keys[static_cast<size_t>(i)], i);
    // Delete nine in ten, then look every key up.
    for (int i = 0; i < n; ++i)
        if (i % 10)
            dictionary_deleteentry(d, keys[static_cast<size_t>(i)]);
    // Every i with i % 10 nonzero was deleted, so 0, 10, 20 and so on remain: 100000 keys.
    EXPECT_EQ(dictionary_getentrycount(d), n / 10);
    // Stepping by 7, which shares no factor with 10, samples both kept and deleted keys. For
    // example, 0 is kept, 7 is gone and 70 is kept.
    for (int i = 0; i < n; i += 7) {
        int32_t v = -1;
        bool kept = i % 10 == 0;
        ASSERT_EQ(dictionary_getlong(d, keys[static_cast<size_t>(i)], &v), kept ? err_none : err_not_found);
        if (kept) {
            ASSERT_EQ(v, i);
        }
    }
    object_free(d);
}

// ---- Ownership -----------------------------------------------------------------

TEST(DictionaryOwnership, UnownedValuesAreTakenOverOwnedOnesCopied) {
    // One atom array and one dictionary, both owned by nothing, are appended first to d1 and then
    // to d2. The test shows that the first container takes them over and the second gets copies.
    dictionary *d1 = dictionary_new(), *d2 = dictionary_new();
    atom parts[] = {L(1), L(2), L(3)};
    atomarray *aa = atomarray_new(3, parts);
    // O wraps the atom array in an object atom, the form appendatom takes.
    atom aa_atom = O(aa);
    dictionary *n = dictionary_new();
    dictionary_appendlong(n, S("x"), 1);

    // Nothing owns them: d1 takes them over (the same objects).
    EXPECT_EQ(dictionary_appendatom(d1, S("arr"), &aa_atom), err_none);
    EXPECT_EQ(dictionary_appenddictionary(d1, S("dict"), n), err_none);
    atom got;
    dictionary_getatom(d1, S("arr"), &got);
    // d1 holds the very atom array and dictionary it was given.
    EXPECT_EQ(atom_getobj(&got), aa);
    dictionary *gotd = nullptr;
    dictionary_getdictionary(d1, S("dict"), &gotd);
    EXPECT_EQ(gotd, n);

    // d1 owns them now: d2 stores copies.
    EXPECT_EQ(dictionary_appendatom(d2, S("arr"), &aa_atom), err_none);
    EXPECT_EQ(dictionary_appenddictionary(d2, S("dict"), n), err_none);
    dictionary_getatom(d2, S("arr"), &got);
    // Because d1 now owns aa, d2 got a new array with the same three atoms. The dictionary
    // equality checks then show that the copies are deep and complete.
    EXPECT_NE(atom_getobj(&got), aa);
    EXPECT_EQ(atomarray_getsize(static_cast<atomarray *>(atom_getobj(&got))), 3);
    dictionary_getdictionary(d2, S("dict"), &gotd);
    EXPECT_NE(gotd, n);
    EXPECT_TRUE(dictionary_equal(gotd, n));
    EXPECT_TRUE(dictionary_equal(d1, d2));

    // Freeing d1 frees its values and leaves d2's alone.
    uint32_t aa_h = handle(aa), n_h = handle(n);
    // Freeing d1 frees aa and n, which it took over. d2's copies must still read correctly after
    // that.
    object_free(d1);
    EXPECT_FALSE(alive(aa_h));
    EXPECT_FALSE(alive(n_h));
    EXPECT_EQ(atoms_of(d2, "arr").size(), 3u);
    EXPECT_TRUE(dictionary_hasentry(gotd, S("x")));
    object_free(d2);
}

TEST(DictionaryOwnership, CopyFlagLeavesTheCallerItsObjects) {
    dictionary *d = dictionary_new();
    dictionary *n = dictionary_new();
    dictionary_appendlong(n, S("x"), 1);
    atom list[] = {L(5), O(n), Y("z")};
    // With the copy flag, even the unowned dictionary n among the atoms is copied instead of taken
    // over.
    EXPECT_EQ(dictionary_appendatoms_flags(d, S("k"), 3, list, dictionary_flags_copy), err_none);
    auto stored = atoms_of(d, "k");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_NE(atom_getobj(&stored[1]), n);
    EXPECT_TRUE(dictionary_equal(static_cast<dictionary *>(atom_getobj(&stored[1])), n));
    // Freeing d frees only its copy, so n stays with the caller, who frees it at 304.
    object_free(d);
    // n is still the caller's.
    EXPECT_TRUE(dictionary_hasentry(n, S("x")));
    object_free(n);
}

TEST(DictionaryOwnership, AppendatomsTakesOverObjectsAmongTheAtoms) {
    dictionary *d = dictionary_new();
    dictionary *n = dictionary_new();
    atom list[] = {L(1), O(n), L(3)};
    // appendatoms without the copy flag takes over an unowned dictionary found among the atoms,
    // and the atom points at n itself.
    EXPECT_EQ(dictionary_appendatoms(d, S("k"), 3, list), err_none);
    auto stored = atoms_of(d, "k");
    EXPECT_EQ(atom_getobj(&stored[1]), n); // nothing owned it
    uint32_t n_h = handle(n);
    // A foreign object_free of a value a container holds changes nothing.
    object_free(n);
    // An object_free of n while d holds it leaves n alive, and the same goes for the atom array at
    // 320. Only freeing the holder at 322 frees them.
    EXPECT_TRUE(alive(n_h));
    atom arr;
    dictionary_getatom(d, S("k"), &arr);
    object_free(atom_getobj(&arr));
    EXPECT_TRUE(alive(arr.a_w.w_obj));
    object_free(d);
    EXPECT_FALSE(alive(n_h));
    EXPECT_FALSE(alive(arr.a_w.w_obj));
}

TEST(DictionaryOwnership, OtherObjectsAreHeldByReference) {
    dictionary *d = dictionary_new();
    void *other = string_new("text"); // any object of another class
    ASSERT_NE(other, nullptr);
    atom a = O(other);
    // Objects of other classes are neither copied nor taken over, whether they are appended alone
    // or among atoms.
    EXPECT_EQ(dictionary_appendatom(d, S("o"), &a), err_none);
    atom list[] = {O(other), L(1)};
    EXPECT_EQ(dictionary_appendatoms(d, S("l"), 2, list), err_none);
    dictionary_deleteentry(d, S("o"));
    object_free(d);
    // Neither the delete nor the free of d freed the string, so the caller still has to free it.
    EXPECT_TRUE(alive(handle(other)));
    object_free(other);
}

TEST(DictionaryOwnership, ReplacingAValueByItselfKeepsItIntact) {
    dictionary *d = dictionary_new();
    dictionary *n = dictionary_new();
    dictionary_appendlong(n, S("x"), 1);
    dictionary_appenddictionary(d, S("n"), n);
    atom a;
    // a now points at n, which d already owns.
    dictionary_getatom(d, S("n"), &a);
    // Because d owns n, the new value is a copy made from n, and n itself goes away as the value
    // being replaced. Reading x from the result shows the copy was complete.
    EXPECT_EQ(dictionary_appendatom(d, S("n"), &a), err_none); // a copy replaces the old value
    dictionary *now = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, S("n"), &now), err_none);
    EXPECT_TRUE(dictionary_hasentry(now, S("x")));
    object_free(d);
}

TEST(DictionaryOwnership, ContainersNeverHoldThemselves) {
    dictionary *d = dictionary_new();
    dictionary *child = dictionary_new();
    dictionary_appenddictionary(d, S("c"), child);
    dictionary *grandchild = dictionary_new();
    dictionary_appenddictionary(child, S("g"), grandchild);

    // The checks below refuse cycles: d under itself, and then d or child under a dictionary
    // nested inside them.
    EXPECT_NE(dictionary_appenddictionary(d, S("self"), d), err_none);
    EXPECT_NE(dictionary_appenddictionary(grandchild, S("up"), d), err_none);
    EXPECT_NE(dictionary_appenddictionary(grandchild, S("up"), child), err_none);
    atom up[] = {L(1), O(d)};
    // A cycle hidden among atoms is refused too, whether or not the copy flag is set.
    EXPECT_NE(dictionary_appendatoms(grandchild, S("up"), 2, up), err_none);
    EXPECT_NE(dictionary_appendatoms_flags(grandchild, S("up"), 2, up, dictionary_flags_copy), err_none);
    // Refused appends leave no entry behind.
    EXPECT_FALSE(dictionary_hasentry(grandchild, S("up")));
    EXPECT_FALSE(dictionary_hasentry(d, S("self")));
    // Freeing d frees child and grandchild through ownership.
    object_free(d);
}

TEST(DictionaryOwnership, NestingDeeperThanTheLimitIsRefused) {
    const int max = quarn::max_dictionary_depth;
    dictionary *inner = nullptr;
    // chain(max) puts inner at the deepest level allowed, where a plain value like the long below
    // is still accepted.
    dictionary *root = chain(max, &inner); // depth max: allowed
    EXPECT_EQ(dictionary_appendlong(inner, S("leaf"), 1), err_none);
    dictionary *refused = dictionary_new();
    // A dictionary here would add one more level, so it is refused and left with the caller.
    EXPECT_NE(dictionary_appenddictionary(inner, S("deeper"), refused), err_none);
    object_free(refused); // a refused value stays the caller's
    atom two[] = {L(1), L(2)}; // an atom array is a level too
    // Two atoms would be stored as an atom array, which counts as a further level. A forced
    // one-atom array is refused in the same way.
    EXPECT_NE(dictionary_appendatoms(inner, S("deeper"), 2, two), err_none);
    EXPECT_NE(dictionary_appendatoms_flags(inner, S("deeper"), 1, two, dictionary_flags_force_array), err_none);

    // A tall value is measured whole: height 200 fits under depth 56, not 57.
    dictionary *tall = chain(200, nullptr);
    dictionary *at56 = nullptr, *at57 = nullptr;
    // at56 and at57 are the innermost dictionaries of chains 56 and 57 deep.
    dictionary *r56 = chain(56, &at56), *r57 = chain(57, &at57);
    // The refused attempt comes first because it leaves tall unowned, so the next append can take
    // tall over. Done the other way round, tall would already be owned and the second append would
    // copy it.
    EXPECT_NE(dictionary_appenddictionary(at57, S("t"), tall), err_none);
    EXPECT_EQ(dictionary_appenddictionary(at56, S("t"), tall), err_none);
    // clone_to_existing: the same measure.
    dictionary *tall2 = chain(201, nullptr);
    // clone_to_existing measures the source's height against the target's depth in the same way,
    // so tall2 is refused and stays the caller's.
    EXPECT_NE(dictionary_clone_to_existing(tall2, at57), err_none);
    object_free(tall2);

    object_free(r57);
    // r56 now owns tall, so freeing it frees tall too.
    object_free(r56); // with tall, which it took over
    object_free(root);
}

TEST(DictionaryOwnership, DeepChainsFreeWithoutTrouble) {
    // Clones, compares and frees a chain at the full allowed depth.
    dictionary *root = chain(quarn::max_dictionary_depth, nullptr);
    dictionary *copy = dictionary_clone(root);
    EXPECT_TRUE(dictionary_equal(root, copy));
    object_free(copy);
    object_free(root);
}

// ---- Copies and equality -----------------------------------------------------------

dictionary *sample() {
    // Gives a, then n holding a symbol and a three-atom list, then mixed: atoms with the
    // dictionary m among them, which d takes over.
    dictionary *d = dictionary_new();
    dictionary_appendlong(d, S("a"), 1);
    dictionary *n = dictionary_new();
    dictionary_appendsym(n, S("x"), S("y"));
    atom list[] = {L(1), F(2.5), Y("three")};
    dictionary_appendatoms(n, S("l"), 3, list);
    dictionary_appenddictionary(d, S("n"), n);
    dictionary *m = dictionary_new();
    atom mixed[] = {L(7), O(m), Y("q")};
    dictionary_appendatoms(d, S("mixed"), 3, mixed);
    return d;
}

TEST(DictionaryCopies, CloneIsDeepAndIndependent) {
    dictionary *d = sample();
    dictionary *c = dictionary_clone(d);
    EXPECT_TRUE(dictionary_equal(d, c));
    dictionary *dn = nullptr, *cn = nullptr;
    dictionary_getdictionary(d, S("n"), &dn);
    dictionary_getdictionary(c, S("n"), &cn);
    EXPECT_NE(dn, cn);
    // The clone's nested n is its own, so changing it makes the two differ. This shows that
    // equality looks into nested values.
    dictionary_appendlong(cn, S("new"), 1);
    EXPECT_FALSE(dictionary_equal(d, c));
    object_free(d);
    // The clone's nested dictionary outlives the original.
    EXPECT_TRUE(dictionary_hasentry(cn, S("x")));
    object_free(c);
}

// Large dictionaries are copied table and all when they have no holes, entry
// by entry otherwise: both copies must be deep, equal, and fully usable.
TEST(DictionaryCopies, CloneOfALargeDictionaryWithAndWithoutHoles) {
    for (bool holes : {false, true}) {
        // Labels each failure with the variant being run.
        SCOPED_TRACE(holes ? "with holes" : "without holes");
        dictionary *d = dictionary_new();
        const int n = 300;
        for (int i = 0; i < n; ++i) {
            std::string key = "k" + std::to_string(i);
            // Every seventh key holds a nested dictionary; other multiples of five hold a two-atom
            // array; the rest hold longs. For example, k14 and k35 hold dictionaries and k10 holds
            // an array.
            if (i % 7 == 0) {
                dictionary *inner = dictionary_new();
                dictionary_appendlong(inner, S("i"), i);
                dictionary_appenddictionary(d, S(key.c_str()), inner);
            } else if (i % 5 == 0) {
                atom list[] = {L(i), Y("x")};
                dictionary_appendatoms(d, S(key.c_str()), 2, list);
            } else {
                dictionary_appendlong(d, S(key.c_str()), i);
            }
        }
        // Deletes k1, k4, k7 and so on. k14 survives (14 % 3 == 2), which the look-ups at 472
        // need.
        if (holes)
            for (int i = 1; i < n; i += 3)
                dictionary_deleteentry(d, S(("k" + std::to_string(i)).c_str()));
        dictionary *c = dictionary_clone(d);
        dictionary *existing = dictionary_new();
        dictionary_appendlong(existing, S("old"), 1);
        // existing's old key must be gone, since the equality check at 468 would fail otherwise.
        ASSERT_EQ(dictionary_clone_to_existing(d, existing), err_none);
        for (dictionary *copy : {c, existing}) {
            EXPECT_TRUE(dictionary_equal(d, copy));
            EXPECT_EQ(keys_of(copy), keys_of(d));
            // Nested values are the copy's own.
            dictionary *dn = nullptr, *cn = nullptr;
            // Uses k14 to show that the copy's nested dictionary is a separate object.
            ASSERT_EQ(dictionary_getdictionary(d, S("k14"), &dn), err_none);
            ASSERT_EQ(dictionary_getdictionary(copy, S("k14"), &cn), err_none);
            EXPECT_NE(dn, cn);
            // The copy's table takes deletions and new keys like any other.
            for (int i = 0; i < n; i += 2)
                dictionary_deleteentry(copy, S(("k" + std::to_string(i)).c_str()));
            dictionary_appendlong(copy, S("added"), 1);
            for (int i = 0; i < n; ++i) {
                std::string key = "k" + std::to_string(i);
                // The loop before this deletes even keys from the copy, and with holes the source
                // had already lost keys where i % 3 == 1. k5 is kept, k8 is gone, and k7 is gone
                // only with holes.
                bool kept = i % 2 == 1 && !(holes && i % 3 == 1);
                EXPECT_EQ(dictionary_hasentry(copy, S(key.c_str())) != 0, kept) << key;
            }
            EXPECT_TRUE(dictionary_hasentry(copy, S("added")));
        }
        // The source outlives nothing of the copies, nor they of it.
        object_free(d);
        // k1 is odd, so the copy kept it unless the holes pass removed it from the source first.
        // It has to survive the free of d.
        EXPECT_TRUE(dictionary_hasentry(c, S("k1")) || holes);
        object_free(c);
        object_free(existing);
    }
}

TEST(DictionaryCopies, CloneToExisting) {
    dictionary *d = sample();
    dictionary *dst = dictionary_new();
    dictionary_appendlong(dst, S("old"), 1);
    EXPECT_EQ(dictionary_clone_to_existing(d, dst), err_none);
    EXPECT_TRUE(dictionary_equal(d, dst));
    // Cloning onto an existing dictionary replaces its contents and does not merge them.
    EXPECT_FALSE(dictionary_hasentry(dst, S("old")));

    // Onto itself: nothing changes.
    dictionary *before = dictionary_clone(d);
    // Cloning a dictionary onto itself leaves it as it was.
    EXPECT_EQ(dictionary_clone_to_existing(d, d), err_none);
    EXPECT_TRUE(dictionary_equal(d, before));

    // A parent onto its own child, and a child onto its parent.
    dictionary *child = nullptr;
    dictionary_getdictionary(d, S("n"), &child);
    // child is nested in d, so it gets d's entries, including a copy of its own former self under
    // n.
    EXPECT_EQ(dictionary_clone_to_existing(d, child), err_none);
    dictionary *grand = nullptr;
    ASSERT_EQ(dictionary_getdictionary(child, S("n"), &grand), err_none);
    // Cloning grand checks that the nested copy is fully readable.
    dictionary *grand_copy = dictionary_clone(grand); // readable
    EXPECT_TRUE(dictionary_equal(grand, grand_copy));
    object_free(grand_copy);
    dictionary *child_copy = dictionary_clone(child);
    // child is owned by d, so replacing d's contents frees child. child_copy, taken beforehand, is
    // what the result is compared with.
    EXPECT_EQ(dictionary_clone_to_existing(child, d), err_none); // frees child on the way
    EXPECT_TRUE(dictionary_equal(d, child_copy));

    object_free(child_copy);
    object_free(before);
    object_free(dst);
    object_free(d);
}

TEST(DictionaryCopies, CopyUniqueAddsOnlyMissingKeys) {
    dictionary *dst = dictionary_new();
    dictionary_appendlong(dst, S("b"), 100);
    dictionary_appendlong(dst, S("z"), 26);
    dictionary *src = sample();
    // b is new in src, so it goes after sample's a, n and mixed.
    dictionary_appendlong(src, S("b"), 2);
    dictionary *src_before = dictionary_clone(src);
    EXPECT_EQ(dictionary_copyunique(dst, src), err_none);
    // dst keeps b and z where they were, then gains src's missing keys in src order. b is skipped
    // because dst already has it.
    EXPECT_EQ(keys_of(dst), (std::vector<std::string>{"b", "z", "a", "n", "mixed"}));
    int32_t v = 0;
    dictionary_getlong(dst, S("b"), &v);
    // The existing value wins: 100 and not 2.
    EXPECT_EQ(v, 100);
    EXPECT_TRUE(dictionary_equal(src, src_before));
    // Freeing src does not touch dst's n, so n is a copy.
    object_free(src);
    dictionary *n = nullptr;
    ASSERT_EQ(dictionary_getdictionary(dst, S("n"), &n), err_none);
    EXPECT_TRUE(dictionary_hasentry(n, S("l")));

    // Into a dictionary nested in the source.
    EXPECT_EQ(dictionary_copyunique(n, dst), err_none);
    // Here n, which is nested in dst, receives dst's keys it lacks, n among them. The nested copy
    // of n is checked at 548.
    EXPECT_TRUE(dictionary_hasentry(n, S("z")));
    dictionary *nn = nullptr;
    EXPECT_EQ(dictionary_getdictionary(n, S("n"), &nn), err_none);
    // dst onto itself has no missing keys, so nothing is added.
    EXPECT_EQ(dictionary_copyunique(dst, dst), err_none);
    object_free(src_before);
    object_free(dst);
}

TEST(DictionaryCopies, EqualityIsDeepAndExact) {
    auto make = [](auto fill) {
        dictionary *d = dictionary_new();
        fill(d);
        return d;
    };
    struct Case {
        const char *what;
        std::function<void(dictionary *)> a, b;
        bool equal;
    };
    // Each case fills two fresh dictionaries and states whether they must be equal. Key order,
    // long against float, 0.0 against -0.0 and single atom against array all count as different;
    // two NaNs count as equal, unlike with ==.
    std::vector<Case> cases = {
        {"empty", [](dictionary *) {}, [](dictionary *) {}, true},
        {"order", [](dictionary *d) { dictionary_appendlong(d, S("a"), 1); dictionary_appendlong(d, S("b"), 2); },
         [](dictionary *d) { dictionary_appendlong(d, S("b"), 2); dictionary_appendlong(d, S("a"), 1); }, false},
        {"int vs float", [](dictionary *d) { dictionary_appendlong(d, S("a"), 1); },
         [](dictionary *d) { dictionary_appendfloat(d, S("a"), 1.0); }, false},
        {"zero signs", [](dictionary *d) { dictionary_appendfloat(d, S("a"), 0.0); },
         [](dictionary *d) { dictionary_appendfloat(d, S("a"), -0.0); }, false},
        {"nan", [](dictionary *d) { dictionary_appendfloat(d, S("a"), std::nan("")); },
         [](dictionary *d) { dictionary_appendfloat(d, S("a"), std::nan("")); }, true},
        {"atom vs one-atom array", [](dictionary *d) { dictionary_appendlong(d, S("a"), 1); },
         [](dictionary *d) { atom one = L(1); dictionary_appendatoms_flags(d, S("a"), 1, &one, 1); }, false},
        {"nested differs", [](dictionary *d) { dictionary *n = dictionary_new(); dictionary_appendlong(n, S("x"), 1); dictionary_appenddictionary(d, S("n"), n); },
         [](dictionary *d) { dictionary *n = dictionary_new(); dictionary_appendlong(n, S("x"), 2); dictionary_appenddictionary(d, S("n"), n); }, false},
        {"after deletes", [](dictionary *d) { for (int i = 0; i < 20; ++i) dictionary_appendlong(d, gensym(std::to_string(i).c_str()), i); for (int i = 0; i < 19; ++i) dictionary_deleteentry(d, gensym(std::to_string(i).c_str())); },
         [](dictionary *d) { dictionary_appendlong(d, S("19"), 19); }, true},
    };
    // In the "after deletes" case, 20 keys go in and 19 come out, so only "19" is left. Equal
    // means the deleted keys leave no trace in the comparison.
    for (const Case &c : cases) {
        dictionary *a = make(c.a), *b = make(c.b);
        // Both argument orders are checked so that the comparison is symmetric.
        EXPECT_EQ(dictionary_equal(a, b) != 0, c.equal) << c.what;
        EXPECT_EQ(dictionary_equal(b, a) != 0, c.equal) << c.what;
        object_free(a);
        object_free(b);
    }
}

TEST(Dictionary, MadeByClassNameLikeAnyHostObject) {
    // Making a dictionary by class name through object_new gives the same kind of dictionary that
    // dictionary_new gives.
    void *x = object_new(S("nobox"), S("dictionary"));
    ASSERT_NE(x, nullptr);
    auto *d = static_cast<dictionary *>(x);
    EXPECT_EQ(dictionary_appendlong(d, S("a"), 1), err_none);
    EXPECT_EQ(object_classname(x), S("dictionary"));
    EXPECT_EQ(dictionary_getentrycount(d), 1);
    object_free(x);
}

// ---- Atom arrays ---------------------------------------------------------------------

TEST(AtomArray, HoldsACopyOfItsAtoms) {
    // The array copies the atoms when it is made, so overwriting parts[0] afterwards leaves 1 in
    // the array.
    atom parts[] = {L(1), Y("b"), F(0.5)};
    atomarray *aa = atomarray_new(3, parts);
    parts[0] = L(99);
    int32_t n = 0;
    atom *argv = nullptr;
    EXPECT_EQ(atomarray_getatoms(aa, &n, &argv), err_none);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(atom_getlong(&argv[0]), 1);
    atom *copy = nullptr;
    EXPECT_EQ(atomarray_copyatoms(aa, &n, &copy), err_none);
    // copyatoms gives a buffer separate from the in-place atoms, which the caller frees.
    EXPECT_NE(copy, argv);
    sysmem_freeptr(copy);
    atomarray *empty = atomarray_new(0, nullptr);
    EXPECT_EQ(atomarray_getsize(empty), 0);
    // A negative count, and a nonzero count with no atoms, both give nullptr instead of an array.
    EXPECT_EQ(atomarray_new(-1, nullptr), nullptr);
    EXPECT_EQ(atomarray_new(2, nullptr), nullptr);
    atom a = O(aa);
    EXPECT_TRUE(atomisatomarray(&a));
    EXPECT_FALSE(atomisdictionary(&a));
    object_free(aa);
    // Once aa is freed, the same atom no longer tests as an atom array.
    EXPECT_FALSE(atomisatomarray(&a)); // freed: the atom leads nowhere
    object_free(empty);
}

// ---- Bad arguments ---------------------------------------------------------------------

TEST(DictionaryArguments, NullAndForeignPointersAreRefused) {
    // Calls every entry point with a null pointer and with an object of another class, then with
    // null keys, values and outputs, and finally checks that none of it changed d.
    dictionary *d = dictionary_new();
    dictionary_appendlong(d, S("k"), 1);
    atom list[] = {L(1), L(2)};
    atomarray *aa = atomarray_new(2, list);
    // An atom array posing as a dictionary means each function must check the class and not just
    // the pointer.
    auto *wrong = reinterpret_cast<dictionary *>(aa); // another class's object
    atom a;
    int32_t n = 0;
    atom *argv = nullptr;
    symbol **keys = nullptr;
    symbol *s = nullptr;
    double f = 0;
    int32_t i = 0;
    dictionary *out = nullptr;

    for (dictionary *bad : {static_cast<dictionary *>(nullptr), wrong}) {
        EXPECT_EQ(dictionary_appendlong(bad, S("k"), 1), err_invalid_ptr);
        EXPECT_EQ(dictionary_appendfloat(bad, S("k"), 1), err_invalid_ptr);
        EXPECT_EQ(dictionary_appendsym(bad, S("k"), S("v")), err_invalid_ptr);
        EXPECT_EQ(dictionary_appendatom(bad, S("k"), &list[0]), err_invalid_ptr);
        EXPECT_EQ(dictionary_appendatoms(bad, S("k"), 2, list), err_invalid_ptr);
        // d here is the value, not the target. After the refusal it stays the caller's and remains
        // usable below.
        EXPECT_EQ(dictionary_appenddictionary(bad, S("k"), d), err_invalid_ptr);
        EXPECT_EQ(dictionary_getatom(bad, S("k"), &a), err_invalid_ptr);
        EXPECT_EQ(dictionary_getatoms(bad, S("k"), &n, &argv), err_invalid_ptr);
        EXPECT_EQ(dictionary_copyatoms(bad, S("k"), &n, &argv), err_invalid_ptr);
        EXPECT_EQ(dictionary_getlong(bad, S("k"), &i), err_invalid_ptr);
        EXPECT_EQ(dictionary_getfloat(bad, S("k"), &f), err_invalid_ptr);
        EXPECT_EQ(dictionary_getsym(bad, S("k"), &s), err_invalid_ptr);
        EXPECT_EQ(dictionary_getdictionary(bad, S("k"), &out), err_invalid_ptr);
        // Calls that return a flag or a count give 0 here instead of an error code.
        EXPECT_EQ(dictionary_hasentry(bad, S("k")), 0);
        EXPECT_EQ(dictionary_getentrycount(bad), 0);
        EXPECT_EQ(dictionary_getkeys_ordered(bad, &n, &keys), err_invalid_ptr);
        EXPECT_EQ(dictionary_deleteentry(bad, S("k")), err_invalid_ptr);
        EXPECT_EQ(dictionary_clear(bad), err_invalid_ptr);
        EXPECT_EQ(dictionary_clone_to_existing(bad, d), err_invalid_ptr);
        EXPECT_EQ(dictionary_clone_to_existing(d, bad), err_invalid_ptr);
        EXPECT_EQ(dictionary_clone(bad), nullptr);
        EXPECT_EQ(dictionary_copyunique(bad, d), err_invalid_ptr);
        EXPECT_EQ(dictionary_copyunique(d, bad), err_invalid_ptr);
        EXPECT_EQ(dictionary_equal(bad, d), 0);
        EXPECT_EQ(dictobj_dictionarytoatoms(bad, &n, &argv), err_invalid_ptr);
    }
    // Null keys and outputs.
    EXPECT_EQ(dictionary_appendlong(d, nullptr, 1), err_bad_argument);
    EXPECT_EQ(dictionary_appendsym(d, S("k"), nullptr), err_bad_argument);
    EXPECT_EQ(dictionary_appendatom(d, S("k"), nullptr), err_bad_argument);
    EXPECT_EQ(dictionary_appendatoms(d, S("k"), 2, nullptr), err_bad_argument);
    // A negative count is refused even when atoms are given.
    EXPECT_EQ(dictionary_appendatoms(d, S("k"), -1, list), err_bad_argument);
    EXPECT_EQ(dictionary_appenddictionary(d, S("k"), nullptr), err_bad_argument);
    EXPECT_EQ(dictionary_getatom(d, nullptr, &a), err_bad_argument);
    EXPECT_EQ(dictionary_getatom(d, S("k"), nullptr), err_bad_argument);
    EXPECT_EQ(dictionary_getatoms(d, S("k"), nullptr, &argv), err_bad_argument);
    EXPECT_EQ(dictionary_deleteentry(d, nullptr), err_bad_argument);
    EXPECT_EQ(dictionary_getkeys_ordered(d, nullptr, &keys), err_bad_argument);
    EXPECT_EQ(dictionary_hasentry(d, nullptr), 0);
    EXPECT_EQ(atomarray_getsize(nullptr), 0);
    // The atom array helpers refuse null in the same way: a size of 0, err_invalid_ptr from
    // getatoms, and false from both type tests.
    EXPECT_EQ(atomarray_getatoms(nullptr, &n, &argv), err_invalid_ptr);
    EXPECT_EQ(atomisdictionary(nullptr), 0);
    EXPECT_EQ(atomisatomarray(nullptr), 0);
    // Nothing of that changed d.
    EXPECT_EQ(keys_of(d), std::vector<std::string>{"k"});
    object_free(aa);
    object_free(d);
}

} // namespace
