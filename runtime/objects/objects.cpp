// Objects: allocation, handles, freeing, and the questions every object
// answers (its class, its class name).
//
// Every object the host hands out is one block: its bookkeeping record, then
// the object. Blocks come from size-classed slabs (object_slabs.h), whose
// chunk table tells at once whether a pointer is the start of a host object;
// the sanitizer build takes each block from the system allocator instead and
// keeps a table of the live objects by address (LiveTable), so that
// AddressSanitizer sees every object. Each object also has a 32-bit handle,
// which is what object atoms hold: a slot number and a generation. When the
// object is freed the slot's generation moves on, so an old handle resolves
// to nothing, never to a dangling pointer or to a later object in the same
// slot.
#include "internal.h"
#include "object_slabs.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace quarn {
namespace {

constexpr uint32_t slot_bits = handle_slot_bits;
constexpr uint32_t slot_mask = (1u << slot_bits) - 1;
constexpr uint32_t max_generation = 0xff;
constexpr uint32_t object_magic = 0x51524e4fu;

using Slot = HandleSlot;

#ifndef QUARN_OBJECT_SLABS
// The live objects by address: open addressing with linear probing over a
// power-of-two table at most half full, since every host call that takes an
// object asks it. Removal shifts the entries after it back (no deleted
// marks), so probes stay short however many objects come and go.
class LiveTable {
public:
    ObjectInfo *find(const void *x) const {
        if (!x || used_ == 0)
            return nullptr;
        for (size_t i = slot(x);; i = (i + 1) & mask_) {
            const Entry &e = entries_[i];
            if (e.key == x)
                return e.info;
            if (!e.key)
                return nullptr;
        }
    }
    // Room for one more entry, so that insert allocates nothing.
    void reserve_one() {
        if (2 * (used_ + 1) > entries_.size())
            grow();
    }
    void insert(void *x, ObjectInfo *info) {
        reserve_one();
        size_t i = slot(x);
        while (entries_[i].key)
            i = (i + 1) & mask_;
        entries_[i] = Entry{x, info};
        ++used_;
    }
    void erase(const void *x) {
        if (!x || used_ == 0)
            return;
        size_t i = slot(x);
        for (;; i = (i + 1) & mask_) {
            if (entries_[i].key == x)
                break;
            if (!entries_[i].key)
                return;
        }
        // Every entry after the hole up to the next empty slot moves back
        // into it unless its own home lies after the hole (cyclically).
        for (size_t j = (i + 1) & mask_;; j = (j + 1) & mask_) {
            const Entry &e = entries_[j];
            if (!e.key)
                break;
            size_t home = slot(e.key);
            if (((j - home) & mask_) >= ((j - i) & mask_)) {
                entries_[i] = e;
                i = j;
            }
        }
        entries_[i] = Entry{};
        --used_;
    }

private:
    struct Entry {
        const void *key = nullptr;
        ObjectInfo *info = nullptr;
    };
    // Objects in the same 4 KB of memory keep their order in the same 4 KB
    // of the table (256 slots, one per 16 bytes), and the 4 KB blocks are
    // spread by a multiplicative hash. Objects made and freed together thus
    // share cache lines and pages of the table, where a plain hash of the
    // address would miss the cache on nearly every call.
    static constexpr unsigned block_bits = 8;
    size_t slot(const void *x) const {
        uintptr_t a = reinterpret_cast<uintptr_t>(x);
        uint64_t block = (static_cast<uint64_t>(a >> 12) * 0x9e3779b97f4a7c15ull) >> shift_;
        return static_cast<size_t>((block << block_bits) | ((a >> 4) & ((1u << block_bits) - 1))) & mask_;
    }
    void grow() {
        size_t n = entries_.empty() ? 4096 : entries_.size() * 2;
        std::vector<Entry> old(n); // allocated before anything changes
        old.swap(entries_);
        mask_ = n - 1;
        shift_ = 64 - (static_cast<unsigned>(__builtin_ctzll(n)) - block_bits);
        used_ = 0;
        for (const Entry &e : old)
            if (e.key)
                insert(const_cast<void *>(e.key), e.info);
    }
public:
    size_t size() const { return used_; }

private:
    std::vector<Entry> entries_;
    size_t mask_ = 0, used_ = 0;
    unsigned shift_ = 60;
};
#endif

struct Objects {
#ifndef QUARN_OBJECT_SLABS
    LiveTable live;
#endif
    size_t live_count = 0;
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
        handle_table = HandleTable{o.slots.data(), static_cast<uint32_t>(o.slots.size())};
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
        try {
            o.free_slots.push_back(slot);
        } catch (const std::bad_alloc &) {
            // The slot is retired early: freeing never fails.
        }
    }
}

