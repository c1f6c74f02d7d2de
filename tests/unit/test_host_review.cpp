// The host's object layer under stress: objects freed and made again while
// messages, notifications, cord changes and queue elements are under way;
// constructors that give no object; the live-object table under churn;
// attribute fields at the edge of the instance; message text round trips.
//
// Several faults here only show when a freed block comes straight back as a
// new object at the same address (with its bookkeeping in the same block).
// glibc's calloc hands a freed block back at once when its per-size cache is
// full, so those tests fill that cache first. Under AddressSanitizer freed
// blocks are held back and never reused at once: there those tests are
// skipped, and the deterministic ones below carry the weight.
#include "internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace quarn;

namespace {

// ---- A box class whose behaviour each test sets --------------------------

struct node_instance {
    object_header header;
    int32_t inlet; // the proxies leave the current inlet number here
    int32_t spare_field;
    void *proxies[2];
    void *outlets[2]; // left to right
    char padding[48];
};
static_assert(sizeof(node_instance) == 104, "the reuse tests fill the allocator cache for this size");

struct Hooks {
    std::function<void()> before_alloc;                // constructor, before object_alloc
    std::function<void *(node_instance *)> constructed; // constructor's result (default: x)
    std::function<void(node_instance *)> destroyed;
    std::function<void(node_instance *, symbol *, int32_t inlet)> message;
    std::function<void(node_instance *, int32_t change, void *source, int32_t outlet, void *dest, int32_t inlet)>
        patchline;
    std::function<void(node_instance *, symbol *message, void *sender)> notified;
};
Hooks hooks;
class_record *node_class = nullptr;

void *node_new(symbol *, int16_t, atom *) {
    if (hooks.before_alloc)
        hooks.before_alloc();
    auto *x = static_cast<node_instance *>(object_alloc(node_class));
    if (!x)
        return nullptr;
    x->proxies[1] = proxy_new(x, 2, &x->inlet);
    x->proxies[0] = proxy_new(x, 1, &x->inlet);
    x->outlets[1] = outlet_new(x, nullptr);
    x->outlets[0] = outlet_new(x, nullptr);
    return hooks.constructed ? hooks.constructed(x) : x;
}

void node_free(node_instance *x) {
    if (hooks.destroyed)
        hooks.destroyed(x);
}

void node_anything(node_instance *x, symbol *s, int32_t, atom *) {
    if (hooks.message)
        hooks.message(x, s, proxy_getinlet(x));
}

int32_t node_patchline(node_instance *x, void *, int32_t change, void *source, int32_t outlet, void *dest,
                       int32_t inlet) {
    if (hooks.patchline)
        hooks.patchline(x, change, source, outlet, dest, inlet);
    return 0;
}

int32_t node_notify(node_instance *x, symbol *, symbol *message, void *sender, void *) {
    if (hooks.notified)
        hooks.notified(x, message, sender);
    return 0;
}

void fill_allocator_cache(size_t bytes) {
    void *blocks[8];
    for (void *&b : blocks)
        b = std::malloc(bytes);
    for (void *b : blocks)
        std::free(b);
}

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

class Review : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (node_class)
            return;
        node_class = class_new("review_node", QUARN_METHOD(node_new), QUARN_METHOD(node_free),
                               sizeof(node_instance), nullptr, argtype_list, argtype_end);
        class_addmethod(node_class, QUARN_METHOD(node_anything), "anything", argtype_list, argtype_end);
        class_addmethod(node_class, QUARN_METHOD(node_patchline), "patchlineupdate", argtype_private, argtype_end);
        class_addmethod(node_class, QUARN_METHOD(node_notify), "notify", argtype_private, argtype_end);
        class_register(gensym("box"), node_class);
        class_register(gensym("nobox"), node_class);
    }
    void SetUp() override {
        hooks = Hooks{};
        console_take();
    }
    void TearDown() override {
        hooks = Hooks{};
        console_take();
    }
    static node_instance *make() {
        return static_cast<node_instance *>(box_new(gensym("review_node"), 0, nullptr, nullptr));
    }
    static void *outlet_of(node_instance *x, int i) { return x->outlets[i]; }
};

// ---- Stale pointers when a freed object's block comes back ----------------

