// The registry of named dictionaries: names chosen and given, names shared
// by several owners and the order in which they let go, retains that keep
// memory alive, renaming, and nested dictionaries with names.
#include "internal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

symbol *S(const char *t) { return gensym(t); }
uint32_t handle(const void *x) { return static_cast<const object_header *>(x)->o_handle; }
bool alive(uint32_t h) { return quarn::handle_resolve(h) != nullptr; }

// A name that leads to d, if any: looked up and released at once.
dictionary *lookup(symbol *name) {
    dictionary *d = dictobj_findregistered_retain(name);
    if (d)
        dictobj_release(d);
    return d;
}

TEST(DictRegistry, ChosenAndGivenNames) {
    dictionary *d = dictionary_new();
    symbol *name = nullptr;
    EXPECT_EQ(dictobj_register(d, &name), d);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(dictobj_namefromptr(d), name);
    EXPECT_EQ(lookup(name), d);

    dictionary *e = dictionary_new();
    symbol *other = nullptr;
    EXPECT_EQ(dictobj_register(e, &other), e);
    EXPECT_NE(other, name); // every chosen name is new

    symbol *given = S("registry-given");
    dictionary *f = dictionary_new();
    EXPECT_EQ(dictobj_register(f, &given), f);
    EXPECT_EQ(given, S("registry-given"));
    EXPECT_EQ(dictobj_register(f, &given), f); // again: nothing changes
    EXPECT_EQ(lookup(given), f);

    EXPECT_EQ(dictobj_register(nullptr, &given), nullptr);
    EXPECT_EQ(dictobj_register(f, nullptr), nullptr);
    EXPECT_EQ(dictobj_findregistered_retain(nullptr), nullptr);
    EXPECT_EQ(dictobj_findregistered_retain(S("registry-never")), nullptr);

    object_free(d);
    object_free(e);
    object_free(f);
    EXPECT_EQ(lookup(name), nullptr);
    EXPECT_EQ(lookup(other), nullptr);
    EXPECT_EQ(lookup(given), nullptr);
}

// Two owners register under one name: both share the first dictionary, and
// the name lasts until the last of them lets go, in either order.
TEST(DictRegistry, SharedNameLastsUntilTheLastOwnerLetsGo) {
    for (bool first_goes_first : {true, false}) {
        symbol *name = S("registry-shared");
        dictionary *a = dictionary_new();
        dictionary_appendlong(a, S("x"), 1);
        a = dictobj_register(a, &name);
        dictionary *b = dictionary_new();
        uint32_t b_h = handle(b);
        dictionary *got = dictobj_register(b, &name);
        EXPECT_EQ(got, a);
        EXPECT_FALSE(alive(b_h)); // the second owner's own dictionary is gone
        uint32_t a_h = handle(a);

        object_free(first_goes_first ? a : got); // the same pointer either way
        EXPECT_EQ(lookup(name), a);
        EXPECT_TRUE(dictionary_hasentry(a, S("x")));
        object_free(a);
        EXPECT_EQ(lookup(name), nullptr);
        EXPECT_FALSE(alive(a_h));
    }
}

TEST(DictRegistry, RetainKeepsMemoryButNotTheName) {
    symbol *name = S("registry-retained");
    dictionary *d = dictionary_new();
    dictionary_appendlong(d, S("x"), 7);
    dictobj_register(d, &name);
    uint32_t h = handle(d);

    dictionary *held = dictobj_findregistered_retain(name);
    ASSERT_EQ(held, d);
    object_free(d); // the owner goes while a handler holds it
    EXPECT_EQ(lookup(name), nullptr); // the name ends at once
    EXPECT_TRUE(alive(h));
    int32_t v = 0;
    EXPECT_EQ(dictionary_getlong(held, S("x"), &v), err_none);
    EXPECT_EQ(v, 7);
    // A dictionary nobody owns cannot be registered again, and freeing it
    // again changes nothing.
    symbol *again = nullptr;
    EXPECT_EQ(dictobj_register(held, &again), nullptr);
    object_free(held);
    EXPECT_TRUE(alive(h));

    dictionary *twice = dictobj_findregistered_retain(S("registry-other"));
    EXPECT_EQ(twice, nullptr);
    EXPECT_EQ(dictobj_release(held), err_none);
    EXPECT_FALSE(alive(h));
    EXPECT_NE(dictobj_release(held), err_none); // stale: refused without touching it
}

