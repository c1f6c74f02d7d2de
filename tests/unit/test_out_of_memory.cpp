// Allocation failure inside host calls. Each case runs one call again and
// again, the k-th allocation failing on run k, until a run needs fewer than
// k allocations. Every failed run must give the call's documented failure
// result (err_out_of_memory or null), leave the dictionary it was given as
// it was, and leave no object behind; and no exception may leave the call.
// Containers reach the forced failure through operator new
// (failing_operator_new.cpp).
#include "internal.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>

namespace {

// The JSON text of d: what "unchanged" is compared by.
std::string text_of(const dictionary *d) {
    std::string out;
    EXPECT_TRUE(quarn::json_write_dictionary(d, out));
    return out;
}

dictionary *parse(const char *json) {
    dictionary *d = quarn::json_parse_dictionary(json, std::strlen(json), nullptr);
    EXPECT_NE(d, nullptr) << json;
    return d;
}

// A host call on a fresh target dictionary (made from `target_json`), with
// a source dictionary made from `source_json`; it checks the call's result
// and returns true when the call succeeded.
struct Case {
    const char *name;
    const char *target_json;
    std::function<bool(dictionary *target, dictionary *source)> call;
};

const char *const nested = R"({"a":1,"b":[1,2,"x"],"c":{"d":{"e":[{"f":2.5}]}},"g":"text"})";
// More keys than a dictionary searches in order, containers among them.
const char *const large_nested =
    R"({"k0":[0,1],"k1":1,"k2":{"x":2},"k3":3,"k4":4,"k5":[5,"five"],"k6":6,"k7":{"y":[7]},)"
    R"("k8":8,"k9":9,"k10":10,"k11":[11],"k12":12,"k13":13,"k14":{"z":14},"k15":15,"k16":16,)"
    R"("k17":[17,17],"k18":18,"k19":{"w":{"v":19}},"k20":20})";

void run_case(const Case &c) {
    SCOPED_TRACE(c.name);
    bool done = false;
    int failures = 0;
    for (int64_t k = 0; !done && k < 10000; ++k) {
        dictionary *target = parse(c.target_json);
        dictionary *source = parse(nested);
        const std::string before = text_of(target);
        const size_t objects = quarn::live_object_count();
        quarn::fail_allocation_after(k);
        bool ok = c.call(target, source);
        bool forced = quarn::allocation_fault_countdown < 0; // the k-th allocation happened
        quarn::fail_allocation_after(-1);
        if (!forced) {
            EXPECT_TRUE(ok) << "fails with no allocation failure";
            done = true;
        } else if (!ok) {
            ++failures;
            EXPECT_EQ(text_of(target), before) << "changed by a call that failed at allocation " << k;
            EXPECT_EQ(quarn::live_object_count(), objects) << "objects left behind at allocation " << k;
        }
        object_free(target);
        object_free(source);
    }
    EXPECT_TRUE(done);
    EXPECT_GT(failures, 0) << "no allocation could be made to fail";
}

TEST(OutOfMemory, HostCallsGiveTheirFailureResultAndChangeNothing) {
    symbol *key = gensym("new key");
    auto clone_and_free = [](dictionary *d, dictionary *) {
        dictionary *copy = dictionary_clone(d);
        if (copy)
            object_free(copy);
        return copy != nullptr;
    };
    const Case cases[] = {
        {"appendlong to an empty dictionary", "{}",
         [&](dictionary *d, dictionary *) {
             quarn_err e = dictionary_appendlong(d, key, 7);
             EXPECT_TRUE(e == err_none || e == err_out_of_memory) << e;
             return e == err_none;
         }},
        {"appendlong growing past the small size (the index is made)",
         R"({"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8})",
         [&](dictionary *d, dictionary *) {
             quarn_err e = dictionary_appendlong(d, key, 7);
             EXPECT_TRUE(e == err_none || e == err_out_of_memory) << e;
             return e == err_none;
         }},
        {"appendatoms (a new atom array)", nested,
         [&](dictionary *d, dictionary *) {
             atom list[3];
             atom_setlong(&list[0], 1);
             atom_setsym(&list[1], key);
             atom_setfloat(&list[2], 0.5);
             quarn_err e = dictionary_appendatoms(d, key, 3, list);
             EXPECT_TRUE(e == err_none || e == err_out_of_memory) << e;
             return e == err_none;
         }},
        {"appendatoms_flags copying a nested dictionary", nested,
         [&](dictionary *d, dictionary *) {
             dictionary *inner = nullptr;
             EXPECT_EQ(dictionary_getdictionary(d, gensym("c"), &inner), err_none);
             atom a;
             atom_setobj(&a, inner);
             quarn_err e = dictionary_appendatoms_flags(d, key, 1, &a, dictionary_flags_copy);
             EXPECT_TRUE(e == err_none || e == err_out_of_memory) << e;
             return e == err_none;
         }},
        {"clone", nested, clone_and_free},
        {"clone of an indexed dictionary with containers (its table copied whole)", large_nested, clone_and_free},
        {"clone_to_existing", R"({"old":[1,2],"keep":{"x":1}})",
         [&](dictionary *d, dictionary *src) {
             quarn_err e = dictionary_clone_to_existing(src, d);
             EXPECT_TRUE(e == err_none || e == err_out_of_memory) << e;
             return e == err_none;
         }},
        {"copyunique", R"({"a":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7})",
         [&](dictionary *d, dictionary *src) {
             quarn_err e = dictionary_copyunique(d, src);
             EXPECT_TRUE(e == err_none || e == err_out_of_memory) << e;
             return e == err_none;
         }},
        {"JSON read", "{}",
         [&](dictionary *, dictionary *) {
             std::string why;
             dictionary *r = quarn::json_parse_dictionary(nested, std::strlen(nested), &why);
             if (r)
                 object_free(r);
             else
                 EXPECT_EQ(why.rfind("out of memory", 0), 0u) << why;
             return r != nullptr;
         }},
        {"dictionary from text", "{}",
         [&](dictionary *, dictionary *) {
             dictionary *r = nullptr;
             quarn_err e = dictobj_dictionaryfromstring(&r, "a: 1 b: { c: 2 3 } d: x", 0, nullptr);
             EXPECT_TRUE(e == err_none || e == err_out_of_memory) << e;
             if (r)
                 object_free(r);
             return e == err_none;
         }},
        {"atomarray_new", "{}",
         [&](dictionary *, dictionary *) {
             atom list[2];
             atom_setlong(&list[0], 1);
             atom_setlong(&list[1], 2);
             atomarray *a = atomarray_new(2, list);
             if (a)
                 object_free(a);
             return a != nullptr;
         }},
        {"dictionary_new", "{}",
         [&](dictionary *, dictionary *) {
             dictionary *n = dictionary_new();
             if (n)
                 object_free(n);
             return n != nullptr;
         }},
    };
    for (const Case &c : cases)
        run_case(c);
}