// The constructor running now (the innermost one when constructors make
// objects themselves): the handles of the instances of its class that it
// allocates, so that the host can release them when it returns no object.
// Handles, not pointers: a block the constructor freed may come back as
// another object before it returns.
struct Construction {
    ClassInfo *cls;
    std::vector<uint32_t> made;
};
Construction *current_construction = nullptr;

} // namespace

HandleTable handle_table;

// The bookkeeping record sits in the same block as the object, just before
// it: one allocation instead of two, and the record shares the cache lines
// and pages of the object it describes (calls on an object nearly always read
// both). Overruns past the object still reach the end of the block.
constexpr size_t info_space = object_info_space;

const ObjectLinks ObjectInfo::no_links;

ObjectInfo *object_info(void *x) {
    if (!x)
        return nullptr;
#ifdef QUARN_OBJECT_SLABS
    // A free block's record starts with its free-list link, never x.
    auto *info = static_cast<ObjectInfo *>(slabs::block_before(x, info_space));
    return info && info->object == x ? info : nullptr;
#else
    return objects().live.find(x);
#endif
}

size_t live_object_count() { return objects().live_count; }


uint32_t handle_of(void *x) {
    ObjectInfo *info = object_info(x);
    return info ? info->handle : 0;
}

ClassInfo *class_info_of(void *x) {
    ObjectInfo *info = object_info(x);
    return info ? info->cls : nullptr;
}

void add_free_hook(void (*hook)(void *x, ObjectInfo *info)) { objects().free_hooks.push_back(hook); }

void *construct(ClassInfo *c, const std::function<void *()> &call) {
    Construction self{c, {}};
    Construction *outer = current_construction;
    current_construction = &self;
    auto release_made = [&] {
        for (uint32_t h : self.made)
            if (void *m = handle_resolve(h)) // not freed by the constructor itself
                object_destroy(m);
    };
    void *x = nullptr;
    try {
        x = call();
    } catch (...) {
        // Memory ran out on the way in (a constructor's own host calls
        // throw nothing): what it allocated goes.
        current_construction = outer;
        release_made();
        throw;
    }
    current_construction = outer;
    if (x && object_info(x))
        return x;
    release_made();
    return nullptr;
}

namespace {

// A block for the record and an object of `bytes` - info_space bytes, the
// object's part zero (the record is constructed in place).
unsigned char *block_new(size_t bytes) {
#ifdef QUARN_OBJECT_SLABS
    note_allocation();
    auto *block = static_cast<unsigned char *>(slabs::allocate(bytes));
    if (block)
        std::memset(block + info_space, 0, bytes - info_space);
    else
        note_allocation_failure();
    return block;
#else
    return static_cast<unsigned char *>(sysmem_newptrclear(bytes));
#endif
}

void block_free(void *block) {
#ifdef QUARN_OBJECT_SLABS
    slabs::release(block);
#else
    sysmem_freeptr(block);
#endif
}

} // namespace

size_t object_block_size(size_t instance_size) {
    return info_space + (instance_size < sizeof(object_header) ? sizeof(object_header) : instance_size);
}