TEST(DictRegistry, ReleaseWithoutRetainIsRefused) {
    dictionary *d = dictionary_new();
    EXPECT_NE(dictobj_release(d), err_none);
    EXPECT_NE(dictobj_release(nullptr), err_none);
    // Retained twice, freed, released twice: memory goes at the last one.
    symbol *name = nullptr;
    dictobj_register(d, &name);
    dictobj_findregistered_retain(name);
    dictobj_findregistered_retain(name);
    uint32_t h = handle(d);
    object_free(d);
    dictobj_release(d);
    EXPECT_TRUE(alive(h));
    dictobj_release(d);
    EXPECT_FALSE(alive(h));
}

TEST(DictRegistry, UnregisterEndsTheNameOnly) {
    symbol *name = S("registry-unregister");
    dictionary *d = dictionary_new();
    dictobj_register(d, &name);
    EXPECT_EQ(dictobj_unregister(d), err_none);
    EXPECT_EQ(lookup(name), nullptr);
    EXPECT_EQ(dictobj_namefromptr(d), nullptr);
    EXPECT_EQ(dictobj_unregister(d), err_not_found);
    EXPECT_EQ(dictobj_register(d, &name), d);
    EXPECT_EQ(lookup(name), d);
    object_free(d);
    EXPECT_EQ(dictobj_unregister(nullptr), err_invalid_ptr);
    EXPECT_EQ(dictobj_namefromptr(nullptr), nullptr);
}

TEST(DictRegistry, RenamingEndsTheOldName) {
    symbol *a = S("registry-rename-a"), *b = S("registry-rename-b");
    dictionary *d = dictionary_new();
    dictionary_appendlong(d, S("x"), 1);
    dictobj_register(d, &a);
    EXPECT_EQ(dictobj_register(d, &b), d);
    EXPECT_EQ(lookup(a), nullptr);
    EXPECT_EQ(lookup(b), d);
    EXPECT_TRUE(dictionary_hasentry(d, S("x")));
    object_free(d);
}

// A dictionary two owners share is renamed by one of them: that owner gets
// a copy under the new name, the other keeps the old name and contents.
TEST(DictRegistry, RenamingASharedDictionaryCopiesIt) {
    symbol *a = S("registry-shared-rename-a"), *b = S("registry-shared-rename-b");
    dictionary *first = dictionary_new();
    dictionary_appendlong(first, S("x"), 1);
    first = dictobj_register(first, &a);
    dictionary *second = dictobj_register(dictionary_new(), &a);
    ASSERT_EQ(second, first);

    dictionary *renamed = dictobj_register(second, &b);
    ASSERT_NE(renamed, first);
    EXPECT_TRUE(dictionary_equal(renamed, first));
    EXPECT_EQ(lookup(a), first);
    EXPECT_EQ(lookup(b), renamed);

    // Each now has one owner: freeing one leaves the other.
    object_free(renamed);
    EXPECT_EQ(lookup(b), nullptr);
    EXPECT_EQ(lookup(a), first);
    object_free(first);
    EXPECT_EQ(lookup(a), nullptr);
}

TEST(DictRegistry, FindRegisteredCloneIsTheCallersOwn) {
    symbol *name = S("registry-clone");
    dictionary *d = dictionary_new();
    dictionary *n = dictionary_new();
    dictionary_appendlong(n, S("y"), 2);
    dictionary_appenddictionary(d, S("n"), n);
    dictobj_register(d, &name);
    dictionary *c = dictobj_findregistered_clone(name);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, d);
    EXPECT_TRUE(dictionary_equal(c, d));
    EXPECT_EQ(dictobj_namefromptr(c), nullptr);
    object_free(d);
    EXPECT_EQ(dictionary_getentrycount(c), 1);
    object_free(c);
    EXPECT_EQ(dictobj_findregistered_clone(name), nullptr);
}

