// Inlets, outlets and patch cords. Delivery is synchronous and depth first:
// every receiver has handled a message when the send returns. When one
// outlet feeds several cords, they fire in the order the cords were made.
#include "internal.h"

#include <algorithm>
#include <new>
#include <unordered_set>

namespace quarn {
namespace {

std::unordered_set<Outlet *> &all_outlets() {
    static auto *s = new std::unordered_set<Outlet *>;
    return *s;
}

void outlet_init(void *x) {
    auto *o = static_cast<Outlet *>(x);
    new (&o->cords) std::vector<Cord>();
    all_outlets().insert(o);
}

void outlet_release(void *x) {
    auto *o = static_cast<Outlet *>(x);
    all_outlets().erase(o);
    if (ObjectInfo *owner = object_info(o->owner)) {
        auto &v = owner->outlets;
        v.erase(std::remove(v.begin(), v.end(), o), v.end());
    }
    for (const Cord &c : o->cords)
        if (ObjectInfo *d = object_info(c.destination); d && d->incoming_cords > 0)
            --d->incoming_cords;
    o->cords.~vector();
}

void proxy_release(void *x) {
    auto *p = static_cast<Proxy *>(x);
    if (ObjectInfo *owner = object_info(p->owner)) {
        auto &v = owner->proxies;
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
    ObjectInfo *info = object_info(o);
    return info && info->cls == outlet_class() ? static_cast<Outlet *>(o) : nullptr;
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
    std::vector<Target> targets;
    targets.reserve(o->cords.size());
    for (const Cord &c : o->cords)
        targets.push_back(Target{c.destination, handle_of(c.destination), c.inlet});
    for (const Target &t : targets)
        if (still_alive(t.destination, t.handle))
            deliver(t.destination, t.inlet, s, argc, argv);
}

// A freed object takes its cords with it; the sources hear of it. Every
// cord goes first and the sources are told afterwards: a source's handler
// may free objects (outlets among them) or change cords.
void forget_cords(void *x, ObjectInfo *info) {
    if (info->incoming_cords == 0)
        return;
    info->incoming_cords = 0;
    struct Removed {
        void *source;
        uint32_t source_handle;
        int32_t outlet;
        int32_t inlet;
    };
    std::vector<Removed> removed;
    for (Outlet *o : all_outlets()) {
        if (o->owner == x)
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
    for (Proxy *p : info->proxies)
        n = std::max(n, p->inlet + 1);
    return std::max(n, info->signal_inlets);
}

int32_t outlet_count(void *x) {
    ObjectInfo *info = object_info(x);
    return info ? static_cast<int32_t>(info->outlets.size()) : 0;
}

Outlet *outlet_at(void *x, int32_t index) {
    ObjectInfo *info = object_info(x);
    if (!info || index < 0 || index >= static_cast<int32_t>(info->outlets.size()))
        return nullptr;
    return info->outlets[static_cast<size_t>(index)];
}

int32_t outlet_index(Outlet *o) {
    ObjectInfo *owner = object_info(o ? o->owner : nullptr);
    if (!owner)
        return -1;
    auto it = std::find(owner->outlets.begin(), owner->outlets.end(), o);
    return it == owner->outlets.end() ? -1 : static_cast<int32_t>(it - owner->outlets.begin());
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
    o->cords.push_back(Cord{destination, inlet});
    ++d->incoming_cords;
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
            if (ObjectInfo *d = object_info(destination))
                --d->incoming_cords;
            tell_both_ends(source, patchline_disconnect, outlet, destination, inlet);
            return err_none;
        }
    }
    return err_not_found;
}

} // namespace quarn

using namespace quarn;

void *outlet_new(void *x, const char *type) {
    ObjectInfo *info = object_info(x);
    if (!info)
        return nullptr;
    auto *o = static_cast<Outlet *>(allocate_object(outlet_class()));
    if (!o)
        return nullptr;
    o->owner = x;
    o->type = type ? gensym(type) : nullptr;
    // Outlets are made right to left: each new one lies left of the others.
    info->outlets.insert(info->outlets.begin(), o);
    return o;
}

void *outlet_bang(void *outlet) {
    send(outlet, common_symbols_gettable()->s_bang, 0, nullptr);
    return nullptr;
}

void *outlet_int(void *outlet, int32_t value) {
    atom a;
    atom_setlong(&a, value);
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
    ObjectInfo *info = object_info(x);
    if (!info || inlet < 1)
        return nullptr;
    auto *p = static_cast<Proxy *>(allocate_object(proxy_class()));
    if (!p)
        return nullptr;
    p->owner = x;
    p->inlet = inlet;
    p->stuffloc = stuffloc;
    info->proxies.push_back(p);
    if (stuffloc)
        info->inlet_field = stuffloc;
    return p;
}

int32_t proxy_getinlet(void *x) {
    ObjectInfo *info = object_info(x);
    return info ? info->current_inlet : 0;
}

void stdinletinfo(void *, void *, int32_t inlet, char *cold) {
    if (cold)
        *cold = inlet > 0 ? 1 : 0;
}