TEST_F(Review, InletStateIsRestoredOnlyOnTheObjectThatGotTheMessage) {
    node_instance *x = make();
    node_instance *y = nullptr;
    int32_t inlet_seen = -1, field_seen = -1;
    hooks.message = [&](node_instance *self, symbol *, int32_t inlet) {
        if (self != x || y)
            return;
        if (inlet == 2) {
            deliver(x, 1, gensym("inner"), 0, nullptr);
            // x is gone; y was made inside the inner handler and has had no
            // message at all.
            inlet_seen = proxy_getinlet(y);
            field_seen = y->inlet;
        } else if (inlet == 1) {
            fill_allocator_cache(object_block_size(sizeof(node_instance)));
            object_free(x);
            y = make();
        }
    };
    deliver(x, 2, gensym("outer"), 0, nullptr);
    ASSERT_NE(y, nullptr);
    bool reused = static_cast<void *>(y) == static_cast<void *>(x);
    EXPECT_EQ(inlet_seen, 0);
    EXPECT_EQ(field_seen, 0);
    hooks = Hooks{};
    object_free(y);
    if (!reused)
        GTEST_SKIP() << "the new object got another address" << (sanitized() ? " (sanitizer build)" : "");
}

TEST_F(Review, SendSkipsADestinationFreedDuringTheSend) {
    node_instance *a = make(), *b = make(), *c = make();
    node_instance *d = nullptr;
    ASSERT_EQ(connect(a, 0, b, 0), err_none);
    ASSERT_EQ(connect(a, 0, c, 0), err_none);
    std::vector<void *> got;
    hooks.message = [&](node_instance *self, symbol *, int32_t) {
        got.push_back(self);
        if (self == b && !d) {
            fill_allocator_cache(object_block_size(sizeof(node_instance)));
            object_free(c);
            d = make(); // no cord reaches d
        }
    };
    outlet_anything(outlet_of(a, 0), gensym("go"), 0, nullptr);
    bool reused = static_cast<void *>(d) == static_cast<void *>(c);
    EXPECT_EQ(got, std::vector<void *>{b});
    hooks = Hooks{};
    object_free(a);
    object_free(b);
    object_free(d);
    if (!reused)
        GTEST_SKIP() << "the new object got another address" << (sanitized() ? " (sanitizer build)" : "");
}

TEST_F(Review, QueueElementsOfAFreedOwnerOrFreedElementNeverRun) {
    // An owner freed without freeing its element: a new object at the
    // owner's address must not be called with the old owner's routine.
    static std::vector<std::string> ran;
    ran.clear();
    node_instance *owner = make();
    void *q = qelem_new(owner, QUARN_METHOD(+[](node_instance *) { ran.push_back("orphan"); }));
    qelem_set(q);
    fill_allocator_cache(object_block_size(sizeof(node_instance)));
    object_free(owner);
    node_instance *other = make();
    bool reused = static_cast<void *>(other) == static_cast<void *>(owner);
    run_queue();
    EXPECT_TRUE(ran.empty());
    qelem_free(q);
    object_free(other);
    if (!reused)
        GTEST_SKIP() << "the new object got another address" << (sanitized() ? " (sanitizer build)" : "");
}

TEST_F(Review, QueueElementMadeWhileTheQueueRunsWaitsForTheNextRound) {
    // The first routine frees the second element and makes a new one,
    // which lands where the freed one was; it must run after the third.
    static std::vector<std::string> ran;
    static void *second = nullptr, *fresh = nullptr;
    ran.clear();
    node_instance *owner = make();
    void *first = qelem_new(owner, QUARN_METHOD(+[](node_instance *x) {
                               ran.push_back("first");
                               fill_allocator_cache(object_block_size(40));
                               qelem_free(second);
                               fresh = qelem_new(x, QUARN_METHOD(+[](node_instance *) { ran.push_back("fresh"); }));
                               qelem_set(fresh);
                           }));
    second = qelem_new(owner, QUARN_METHOD(+[](node_instance *) { ran.push_back("second"); }));
    void *third = qelem_new(owner, QUARN_METHOD(+[](node_instance *) { ran.push_back("third"); }));
    qelem_set(first);
    qelem_set(second);
    qelem_set(third);
    run_queue();
    bool reused = fresh == second;
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "third", "fresh"}));
    qelem_free(first);
    qelem_free(third);
    qelem_free(fresh);
    object_free(owner);
    if (!reused)
        GTEST_SKIP() << "the new element got another address" << (sanitized() ? " (sanitizer build)" : "");
}