// A nested dictionary registered for a while (as a walker does) loses its
// name when its parent lets go of it; retained, its memory stays until the
// release.
TEST(DictRegistry, NestedDictionariesWithNames) {
    dictionary *parent = dictionary_new();
    dictionary *child = dictionary_new();
    dictionary_appendlong(child, S("c"), 3);
    dictionary_appenddictionary(parent, S("child"), child);
    symbol *name = nullptr;
    EXPECT_EQ(dictobj_register(child, &name), child);
    EXPECT_EQ(lookup(name), child);
    EXPECT_EQ(dictobj_unregister(child), err_none);
    EXPECT_TRUE(dictionary_hasentry(parent, S("child")));

    // Registered under a name another dictionary holds: the child stays
    // in its parent.
    symbol *taken = S("registry-taken");
    dictionary *holder = dictionary_new();
    dictobj_register(holder, &taken);
    EXPECT_EQ(dictobj_register(child, &taken), holder);
    EXPECT_TRUE(alive(handle(child)));
    object_free(holder); // the reference the registration handed out
    EXPECT_EQ(lookup(taken), holder);
    object_free(holder);
    EXPECT_EQ(lookup(taken), nullptr);

    name = nullptr;
    dictobj_register(child, &name);
    dictionary *held = dictobj_findregistered_retain(name);
    uint32_t h = handle(child);
    dictionary_deleteentry(parent, S("child"));
    EXPECT_EQ(lookup(name), nullptr);
    EXPECT_TRUE(alive(h));
    EXPECT_TRUE(dictionary_hasentry(held, S("c")));
    dictobj_release(held);
    EXPECT_FALSE(alive(h));

    // Freed with the parent: the name ends too.
    dictionary *child2 = dictionary_new();
    dictionary_appenddictionary(parent, S("child2"), child2);
    symbol *name2 = nullptr;
    dictobj_register(child2, &name2);
    object_free(parent);
    EXPECT_EQ(lookup(name2), nullptr);
}

// A registered dictionary that a parent took over stays with the parent
// when its first owner frees it... and the parent frees it in the end.
TEST(DictRegistry, SharedDictionaryInsideAParent) {
    symbol *name = S("registry-in-parent");
    dictionary *d = dictionary_new();
    dictobj_register(d, &name);
    dictionary *sharer = dictobj_register(dictionary_new(), &name);
    ASSERT_EQ(sharer, d);
    dictionary *parent = dictionary_new();
    dictionary_appenddictionary(parent, S("d"), d); // nothing owned it: taken over
    uint32_t h = handle(d);
    object_free(d);  // one owner lets go
    EXPECT_EQ(lookup(name), d);
    object_free(parent); // the parent's reference was the last
    EXPECT_EQ(lookup(name), nullptr);
    EXPECT_FALSE(alive(h));
}

// Dictionaries take notifications like any object.
int32_t notified = 0;
void *notified_sender = nullptr;
symbol *notified_message = nullptr;
int32_t listener_notify(void *, symbol *, symbol *message, void *sender, void *) {
    ++notified;
    notified_sender = sender;
    notified_message = message;
    return 0;
}

TEST(DictRegistry, NotificationsReachAttachedObjects) {
    class_record *c = class_new("dicttest_listener", nullptr, nullptr, sizeof(object_header), nullptr, 0);
    class_addmethod(c, QUARN_METHOD(listener_notify), "notify", argtype_private, 0);
    void *listener = object_alloc(c);
    dictionary *d = dictionary_new();
    ASSERT_EQ(object_attach_byptr(listener, d), err_none);
    notified = 0;
    symbol *modified = common_symbols_gettable()->s_modified;
    EXPECT_EQ(object_notify(d, modified, nullptr), err_none);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(notified_sender, d);
    EXPECT_EQ(notified_message, modified);
    object_free(d);
    EXPECT_EQ(notified_message, common_symbols_gettable()->s_free);
    object_free(listener);
}

} // namespace
