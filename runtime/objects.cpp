// Objects: allocation, handles, freeing, and the questions every object
// answers (its class, its class name).
//
// Every object the host hands out has an entry in the live table (pointer to
// bookkeeping) and a 32-bit handle, which is what object atoms hold. A handle
// is a slot number and a generation: when the object is freed the slot's
// generation moves on, so an old handle resolves to nothing, never to a
// dangling pointer or to a later object in the same slot.
#include "internal.h"

#include <cstdlib>
#include <cstring>

namespace quarn {
namespace {

constexpr uint32_t slot_bits = 24;
constexpr uint32_t slot_mask = (1u << slot_bits) - 1;
constexpr uint32_t max_generation = 0xff;
constexpr uint32_t object_magic = 0x51524e4fu;

struct Slot {
    void *object = nullptr;
    uint32_t generation = 0;
};

struct Objects {
    std::unordered_map<void *, ObjectInfo *> live;
    std::vector<Slot> slots{1}; // slot 0 is never used: handle 0 means none
    std::vector<uint32_t> free_slots;
    size_t free_head = 0; // free slots are reused oldest first
    std::vector<void (*)(void *, ObjectInfo *)> free_hooks;
};

Objects &objects() {
    static Objects *o = new Objects;
    return *o;
}

uint32_t handle_new(void *x) {
    Objects &o = objects();
    uint32_t slot;
    if (o.free_head < o.free_slots.size()) {
        slot = o.free_slots[o.free_head++];
        if (o.free_head > 4096 && o.free_head * 2 > o.free_slots.size()) {
            o.free_slots.erase(o.free_slots.begin(), o.free_slots.begin() + static_cast<long>(o.free_head));
            o.free_head = 0;
        }
    } else {
        if (o.slots.size() > slot_mask)
            return 0;
        slot = static_cast<uint32_t>(o.slots.size());
        o.slots.push_back(Slot{});
    }
    o.slots[slot].object = x;
    return (o.slots[slot].generation << slot_bits) | slot;
}

void handle_release(uint32_t handle) {
    Objects &o = objects();
    uint32_t slot = handle & slot_mask;
    if (slot == 0 || slot >= o.slots.size())
        return;
    Slot &s = o.slots[slot];
    s.object = nullptr;
    // A slot whose generations are used up is retired, so that no handle ever
    // comes back to mean another object.
    if (s.generation < max_generation) {
        ++s.generation;
        o.free_slots.push_back(slot);
    }
}

// Instances that constructors allocated while they run, so that the host
// can release one whose constructor returned no object.
std::vector<void *> *construction_log = nullptr;

} // namespace

ObjectInfo *object_info(void *x) {
    if (!x)
        return nullptr;
    Objects &o = objects();
    auto it = o.live.find(x);
    return it == o.live.end() ? nullptr : it->second;
}

void *handle_resolve(uint32_t handle) {
    Objects &o = objects();
    uint32_t slot = handle & slot_mask;
    if (slot == 0 || slot >= o.slots.size())
        return nullptr;
    const Slot &s = o.slots[slot];
    if (s.generation != (handle >> slot_bits))
        return nullptr;
    return s.object;
}

uint32_t handle_of(void *x) {
    ObjectInfo *info = object_info(x);
    return info ? info->handle : 0;
}

ClassInfo *class_info_of(void *x) {
    ObjectInfo *info = object_info(x);
    return info ? info->cls : nullptr;
}

void add_free_hook(void (*hook)(void *x, ObjectInfo *info)) { objects().free_hooks.push_back(hook); }

void begin_construction(std::vector<void *> *log) { construction_log = log; }

void *allocate_object(ClassInfo *c) {
    if (!c)
        return nullptr;
    size_t size = c->size < sizeof(object_header) ? sizeof(object_header) : c->size;
    void *x = sysmem_newptrclear(size);
    if (!x)
        return nullptr;
    uint32_t handle = handle_new(x);
    if (!handle) {
        sysmem_freeptr(x);
        return nullptr;
    }
    auto *header = static_cast<object_header *>(x);
    header->o_class = c->record;
    header->o_handle = handle;
    header->o_magic = object_magic;
    auto *info = new ObjectInfo;
    info->object = x;
    info->cls = c;
    info->handle = handle;
    objects().live.emplace(x, info);
    if (construction_log)
        construction_log->push_back(x);
    if (c->host_init)
        c->host_init(x);
    return x;
}

void free_hooks_run(void *x, ObjectInfo *info) {
    // Copy: a hook may add hooks (lazily initialised areas).
    auto hooks = objects().free_hooks;
    for (auto hook : hooks)
        hook(x, info);
}

void object_destroy(void *x) {
    ObjectInfo *info = object_info(x);
    if (!info || info->freeing)
        return;
    info->freeing = true;
    ClassInfo *c = info->cls;
    common_symbols_table *cs = common_symbols_gettable();

    // Tell the attached objects first, while x still answers questions.
    object_notify(x, cs->s_free, nullptr);
    free_hooks_run(x, info); // attachments, registrations, cords, signal chain

    if (c->destructor) {
        Signature none;
        invoke(c->destructor, x, none, {});
    }
    if (c->host_free)
        c->host_free(x);

    // Proxies and outlets the plug-in left behind are the host's to free.
    auto proxies = info->proxies;
    for (Proxy *p : proxies)
        object_free(p);
    auto outlets = info->outlets;
    info->outlets.clear();
    for (Outlet *o : outlets)
        object_free(o);

    Objects &o = objects();
    o.live.erase(x);
    handle_release(info->handle);
    delete info;
    std::memset(x, 0, sizeof(object_header));
    sysmem_freeptr(x);
}

} // namespace quarn

using namespace quarn;

void *object_alloc(class_record *c) { return allocate_object(class_info(c)); }

void *newobject(class_record *c) { return object_alloc(c); }

quarn_err object_free(void *x) {
    ObjectInfo *info = object_info(x);
    if (!info)
        return err_invalid_ptr;
    if (info->freeing)
        return err_none;
    if (info->cls->host_before_free && !info->cls->host_before_free(x))
        return err_none;
    object_destroy(x);
    return err_none;
}

void freeobject(void *x) { object_free(x); }

symbol *object_classname(void *x) {
    ClassInfo *c = class_info_of(x);
    return c ? c->name : empty_symbol();
}

int object_classname_compare(void *x, symbol *name) {
    ClassInfo *c = class_info_of(x);
    return c && c->name == name;
}

class_record *object_class(void *x) {
    ClassInfo *c = class_info_of(x);
    return c ? c->record : nullptr;
}