// ---- Freeing an object while others react ---------------------------------

TEST_F(Review, CordsIntoAFreedObjectAllGoWhenASourceChangesCordsMeanwhile) {
    node_instance *w = make(), *y = make(), *x = make();
    ASSERT_EQ(connect(w, 0, y, 0), err_none);
    ASSERT_EQ(connect(w, 0, x, 0), err_none);
    ASSERT_EQ(connect(w, 0, x, 1), err_none);
    int told_about_x = 0;
    hooks.patchline = [&](node_instance *self, int32_t change, void *, int32_t, void *dest, int32_t) {
        if (self == w && change == 0 && dest == x && ++told_about_x == 1)
            disconnect(w, 0, y, 0); // an earlier cord of the same outlet
    };
    object_free(x);
    EXPECT_EQ(told_about_x, 2);
    auto *o = outlet_at(w, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->cords.empty()); // no cord may still lead to the freed x
    EXPECT_TRUE(object_info(y)->peek_links().incoming.empty());
    hooks = Hooks{};
    object_free(w);
    object_free(y);
}

TEST_F(Review, SourcesThatFreeEachOtherWhenToldOfALostCord) {
    // Whichever source hears first frees the other, outlet and all, while the
    // host is still dealing with the freed x's cords (a use after free that
    // AddressSanitizer reports if the host walks outlets it has not kept).
    node_instance *x = make(), *w1 = make(), *w2 = make();
    ASSERT_EQ(connect(w1, 0, x, 0), err_none);
    ASSERT_EQ(connect(w2, 0, x, 0), err_none);
    std::vector<void *> told, destroyed;
    hooks.destroyed = [&](node_instance *self) { destroyed.push_back(self); };
    hooks.patchline = [&](node_instance *self, int32_t change, void *, int32_t, void *, int32_t) {
        if (change != 0)
            return;
        told.push_back(self);
        object_free(self == w1 ? w2 : w1); // the other source, outlet and all
    };
    object_free(x);
    ASSERT_EQ(told.size(), 1u); // the freed source hears nothing
    void *survivor = told[0];
    EXPECT_EQ(destroyed.size(), 2u); // x and the other source
    EXPECT_TRUE(outlet_at(survivor, 0)->cords.empty());
    hooks = Hooks{};
    object_free(survivor);
}

TEST_F(Review, AnOutletOfManyCordsKeepsThemInOrderAsTheyComeAndGo) {
    // One outlet feeding far more cords than it walks (it keeps an index,
    // and a deleted cord leaves a gap until the gaps are many), made, cut
    // and lost to freed destinations in a fixed random order: after each
    // step its cords are those still made, in the order they were made,
    // and a message from it reaches them in that order.
    using CordEnd = std::pair<node_instance *, int32_t>;
    node_instance *w = make();
    std::vector<node_instance *> ends;
    for (int i = 0; i < 40; ++i)
        ends.push_back(make());
    std::vector<CordEnd> made; // the cords as they should be
    std::vector<CordEnd> heard, told;
    hooks.message = [&](node_instance *self, symbol *, int32_t inlet) { heard.emplace_back(self, inlet); };
    hooks.patchline = [&](node_instance *self, int32_t change, void *, int32_t, void *dest, int32_t inlet) {
        if (self == w && change == 0)
            told.emplace_back(static_cast<node_instance *>(dest), inlet);
    };
    auto is_made = [&](CordEnd c) { return std::find(made.begin(), made.end(), c) != made.end(); };
    std::mt19937 random(7);
    for (int step = 0; step < 3000; ++step) {
        const CordEnd c{ends[random() % ends.size()], static_cast<int32_t>(random() % 3)};
        const unsigned what = random() % 16;
        told.clear();
        if (what < 9) {
            ASSERT_EQ(connect(w, 0, c.first, c.second), is_made(c) ? err_duplicate : err_none);
            if (!is_made(c))
                made.push_back(c);
        } else if (what < 15) {
            ASSERT_EQ(disconnect(w, 0, c.first, c.second), is_made(c) ? err_none : err_not_found);
            std::erase(made, c);
        } else {
            // Its cords go, and w hears of them in the order they were made.
            std::vector<CordEnd> lost;
            for (const CordEnd &m : made)
                if (m.first == c.first)
                    lost.push_back(m);
            object_free(c.first);
            ASSERT_EQ(told, lost);
            std::erase_if(made, [&](const CordEnd &m) { return m.first == c.first; });
            *std::find(ends.begin(), ends.end(), c.first) = make();
        }
        const Outlet *o = outlet_at(w, 0);
        std::vector<CordEnd> live;
        for (const Cord &cord : o->cords)
            if (cord.destination)
                live.emplace_back(static_cast<node_instance *>(cord.destination), cord.inlet);
        ASSERT_EQ(live, made) << "step " << step;
        EXPECT_LE(o->cords.size(), 2 * made.size() + 17) << "the gaps are never closed";
        for (node_instance *e : ends) {
            const size_t to_e = std::count_if(made.begin(), made.end(), [&](const CordEnd &m) { return m.first == e; });
            ASSERT_EQ(object_info(e)->peek_links().incoming.size(), to_e);
        }
        heard.clear();
        outlet_bang(outlet_of(w, 0));
        ASSERT_EQ(heard, made) << "step " << step;
    }
    hooks = Hooks{};
    object_free(w);
    for (node_instance *e : ends)
        object_free(e);
}

