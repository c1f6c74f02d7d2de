// Inlets, outlets and patch cords. Delivery is synchronous and depth first:
// every receiver has handled a message when the send returns. When one
// outlet feeds several cords, they fire in the order the cords were made.
#include "internal.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace quarn {

// Where an outlet's cords lie: for each destination's handle, the
// positions in Outlet::cords of the cords to it (one for each of its inlets
// that the outlet feeds).
struct CordIndex {
    std::unordered_multimap<uint32_t, uint32_t> at;
};

namespace {

// An outlet feeding fewer cords than this finds one by walking them; from
// this many on it keeps an index.
constexpr size_t indexed_cords = 32;

// Calls f(position) for each cord of o to the object of handle h, in no
// particular order, until f returns false. f must not change o's cords.
template <class F>
void find_cords_to(const Outlet *o, uint32_t h, F &&f) {
    if (o->index) {
        auto [first, last] = o->index->at.equal_range(h);
        for (auto it = first; it != last; ++it)
            if (!f(size_t{it->second}))
                return;
        return;
    }
    for (size_t i = 0; i < o->cords.size(); ++i)
        if (o->cords[i].handle == h && !f(i))
            return;
}

// The position of the cord of o to inlet `inlet` of the object of handle h,
// or SIZE_MAX when there is none.
size_t cord_position(const Outlet *o, uint32_t h, int32_t inlet) {
    size_t found = SIZE_MAX;
    find_cords_to(o, h, [&](size_t i) {
        if (o->cords[i].inlet != inlet)
            return true;
        found = i;
        return false;
    });
    return found;
}

// The index entry of o's cord at position i (there is one: o has an index).
auto index_entry(Outlet *o, uint32_t h, size_t i) {
    auto [first, last] = o->index->at.equal_range(h);
    for (auto it = first; it != last; ++it)
        if (it->second == i)
            return it;
    return o->index->at.end();
}

// Indexes o's cords. Throws std::bad_alloc, before o changes.
void index_cords(Outlet *o) {
    auto index = std::make_unique<CordIndex>();
    index->at.reserve(o->cords.size() + 1);
    for (size_t i = 0; i < o->cords.size(); ++i)
        if (o->cords[i].destination)
            index->at.emplace(o->cords[i].handle, static_cast<uint32_t>(i));
    o->index = index.release();
}

// Deletes the cord at position i of o, leaving a gap. Allocates nothing.
void open_gap(Outlet *o, size_t i) {
    Cord &c = o->cords[i];
    if (o->index) {
        auto entry = index_entry(o, c.handle, i);
        if (entry != o->index->at.end())
            o->index->at.erase(entry);
    }
    c = Cord{nullptr, 0, 0};
    ++o->gaps;
}

// Closes o's gaps once they outnumber its cords, so that the cords never
// take more than twice their room and each deletion pays for a share of
// the closing; an outlet whose cords are all gone holds no gap. The cords
// keep their order, the index follows them. Allocates nothing.
void close_gaps(Outlet *o) {
    auto &cords = o->cords;
    if (o->gaps == cords.size()) {
        cords.clear(); // (the index lost every entry with its cord)
        o->gaps = 0;
        return;
    }
    if (o->gaps <= 16 || 2 * size_t{o->gaps} <= cords.size())
        return;
    size_t kept = 0;
    for (size_t i = 0; i < cords.size(); ++i) {
        const Cord c = cords[i];
        if (!c.destination)
            continue;
        if (i != kept) {
            // (Every position renumbered so far is below i: no entry of
            // the same handle is mistaken for this one.)
            if (o->index)
                index_entry(o, c.handle, i)->second = static_cast<uint32_t>(kept);
            cords[kept] = c;
        }
        ++kept;
    }
    cords.resize(kept);
    o->gaps = 0;
}

// Takes one cord from o off the destination's incoming list.
void drop_incoming(ObjectInfo *destination, Outlet *o) {
    if (!destination)
        return;
    auto &v = destination->links().incoming;
    auto it = std::find(v.begin(), v.end(), o);
    if (it != v.end())
        v.erase(it);
}

void outlet_init(void *x) {
    auto *o = static_cast<Outlet *>(x);
    new (&o->cords) std::vector<Cord>();
}

void outlet_release(void *x) {
    auto *o = static_cast<Outlet *>(x);
    if (ObjectInfo *owner = object_info(o->owner)) {
        auto &v = owner->links().outlets;
        v.erase(std::remove(v.begin(), v.end(), o), v.end());
    }
    for (const Cord &c : o->cords)
        if (c.destination)
            drop_incoming(object_info(c.destination), o);
    o->cords.~vector();
    delete o->index;
}

void proxy_release(void *x) {
    auto *p = static_cast<Proxy *>(x);
    if (ObjectInfo *owner = object_info(p->owner)) {
        auto &v = owner->links().proxies;
        v.erase(std::remove(v.begin(), v.end(), p), v.end());
    }
}

ClassInfo *outlet_class() {
    static ClassInfo *c = [] {
        ClassInfo *c = host_class_new("outlet", sizeof(Outlet), outlet_release, nullptr);
        c->host_init = outlet_init;
        return c;
    }();
    return c;
}

ClassInfo *proxy_class() {
    static ClassInfo *c = host_class_new("inlet", sizeof(Proxy), proxy_release, nullptr);
    return c;
}

Outlet *live_outlet(void *o) {
    // The outlet found last, kept with its handle: a plug-in sends through
    // the same outlet again and again, and the handle tells at once whether
    // it is still that outlet, with no look-up by address.
    static void *last = nullptr;
    static uint32_t last_handle = 0;
    if (o == last && still_alive(o, last_handle))
        return static_cast<Outlet *>(o);
    ObjectInfo *info = object_info(o);
    if (!info || info->cls != outlet_class())
        return nullptr;
    last = o;
    last_handle = info->handle;
    return static_cast<Outlet *>(o);
}

// "patchlineupdate" to one end of a cord (x is the source or the destination).
void tell_end(void *x, int32_t change, void *source, int32_t outlet, void *destination, int32_t inlet) {
    ClassInfo *c = class_info_of(x);
    if (!c)
        return;
    const MethodEntry *m = c->find(gensym("patchlineupdate"));
    if (!m)
        return;
    invoke(m->fn, x, m->signature,
           {ArgValue::pointer(nullptr), ArgValue::int32(change), ArgValue::pointer(source), ArgValue::int32(outlet),
            ArgValue::pointer(destination), ArgValue::int32(inlet)});
}

void tell_patchline(void *source, int32_t change, int32_t outlet, void *destination, int32_t inlet) {
    tell_end(source, change, source, outlet, destination, inlet);
}

// A cord made or deleted by the patch: both ends hear of it, the source
// first (either may free the other meanwhile).
void tell_both_ends(void *source, int32_t change, int32_t outlet, void *destination, int32_t inlet) {
    const uint32_t handle = handle_of(destination);
    tell_end(source, change, source, outlet, destination, inlet);
    if (destination != source && still_alive(destination, handle))
        tell_end(destination, change, source, outlet, destination, inlet);
}

enum { patchline_disconnect = 0, patchline_connect = 1 };

void send(void *outlet, symbol *s, int32_t argc, const atom *argv) {
    Outlet *o = live_outlet(outlet);
    if (!o || !s)
        return;
    // A receiver may change the cords or free objects (this outlet's owner
    // too): walk a copy, and skip a destination freed meanwhile even when a
    // new object has taken its address.
    struct Target {
        void *destination;
        uint32_t handle;
        int32_t inlet;
    };
    // The copy lives on the stack for the usual few cords: a send allocates
    // nothing then.
    constexpr size_t on_stack = 16;
    Target local[on_stack];
    std::unique_ptr<Target[]> many;
    const size_t n = o->cords.size();
    Target *targets = local;
    if (n > on_stack) {
        many.reset(new (std::nothrow) Target[n]);
        if (!many) {
            object_error(o->owner, "out of memory: \"%s\" not sent", s->s_name);
            return;
        }
        targets = many.get();
    }
    size_t live = 0;
    for (size_t i = 0; i < n; ++i) {
        const Cord &c = o->cords[i];
        if (c.destination)
            targets[live++] = Target{c.destination, c.handle, c.inlet};
    }
    for (size_t i = 0; i < live; ++i)
        deliver(targets[i].destination, targets[i].handle, targets[i].inlet, s, argc, argv);
}

// A freed object takes its cords with it; the sources hear of it. Every
// cord goes first and the sources are told afterwards: a source's handler
// may free objects (outlets among them) or change cords.
// Only the outlets on the object's incoming list are visited, and each finds
// its cords to the object through its index, so freeing costs the same
// whatever the number of objects, or of cords from those outlets.
void forget_cords(void *x, ObjectInfo *info) {
    if (info->links().incoming.empty())
        return;
    CompactVector<Outlet *> sources = std::move(info->links().incoming);
    struct Removed {
        void *source;
        uint32_t source_handle;
        int32_t outlet;
        int32_t inlet;
        size_t position; // in the source's cords
    };
    std::vector<Removed> removed;
    std::unordered_set<Outlet *> visited;
    for (Outlet *o : sources) {
        // The object's own outlets go with it; an outlet with several cords
        // here is visited once.
        if (o->owner == x || !visited.insert(o).second)
            continue;
        const size_t first = removed.size();
        find_cords_to(o, info->handle, [&](size_t i) {
            removed.push_back(Removed{o->owner, handle_of(o->owner), outlet_index(o), o->cords[i].inlet, i});
            return true;
        });
        // The sources hear in the order the cords were made.
        std::sort(removed.begin() + static_cast<long>(first), removed.end(),
                  [](const Removed &a, const Removed &b) { return a.position < b.position; });
        for (size_t k = first; k < removed.size(); ++k)
            open_gap(o, removed[k].position);
        close_gaps(o);
    }
    for (const Removed &r : removed) {
        ObjectInfo *source = still_alive(r.source, r.source_handle) ? object_info(r.source) : nullptr;
        if (source && !source->freeing)
            tell_patchline(r.source, patchline_disconnect, r.outlet, x, r.inlet);
    }
}

struct Registrar {
    Registrar() { add_free_hook(forget_cords); }
} registrar;

} // namespace

