// Inlets, outlets and patch cords. Delivery is synchronous and depth first:
// every receiver has handled a message when the send returns. When one
// outlet feeds several cords, they fire in the order the cords were made.
#include "internal.h"

#include <algorithm>
#include <new>
#include <unordered_set>

namespace quarn {
namespace {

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
        drop_incoming(object_info(c.destination), o);
    o->cords.~vector();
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
    for (size_t i = 0; i < n; ++i) {
        const Cord &c = o->cords[i];
        targets[i] = Target{c.destination, c.handle, c.inlet};
    }
    for (size_t i = 0; i < n; ++i)
        deliver(targets[i].destination, targets[i].handle, targets[i].inlet, s, argc, argv);
}

// A freed object takes its cords with it; the sources hear of it. Every
// cord goes first and the sources are told afterwards: a source's handler
// may free objects (outlets among them) or change cords.
// Only the outlets on the object's incoming list are visited, so freeing
// costs the same whatever the number of objects.
void forget_cords(void *x, ObjectInfo *info) {
    if (info->links().incoming.empty())
        return;
    CompactVector<Outlet *> sources = std::move(info->links().incoming);
    struct Removed {
        void *source;
        uint32_t source_handle;
        int32_t outlet;
        int32_t inlet;
    };
    std::vector<Removed> removed;
    std::unordered_set<Outlet *> visited;
    for (Outlet *o : sources) {
        // The object's own outlets go with it; an outlet with several cords
        // here is visited once.
        if (o->owner == x || !visited.insert(o).second)
            continue;
        auto &cords = o->cords;
        for (size_t i = 0; i < cords.size();) {
            if (cords[i].destination == x) {
                removed.push_back(Removed{o->owner, handle_of(o->owner), outlet_index(o), cords[i].inlet});
                cords.erase(cords.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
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
    for (const Cord &c : o->cords)
        if (c.destination == destination && c.inlet == inlet)
            return err_duplicate;
    // Room on the incoming list first, so that a cord is never made without it.
    reserve_more(d->links().incoming);
    o->cords.push_back(Cord{destination, inlet, handle_of(destination)});
    d->links().incoming.push_back(o);
    tell_both_ends(source, patchline_connect, outlet, destination, inlet);
    return err_none;
}

quarn_err disconnect(void *source, int32_t outlet, void *destination, int32_t inlet) {
    Outlet *o = outlet_at(source, outlet);
    if (!o)
        return err_bad_argument;
    auto &cords = o->cords;
    for (size_t i = 0; i < cords.size(); ++i) {
        if (cords[i].destination == destination && cords[i].inlet == inlet) {
            cords.erase(cords.begin() + static_cast<long>(i));
            drop_incoming(object_info(destination), o);
            tell_both_ends(source, patchline_disconnect, outlet, destination, inlet);
            return err_none;
        }
    }
    return err_not_found;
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