TEST_F(Review, NothingNewAttachesToAnObjectBeingFreed) {
    // From the "free" notification and from the destructor: a cord or a
    // registration made then would outlive the object.
    enum When { OnNotify, InDestructor };
    for (When when : {OnNotify, InDestructor}) {
        node_instance *x = make(), *l = make();
        ASSERT_EQ(object_attach_byptr(l, x), err_none);
        quarn_err cord_in = err_none, cord_out = err_none;
        void *registered = nullptr;
        auto act = [&] {
            cord_in = connect(l, 0, x, 0);
            cord_out = connect(x, 0, l, 0);
            registered = object_register(gensym("review"), gensym("ghost"), x);
        };
        if (when == OnNotify)
            hooks.notified = [&](node_instance *self, symbol *message, void *sender) {
                if (self == l && sender == x && message == gensym("free"))
                    act();
            };
        else
            hooks.destroyed = [&](node_instance *self) {
                if (self == x)
                    act();
            };
        object_free(x);
        EXPECT_NE(cord_in, err_none) << when;
        EXPECT_NE(cord_out, err_none) << when;
        EXPECT_EQ(registered, nullptr) << when;
        EXPECT_TRUE(outlet_at(l, 0)->cords.empty()) << when;
        EXPECT_EQ(object_findregistered(gensym("review"), gensym("ghost")), nullptr) << when;
        EXPECT_TRUE(object_info(l)->peek_links().incoming.empty()) << when;
        hooks = Hooks{};
        object_free(l);
    }
}