int32_t inlet_count(void *x) {
    ObjectInfo *info = object_info(x);
    if (!info)
        return 0;
    int32_t n = 1;
    for (Proxy *p : info->peek_links().proxies)
        n = std::max(n, p->inlet + 1);
    return std::max(n, info->peek_links().signal_inlets);
}

int32_t outlet_count(void *x) {
    ObjectInfo *info = object_info(x);
    return info ? static_cast<int32_t>(info->peek_links().outlets.size()) : 0;
}

Outlet *outlet_at(void *x, int32_t index) {
    ObjectInfo *info = object_info(x);
    if (!info || index < 0 || index >= static_cast<int32_t>(info->peek_links().outlets.size()))
        return nullptr;
    return info->peek_links().outlets[static_cast<size_t>(index)];
}

int32_t outlet_index(Outlet *o) {
    ObjectInfo *owner = object_info(o ? o->owner : nullptr);
    if (!owner)
        return -1;
    const auto &outlets = owner->peek_links().outlets;
    auto it = std::find(outlets.begin(), outlets.end(), o);
    return it == outlets.end() ? -1 : static_cast<int32_t>(it - outlets.begin());
}

quarn_err connect(void *source, int32_t outlet, void *destination, int32_t inlet) {
    Outlet *o = outlet_at(source, outlet);
    ObjectInfo *d = object_info(destination);
    if (!o || !d || inlet < 0 || inlet >= inlet_count(destination))
        return err_bad_argument;
    // An object being freed has already lost its cords; a new one would
    // outlive it.
    if (d->freeing || object_info(source)->freeing)
        return err_invalid_ptr;
    if (cord_position(o, d->handle, inlet) != SIZE_MAX)
        return err_duplicate;
    // Room on the incoming list, among the cords and in the index first, so
    // that a cord is made whole or not at all.
    reserve_more(d->links().incoming);
    reserve_more(o->cords);
    if (!o->index && o->cords.size() - o->gaps + 1 >= indexed_cords)
        index_cords(o);
    if (o->index)
        o->index->at.emplace(d->handle, static_cast<uint32_t>(o->cords.size()));
    o->cords.push_back(Cord{destination, inlet, d->handle});
    d->links().incoming.push_back(o);
    tell_both_ends(source, patchline_connect, outlet, destination, inlet);
    return err_none;
}