void *allocate_object(ClassInfo *c) {
    if (!c)
        return nullptr;
    size_t size = c->size < sizeof(object_header) ? sizeof(object_header) : c->size;
    unsigned char *block = block_new(info_space + size);
    if (!block)
        return nullptr;
    void *x = block + info_space;
    uint32_t handle = 0;
    if (!guarded(false, [&] {
            handle = handle_new(x);
#ifndef QUARN_OBJECT_SLABS
            if (handle)
                objects().live.reserve_one();
#endif
            return true;
        })) {
        if (handle)
            handle_release(handle);
        handle = 0;
    }
    if (!handle) {
        block_free(block);
        return nullptr;
    }
    auto *header = static_cast<object_header *>(x);
    header->o_class = c->record;
    header->o_handle = handle;
    header->o_magic = object_magic;
    auto *info = new (block) ObjectInfo;
    info->object = x;
    info->cls = c;
    info->handle = handle;
#ifndef QUARN_OBJECT_SLABS
    objects().live.insert(x, info);
#endif
    ++objects().live_count;
    if (current_construction && current_construction->cls == c) {
        // When this finds no memory, the object is not released by the host
        // if the constructor gives no object: a leak in a failure on a
        // failure, never a crash.
        guarded(false, [&] {
            current_construction->made.push_back(handle);
            return true;
        });
    }
    // An object whose own set-up found no memory is no object.
    if (c->host_init && !guarded(false, [&] {
            c->host_init(x);
            return true;
        })) {
        object_destroy(x);
        return nullptr;
    }
    return x;
}

void free_hooks_run(void *x, ObjectInfo *info) {
    // By index: a hook may add hooks (lazily initialised areas).
    auto &hooks = objects().free_hooks;
    for (size_t i = 0; i < hooks.size(); ++i)
        hooks[i](x, info);
}

namespace {

// object_destroy for a live object whose record the caller has looked up.
void destroy(void *x, ObjectInfo *info) {
    info->freeing = true;
    ClassInfo *c = info->cls;

    // An object that never had links has nothing for the hooks to undo.
    if (info->has_links()) {
        // Tell the attached objects first, while x still answers questions.
        if (!info->peek_links().clients.empty())
            object_notify(x, common_symbols_gettable()->s_free, nullptr);
        free_hooks_run(x, info); // attachments, registrations, cords, signal chain
    }

    if (c->destructor) {
        Signature none;
        invoke(c->destructor, x, none, {});
    }
    if (c->host_free)
        c->host_free(x);

    // Proxies and outlets the plug-in left behind are the host's to free.
    if (info->has_links() && !info->peek_links().proxies.empty()) {
        auto proxies = info->links().proxies;
        for (Proxy *p : proxies)
            object_free(p);
    }
    if (info->has_links() && !info->peek_links().outlets.empty()) {
        auto outlets = info->links().outlets;
        info->links().outlets.clear();
        for (Outlet *o : outlets)
            object_free(o);
    }

    Objects &o = objects();
#ifndef QUARN_OBJECT_SLABS
    o.live.erase(x);
#endif
    --o.live_count;
    handle_release(info->handle);
    info->~ObjectInfo();
    std::memset(x, 0, sizeof(object_header));
    block_free(reinterpret_cast<unsigned char *>(x) - info_space);
}

} // namespace

void object_destroy(void *x) {
    ObjectInfo *info = object_info(x);
    if (!info || info->freeing)
        return;
    destroy(x, info);
}

} // namespace quarn

using namespace quarn;

void *object_alloc(class_record *c) { return allocate_object(class_info(c)); }

void *newobject(class_record *c) { return object_alloc(c); }

namespace {

void free_object(void *x, ObjectInfo *info) {
    if (info->freeing)
        return;
    const uint32_t handle = info->handle;
    if (info->cls->host_before_free && !info->cls->host_before_free(x))
        return;
    // host_before_free may have freed x itself meanwhile (or anything else):
    // look it up again, by its handle, rather than trust info.
    if (ObjectInfo *now = live_object_info(x, handle); now && !now->freeing)
        destroy(x, now);
}

} // namespace

void quarn::object_free_live(void *x) {
    uint32_t handle = static_cast<object_header *>(x)->o_handle;
    if (ObjectInfo *info = live_object_info(x, handle))
        free_object(x, info);
}

void quarn::object_destroy_owned(void *x) {
    auto *info = reinterpret_cast<ObjectInfo *>(static_cast<unsigned char *>(x) - info_space);
    if (!info->freeing)
        destroy(x, info);
}

quarn_err object_free(void *x) {
    ObjectInfo *info = object_info(x);
    if (!info)
        return err_invalid_ptr;
    free_object(x, info);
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