TEST_F(Review, ANotificationReachesTheClientsStillAttachedWhenTheirTurnComes) {
    // s has clients a, b and c, attached in that order; a, notified first,
    // changes the attachments. Those still attached when their turn comes
    // hear, once; one attached meanwhile waits for the next notification.
    struct Case {
        const char *name;
        std::function<void(node_instance *s, node_instance *(&clients)[3], node_instance *d)> act;
        std::vector<int> heard; // 0 a, 1 b, 2 c, 3 d
    };
    const Case cases[] = {
        {"nothing changes", [](auto, auto &, auto) {}, {0, 1, 2}},
        {"c detaches", [](auto s, auto &c, auto) { object_detach_byptr(c[2], s); }, {0, 1}},
        {"b detaches and attaches again", [](auto s, auto &c, auto) {
             object_detach_byptr(c[1], s);
             object_attach_byptr(c[1], s);
         }, {0, 1, 2}},
        {"c is freed", [](auto, auto &c, auto) {
             object_free(c[2]);
             c[2] = nullptr;
         }, {0, 1}},
        {"d attaches", [](auto s, auto &, auto d) { object_attach_byptr(d, s); }, {0, 1, 2}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        node_instance *s = make(), *d = make();
        node_instance *clients[] = {make(), make(), make()};
        for (node_instance *c : clients)
            ASSERT_EQ(object_attach_byptr(c, s), err_none);
        std::vector<int> heard;
        bool acted = false;
        hooks.notified = [&](node_instance *self, symbol *, void *sender) {
            if (sender != s)
                return;
            for (int i = 0; i < 3; ++i)
                if (self == clients[i])
                    heard.push_back(i);
            if (self == d)
                heard.push_back(3);
            if (self == clients[0] && !acted) {
                acted = true;
                k.act(s, clients, d);
            }
        };
        object_notify(s, gensym("modified"), nullptr);
        EXPECT_EQ(heard, k.heard);
        hooks = Hooks{};
        object_free(s);
        object_free(d);
        for (node_instance *c : clients)
            if (c)
                object_free(c);
    }
    // Attaching twice attaches once, whichever side holds more attachments.
    node_instance *hub = make();
    std::vector<node_instance *> many;
    for (int i = 0; i < 40; ++i) {
        many.push_back(make());
        ASSERT_EQ(object_attach_byptr(many.back(), hub), err_none); // hub has many clients
        ASSERT_EQ(object_attach_byptr(hub, many.back()), err_none); // hub is attached to many
    }
    for (node_instance *m : {many.front(), many.back()}) {
        ASSERT_EQ(object_attach_byptr(m, hub), err_none);
        ASSERT_EQ(object_attach_byptr(hub, m), err_none);
    }
    EXPECT_EQ(object_info(hub)->peek_links().clients.size(), 40u);
    EXPECT_EQ(object_info(hub)->peek_links().servers.size(), 40u);
    for (node_instance *m : many) {
        EXPECT_EQ(object_info(m)->peek_links().clients.size(), 1u);
        EXPECT_EQ(object_info(m)->peek_links().servers.size(), 1u);
        object_free(m);
    }
    object_free(hub);
}

TEST_F(Review, ReceiversMayFreeTheSenderAndOthersDuringASend) {
    // a's outlet feeds b, c and d in that order; b frees a and d. c still
    // gets the message (delivery goes on over the cords as they were), d
    // does not, and nothing touches a afterwards.
    node_instance *a = make(), *b = make(), *c = make(), *d = make();
    for (node_instance *to : {b, c, d})
        ASSERT_EQ(connect(a, 0, to, 0), err_none);
    std::vector<void *> got;
    hooks.message = [&](node_instance *self, symbol *, int32_t) {
        got.push_back(self);
        if (self == b) {
            object_free(a);
            object_free(d);
        }
    };
    outlet_anything(outlet_of(a, 0), gensym("go"), 0, nullptr);
    EXPECT_EQ(got, (std::vector<void *>{b, c}));
    hooks = Hooks{};
    object_free(b);
    object_free(c);
}

// ---- Constructors that give no object -------------------------------------

TEST_F(Review, ConstructorWithoutObjectIsReleasedOnceOnEveryCreationPath) {
    enum Path { Box, BoxAfterMakingAnother, NoboxTyped, NoboxPlain, FreesItselfFirst };
    for (Path path : {Box, BoxAfterMakingAnother, NoboxTyped, NoboxPlain, FreesItselfFirst}) {
        uint32_t instance = 0;
        void *instance_ptr = nullptr;
        void *other = nullptr;
        int destructor_calls = 0;
        bool making_other = false;
        hooks.before_alloc = [&] {
            if (path == BoxAfterMakingAnother && !other && !making_other) {
                making_other = true; // a box of the same class, made normally and kept
                other = make();
                making_other = false;
            }
        };
        hooks.constructed = [&](node_instance *x) -> void * {
            if (making_other)
                return x;
            instance = handle_of(x);
            instance_ptr = x;
            if (path == FreesItselfFirst)
                object_free(x);
            return nullptr;
        };
        hooks.destroyed = [&](node_instance *x) { destructor_calls += x == instance_ptr; };
        void *made = nullptr;
        switch (path) {
        case Box:
        case BoxAfterMakingAnother:
        case FreesItselfFirst: made = box_new(gensym("review_node"), 0, nullptr, nullptr); break;
        case NoboxTyped: made = object_new_typed(gensym("nobox"), gensym("review_node"), 0, nullptr); break;
        case NoboxPlain: made = object_new(gensym("nobox"), gensym("review_node")); break;
        }
        EXPECT_EQ(made, nullptr) << path;
        ASSERT_NE(instance, 0u) << path;
        EXPECT_EQ(handle_resolve(instance), nullptr) << path; // released
        EXPECT_EQ(destructor_calls, 1) << path;                // exactly once
        hooks = Hooks{};
        if (path == BoxAfterMakingAnother) {
            ASSERT_NE(other, nullptr);
            EXPECT_NE(object_info(other), nullptr); // kept by the constructor: not the failed instance
            object_free(other);
        }
    }
}

// ---- The live-object table under churn ------------------------------------

TEST(LiveObjects, TableAgreesWithAMapUnderRandomChurn) {
    static ClassInfo *plain = host_class_new("review_plain", 24, nullptr, nullptr);
    std::mt19937 rng(20240611);
    std::unordered_map<void *, uint32_t> model; // live object -> handle
    std::vector<void *> live;
    std::vector<std::pair<void *, uint32_t>> gone; // freed, with their old handles
    auto check_some = [&] {
        for (int k = 0; k < 8 && !live.empty(); ++k) {
            void *x = live[rng() % live.size()];
            ObjectInfo *info = object_info(x);
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->object, x);
            EXPECT_EQ(info->handle, model[x]);
            EXPECT_EQ(handle_resolve(model[x]), x);
        }
        for (int k = 0; k < 8 && !gone.empty(); ++k) {
            auto [x, h] = gone[rng() % gone.size()];
            EXPECT_EQ(handle_resolve(h), nullptr);
            // The address may belong to a newer object; then it must be that one.
            auto it = model.find(x);
            ObjectInfo *info = object_info(x);
            if (it == model.end())
                EXPECT_EQ(info, nullptr);
            else
                EXPECT_TRUE(info && info->handle == it->second);
        }
    };
    // Phases that grow the table, churn at a steady size (tombstones pile
    // up and get swept), and shrink it again.
    struct Phase {
        int steps;
        int alloc_percent;
    } phases[] = {{6000, 90}, {40000, 50}, {8000, 10}, {20000, 60}, {30000, 50}, {30000, 0}};
    for (const Phase &p : phases) {
        for (int i = 0; i < p.steps; ++i) {
            if (live.empty() || static_cast<int>(rng() % 100) < p.alloc_percent) {
                void *x = allocate_object(plain);
                ASSERT_NE(x, nullptr);
                ASSERT_EQ(model.count(x), 0u);
                model[x] = handle_of(x);
                live.push_back(x);
            } else {
                size_t at = rng() % live.size();
                void *x = live[at];
                live[at] = live.back();
                live.pop_back();
                gone.emplace_back(x, model[x]);
                model.erase(x);
                object_destroy(x);
                ASSERT_EQ(object_info(x) == nullptr, true);
            }
            if (i % 64 == 0)
                check_some();
        }
        ASSERT_EQ(live.size(), model.size());
        for (void *x : live)
            ASSERT_NE(object_info(x), nullptr);
    }
    EXPECT_TRUE(live.empty());
}