quarn_err disconnect(void *source, int32_t outlet, void *destination, int32_t inlet) {
    Outlet *o = outlet_at(source, outlet);
    if (!o)
        return err_bad_argument;
    ObjectInfo *d = object_info(destination); // (every cord leads to a live object)
    const size_t at = d ? cord_position(o, d->handle, inlet) : SIZE_MAX;
    if (at == SIZE_MAX)
        return err_not_found;
    open_gap(o, at);
    close_gaps(o);
    drop_incoming(d, o);
    tell_both_ends(source, patchline_disconnect, outlet, destination, inlet);
    return err_none;
}

} // namespace quarn

using namespace quarn;

void *outlet_new(void *x, const char *type) {
    return guarded(nullptr, [&]() -> void * {
        ObjectInfo *info = object_info(x);
        if (!info)
            return nullptr;
        // The links, the room for the outlet and its type first: once the
        // outlet is made, nothing can fail.
        ObjectLinks &links = info->links();
        reserve_more(links.outlets);
        symbol *kind = type ? gensym(type) : nullptr;
        if (type && !kind)
            return nullptr;
        auto *o = static_cast<Outlet *>(allocate_object(outlet_class()));
        if (!o)
            return nullptr;
        o->owner = x;
        o->type = kind;
        // Outlets are made right to left: each new one lies left of the others.
        links.outlets.insert(links.outlets.begin(), o);
        return o;
    });
}