TEST(OutOfMemory, ParsedAttributePropertyIsSetWholeOrNotAtAll) {
    struct Record {
        object_header ob;
        int32_t value;
    };
    class_record *c = class_new("oom_attributes", nullptr, nullptr, sizeof(Record), nullptr, argtype_list, 0);
    ASSERT_NE(c, nullptr);
    class_addattr(c, attr_offset_new("value", gensym("long"), 0, nullptr, nullptr, offsetof(Record, value)));
    void *attribute = class_attr_get(c, gensym("value"));
    int failures = 0;
    for (int64_t k = 0; k < 10000; ++k) {
        // A property name and words no symbol has had yet: each run makes
        // its own symbols (numbers read as a "symbol" become symbols).
        const std::string name = "probe" + std::to_string(k);
        const std::string text = "12 2.5 word" + std::to_string(k);
        quarn::fail_allocation_after(k);
        quarn_err e = class_attr_addattr_parse(c, "value", name.c_str(), gensym("symbol"), 0, text.c_str());
        bool forced = quarn::allocation_fault_countdown < 0;
        quarn::fail_allocation_after(-1);
        int32_t argc = 0;
        atom *argv = nullptr;
        quarn_err found = object_attr_getvalueof(attribute, gensym(name.c_str()), &argc, &argv);
        if (found == err_none) {
            EXPECT_EQ(argc, 3) << "at allocation " << k;
            sysmem_freeptr(argv);
        }
        if (!forced) {
            EXPECT_EQ(e, err_none);
            EXPECT_EQ(found, err_none);
            break;
        }
        EXPECT_TRUE(e == err_none || e == err_out_of_memory) << e;
        if (e == err_out_of_memory) {
            ++failures;
            EXPECT_EQ(found, err_not_found) << "set by a call that failed at allocation " << k;
        }
    }
    EXPECT_GT(failures, 0) << "no allocation could be made to fail";
}

// Past their first megabytes the symbols' texts go into large blocks of
// their own: a block that cannot be had must leave the one in use as it
// was, so that the next symbol still finds room.
TEST(OutOfMemory, SymbolsStayWholeWhenTheirNextLargeBlockFails) {
    const std::string padding(100, 'p');
    int large_block_failures = 0;
    for (int64_t k = 0; k < 80000; ++k) {
        const std::string text = "large block probe " + std::to_string(k) + padding;
        // The symbol's own first check passes; what it allocates next fails.
        quarn::fail_allocation_after(1);
        size_t mapped = quarn::huge_pages_mapped();
        symbol *s = gensym(text.c_str());
        quarn::fail_allocation_after(-1);
        if (s) {
            ASSERT_STREQ(s->s_name, text.c_str());
            continue;
        }
        symbol *again = gensym(text.c_str());
        ASSERT_NE(again, nullptr) << "at symbol " << k;
        ASSERT_STREQ(again->s_name, text.c_str());
        if (quarn::huge_pages_mapped() > mapped)
            ++large_block_failures; // (the retry had the block the failed call could not)
    }
    EXPECT_GT(large_block_failures, 0) << "no large block was made to fail";
}

TEST(OutOfMemory, SymbolsAreNullWhenMemoryRunsOutAndWholeAfterwards) {
    const char *text = "a text no symbol has had before";
    for (int64_t k = 0; k < 3; ++k) {
        quarn::fail_allocation_after(k);
        symbol *s = gensym(text);
        bool forced = quarn::allocation_fault_countdown < 0;
        quarn::fail_allocation_after(-1);
        if (!forced) {
            ASSERT_NE(s, nullptr);
            break;
        }
        EXPECT_EQ(s, nullptr);
    }
    symbol *s = gensym(text);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->s_name, text);
    EXPECT_EQ(gensym(text), s);
}

} // namespace