// ---- Attribute fields at the edge of the instance -------------------------

TEST(AttributeFields, NeverReadOrWrittenPastTheInstance) {
    // For each storable type: a class whose instance has room for exactly
    // two elements after the field's offset, while the declaration allows
    // eight; then a single value whose field lies past the instance, and an
    // array whose count field does.
    struct Case {
        const char *type;
        size_t width;
        const char *values;
        const char *kept;
    } cases[] = {
        {"long", 4, "1 2 3 4 5", "1 2"},
        {"char", 1, "1 2 3 4 5", "1 2"},
        {"float64", 8, "1.5 2.5 3.5 4.5", "1.5 2.5"},
        {"float32", 4, "1.5 2.5 3.5 4.5", "1.5 2.5"},
        {"symbol", 8, "a b c d", "a b"},
        {"atom", 6, "1 b 2.5 d", "1 b"},
        {"object", 8, nullptr, "<review_edge_object> <review_edge_object>"}, // four atoms of x itself
    };
    static auto *classes = new std::vector<class_record *>; // classes live as long as the host
    auto text_of = [](void *x, const char *name) {
        int32_t argc = 0;
        atom *argv = nullptr;
        EXPECT_EQ(object_attr_getvalueof(x, gensym(name), &argc, &argv), err_none);
        std::string t = atoms_to_text(argc, argv, 0);
        sysmem_freeptr(argv);
        return t;
    };
    for (const Case &c : cases) {
        const size_t count_at = sizeof(object_header), values_at = count_at + 8;
        std::string name = "review_edge_" + std::string(c.type);
        class_record *k = class_new(name.c_str(), nullptr, nullptr, static_cast<long>(values_at + 2 * c.width),
                                    nullptr, argtype_end);
        class_addattr(k, attr_offset_array_new("many", gensym(c.type), 8, 0, nullptr, nullptr, count_at, values_at));
        class_addattr(k, attr_offset_new("beyond", gensym(c.type), 0, nullptr, nullptr, values_at + 2 * c.width));
        class_addattr(k, attr_offset_array_new("lost_count", gensym(c.type), 2, 0, nullptr, nullptr,
                                               values_at + 2 * c.width, values_at));
        classes->push_back(k);
        void *x = object_alloc(k);
        ASSERT_NE(x, nullptr);
        std::vector<atom> v;
        if (c.values) {
            parse_text(c.values, v);
        } else {
            v.resize(4);
            for (atom &a : v)
                atom_setobj(&a, x);
        }
        EXPECT_EQ(object_attr_setvalueof(x, gensym("many"), static_cast<int32_t>(v.size()), v.data()), err_none);
        EXPECT_EQ(text_of(x, "many"), c.kept) << c.type;
        int32_t count;
        std::memcpy(&count, static_cast<char *>(x) + count_at, sizeof count);
        EXPECT_EQ(count, 2) << c.type;
        object_attr_setvalueof(x, gensym("beyond"), 1, v.data());
        EXPECT_EQ(text_of(x, "beyond"), "") << c.type;
        object_attr_setvalueof(x, gensym("lost_count"), 2, v.data());
        EXPECT_EQ(text_of(x, "lost_count"), "") << c.type;
        object_free(x);
    }
}