void *outlet_bang(void *outlet) {
    send(outlet, common_symbols_gettable()->s_bang, 0, nullptr);
    return nullptr;
}

void *outlet_int(void *outlet, int32_t value) {
    atom a;
    a.a_type = atomtype_long;
    a.a_w.w_long = value;
    send(outlet, common_symbols_gettable()->s_int, 1, &a);
    return nullptr;
}

void *outlet_float(void *outlet, double value) {
    atom a;
    atom_setfloat(&a, value);
    send(outlet, common_symbols_gettable()->s_float, 1, &a);
    return nullptr;
}

void *outlet_list(void *outlet, symbol *, int16_t argc, atom *argv) {
    send(outlet, common_symbols_gettable()->s_list, argc > 0 ? argc : 0, argv);
    return nullptr;
}

void *outlet_anything(void *outlet, symbol *s, int16_t argc, atom *argv) {
    send(outlet, s, argc > 0 ? argc : 0, argv);
    return nullptr;
}

void *proxy_new(void *x, int32_t inlet, int32_t *stuffloc) {
    return guarded(nullptr, [&]() -> void * {
        ObjectInfo *info = object_info(x);
        if (!info || inlet < 1)
            return nullptr;
        // The links and the room for the proxy first: once the proxy is
        // made, nothing can fail.
        ObjectLinks &links = info->links();
        reserve_more(links.proxies);
        auto *p = static_cast<Proxy *>(allocate_object(proxy_class()));
        if (!p)
            return nullptr;
        p->owner = x;
        p->inlet = inlet;
        p->stuffloc = stuffloc;
        links.proxies.push_back(p);
        if (stuffloc)
            links.inlet_field = stuffloc;
        return p;
    });
}

int32_t proxy_getinlet(void *x) {
    ObjectInfo *info = object_info(x);
    return info ? info->peek_links().current_inlet : 0;
}

void stdinletinfo(void *, void *, int32_t inlet, char *cold) {
    if (cold)
        *cold = inlet > 0 ? 1 : 0;
}