TEST(AttributeFields, CreationArgumentsWithoutAtoms) {
    static class_record *k = [] {
        class_record *k = class_new("review_args", nullptr, nullptr, sizeof(object_header) + 8, nullptr, argtype_end);
        class_addattr(k, attr_offset_new("level", gensym("long"), 0, nullptr, nullptr, sizeof(object_header)));
        return k;
    }();
    void *x = object_alloc(k);
    attr_args_process(x, 3, nullptr); // a count with no atoms: nothing to apply
    EXPECT_EQ(object_attr_getlong(x, gensym("level")), 0);
    std::vector<atom> v;
    parse_text("@level 7", v);
    attr_args_process(x, static_cast<int16_t>(v.size()), v.data());
    EXPECT_EQ(object_attr_getlong(x, gensym("level")), 7);
    object_free(x);
}

// ---- Message text ---------------------------------------------------------

bool same_atom(const atom &a, const atom &b) {
    if (a.a_type != b.a_type)
        return false;
    if (a.a_type == atomtype_float && std::isnan(a.a_w.w_float))
        // Not-a-number keeps its sign; a payload has no text form.
        return std::isnan(b.a_w.w_float) && std::signbit(a.a_w.w_float) == std::signbit(b.a_w.w_float);
    return std::memcmp(&a.a_w, &b.a_w, sizeof a.a_w) == 0;
}

TEST(MessageText, RandomAtomsReadBackBitForBit) {
    std::mt19937 rng(7);
    const char alphabet[] = " \t\"\\0123456789.-+eE@#;,abcxyz";
    auto random_symbol = [&] {
        std::string s;
        size_t n = rng() % 8;
        for (size_t i = 0; i < n; ++i)
            s += alphabet[rng() % (sizeof alphabet - 1)];
        if (rng() % 10 == 0) // words that look like numbers or the special floats
            s = std::vector<std::string>{"nan", "-nan", "1e999", "-0", "12", "1.", ".5", "1e5", "inf"}[rng() % 9];
        return s;
    };
    auto random_float = [&]() -> float {
        uint32_t bits;
        switch (rng() % 6) {
        case 0: bits = rng(); break;                                  // anything, NaNs with payloads too
        case 1: bits = (rng() & 0x807fffffu);  break;                 // zero and subnormals
        case 2: bits = rng() % 2 ? 0x7f800000u : 0xff800000u; break;  // infinities
        case 3: bits = rng() % 2 ? 0x7fc00000u : 0xffc00000u; break;  // the quiet NaNs
        case 4: {
            float f = static_cast<float>(static_cast<int32_t>(rng() % 2000001) - 1000000) / 8.0f;
            std::memcpy(&bits, &f, sizeof bits);
            break;
        }
        default: bits = (rng() & 0x80000000u) | (static_cast<uint32_t>(rng() % 254 + 1) << 23) | (rng() & 0x7fffffu);
        }
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    };
    for (int round = 0; round < 3000; ++round) {
        std::vector<atom> atoms(rng() % 7 + 1);
        for (atom &a : atoms) {
            switch (rng() % 3) {
            case 0: atom_setlong(&a, static_cast<int32_t>(rng())); break;
            case 1:
                a.a_type = atomtype_float;
                a.a_w.w_float = random_float();
                break;
            default: atom_setsym(&a, gensym(random_symbol().c_str())); break;
            }
        }
        std::string text = atoms_to_text(static_cast<int32_t>(atoms.size()), atoms.data(), 0);
        std::vector<atom> back;
        ASSERT_TRUE(parse_text(text.c_str(), back)) << text;
        ASSERT_EQ(back.size(), atoms.size()) << text;
        for (size_t i = 0; i < atoms.size(); ++i)
            ASSERT_TRUE(same_atom(atoms[i], back[i])) << "atom " << i << " of: " << text;
        // Through the public calls as well.
        int32_t argc = 0;
        atom *argv = nullptr;
        ASSERT_EQ(atom_setparse(&argc, &argv, text.c_str()), err_none);
        ASSERT_EQ(argc, static_cast<int32_t>(atoms.size()));
        for (int32_t i = 0; i < argc; ++i)
            ASSERT_TRUE(same_atom(atoms[static_cast<size_t>(i)], argv[i])) << text;
        sysmem_freeptr(argv);
    }
}

TEST(MessageText, GettextIntoACallersBuffer) {
    std::vector<atom> atoms;
    parse_text("alpha 12 \"b c\"", atoms); // "alpha 12 \"b c\"" is 15 characters
    const int32_t n = static_cast<int32_t>(atoms.size());
    struct Case {
        size_t room;
        quarn_err result;
        const char *text;
        size_t size_after;
    } cases[] = {
        {64, err_none, "alpha 12 \"b c\"", 14},
        {15, err_none, "alpha 12 \"b c\"", 14}, // exactly the text and its NUL
        {14, err_none, "alpha 12 \"b c", 13},   // cut to what fits, still ended
        {1, err_none, "", 0},
        {0, err_bad_argument, "untouched", 0},
    };
    for (const Case &c : cases) {
        char buffer[64];
        std::strcpy(buffer, "untouched");
        char *text = buffer;
        size_t size = c.room;
        EXPECT_EQ(atom_gettext(n, atoms.data(), &size, &text, 0), c.result) << c.room;
        EXPECT_EQ(text, buffer);
        EXPECT_STREQ(buffer, c.text) << c.room;
        EXPECT_EQ(size, c.size_after) << c.room;
    }
    // A caller's buffer without its size: the host cannot know its room.
    char small[4] = {'x', 'y', 'z', '\0'};
    char *text = small;
    EXPECT_EQ(atom_gettext(n, atoms.data(), nullptr, &text, 0), err_invalid_ptr);
    EXPECT_STREQ(small, "xyz");
    // The host's own buffer, with or without the size.
    text = nullptr;
    EXPECT_EQ(atom_gettext(n, atoms.data(), nullptr, &text, 0), err_none);
    EXPECT_STREQ(text, "alpha 12 \"b c\"");
    sysmem_freeptr(text);
}

} // namespace
