// The stand-in host's own view of classes, objects and calls, shared by its
// areas (symbols, objects, dispatch, attributes, patch, dictionaries, JSON,
// audio). Nothing here is seen by plug-ins.
#pragma once

#include "quarn.h"
#include "text_hash.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// A plug-in's routines (handlers, perform routines, callbacks) take their
// own instance record first, not void *: the host calls them through a
// pointer whose first parameter is void *, passing the same address in the
// same register. clang's function-type check would flag each such call, so
// the functions that make them turn that check off, and only it.
#if defined(__clang__)
#define QUARN_CALLS_PLUGIN_ROUTINES __attribute__((no_sanitize("function")))
#else
#define QUARN_CALLS_PLUGIN_ROUTINES
#endif

namespace quarn {

// ---- Allocation failure -----------------------------------------------------

// Every allocation the host could not make, forced or real, is counted:
// whoever carries out a piece of work (quarn, a script line) compares the
// count before and after it to learn that memory ran out on the way, even
// where a plug-in or a host call took the failure in its stride.
void note_allocation_failure();
int64_t allocation_failure_count();

// No C++ exception leaves a host call: plug-ins are C code and cannot catch
// one. A host call whose work may allocate through a C++ container runs that
// work through guarded(), which turns a failed allocation (std::bad_alloc,
// or std::length_error for a size no container can hold) into the call's
// documented failure result: err_out_of_memory, or null. The work itself
// allocates before it changes anything, so that a failure leaves what it
// touched as it was.
template <class Work, class R = std::invoke_result_t<Work &>>
R guarded(std::type_identity_t<R> on_failure, Work &&work) noexcept {
    try {
        return std::forward<Work>(work)();
    } catch (const std::bad_alloc &) {
        note_allocation_failure();
        return on_failure;
    } catch (const std::length_error &) {
        note_allocation_failure();
        return on_failure;
    }
}

// Room for `extra` more elements in the vector v, so that as many push_backs
// allocate nothing: made before a change that must not fail half-way. It
// grows as push_back would (at least doubling), so a reserve before every
// push stays linear. Throws std::bad_alloc.
template <class Vector>
void reserve_more(Vector &v, size_t extra = 1) {
    if (v.capacity() - v.size() < extra)
        v.reserve(std::max(v.size() + extra, 2 * v.capacity()));
}

// Forcing an allocation failure, for tests: after `after` more allocations
// have succeeded, the next one fails (once). The host's own allocators ask
// allocation_fails() (memory blocks, object blocks, symbol texts); a test may
// replace operator new with one that asks it too, and so reach the
// containers. A negative value turns it off (the default).
void fail_allocation_after(int64_t after);
extern int64_t allocation_fault_countdown;
inline bool allocation_fails() {
    if (__builtin_expect(allocation_fault_countdown < 0, 1))
        return false;
    if (allocation_fault_countdown-- != 0)
        return false;
    note_allocation_failure();
    return true;
}

// ---- Calls with real argument types ---------------------------------------

// The C type of one argument (or of the result) of a bound routine. Point is
// the struct of two doubles that the mouse messages pass by value.
enum class Arg : uint8_t { Void, Pointer, Int16, Int32, Int64, Double, Point };

// The types after the instance, and the result type.
struct Signature {
    Arg result = Arg::Void;
    std::vector<Arg> args;
};

// A value of one argument, as the dispatcher passes it on.
struct ArgValue {
    Arg type = Arg::Pointer;
    union {
        void *p;
        int16_t i16;
        int32_t i32;
        int64_t i64;
        double d;
        point pt;
    };
    ArgValue() : p(nullptr) {}
    static ArgValue pointer(const void *v) { ArgValue a; a.type = Arg::Pointer; a.p = const_cast<void *>(v); return a; }
    static ArgValue int16(int16_t v) { ArgValue a; a.type = Arg::Int16; a.i16 = v; return a; }
    static ArgValue int32(int32_t v) { ArgValue a; a.type = Arg::Int32; a.i32 = v; return a; }
    static ArgValue int64(int64_t v) { ArgValue a; a.type = Arg::Int64; a.i64 = v; return a; }
    static ArgValue real(double v) { ArgValue a; a.type = Arg::Double; a.d = v; return a; }
    static ArgValue at(point v) { ArgValue a; a.type = Arg::Point; a.pt = v; return a; }
};

// Calls fn(x, args...) with each argument in its own type; returns the result
// widened to a pointer-sized integer (0 for Void). Implemented with libffi;
// allocates nothing.
intptr_t invoke(method fn, void *x, const Signature &sig, const std::vector<ArgValue> &args);

// The most arguments a bound routine takes after the instance.
constexpr size_t max_call_args = 48;

// A signature's libffi call interface, prepared once when a method is bound
// (invoke.cpp), so that a delivery only fills in the values.
struct PreparedCall;
// Null when the signature has more than max_call_args arguments or libffi
// refuses it.
std::shared_ptr<const PreparedCall> prepare_call(const Signature &sig);
// Calls fn(x, args...) through the prepared interface; args holds exactly
// the signature's arguments, each already of its type.
intptr_t invoke_prepared(method fn, void *x, const PreparedCall &call, const ArgValue *args);

// The signature the host uses for a private message of that name (the
// host's own calls: "assist", "inletinfo", "dsp64", "notify", ...), or null.
const Signature *private_signature(symbol *name);
void register_private_signature(const char *name, Signature sig);

// ---- Classes --------------------------------------------------------------

// The common signatures of bound messages, which a delivery calls directly
// through a function pointer of the right type (no libffi): no argument, one
// "long", one "float", one symbol, one object, or the selector-count-atoms
// list.
enum class DirectCall : uint8_t { None, NoArgs, Long, Float, Symbol, Object, List };

struct MethodEntry {
    symbol *name = nullptr;
    method fn = nullptr;
    std::vector<int16_t> types; // argument-type codes as bound
    bool is_private = false;
    Signature signature;        // how the host calls it
    // Set when the method is bound (host_class_addmethod, class_addmethod):
    // how a delivery calls it without allocating. An entry made without them
    // is called the slower way, through invoke.
    DirectCall direct = DirectCall::None;
    std::shared_ptr<const PreparedCall> prepared;
};

// Fills in m.direct and m.prepared from m.types and m.signature.
void prepare_method(MethodEntry &m);

struct ClassInfo {
    class_record *record = nullptr;
    symbol *name = nullptr;
    method constructor = nullptr;
    method destructor = nullptr;
    size_t size = 0;
    std::vector<int16_t> constructor_types;
    std::unordered_map<symbol *, MethodEntry> methods;
    std::vector<void *> attributes;                 // attribute objects, declaration order
    std::unordered_map<symbol *, void *> attribute_by_name;
    std::vector<std::pair<symbol *, void *>> sticky; // (property name, attribute-attribute)
    symbol *name_space = nullptr;                    // set by class_register
    bool signal = false;                             // z_add_signalmethod
    bool ui = false;
    // Host classes written in C++: host_init runs right after object_alloc
    // (own fields zero), host_free after the class's destructor, before the
    // memory goes back.
    void (*host_init)(void *x) = nullptr;
    void (*host_free)(void *x) = nullptr;
    // Host classes with shared ownership: object_free calls this first and
    // frees nothing when it returns false (the object lives on for another
    // owner or a retained reference; the class frees it later with
    // object_destroy).
    bool (*host_before_free)(void *x) = nullptr;

    // The method bound to s, or null. The entries found last are kept in a
    // small cache by symbol address: a delivery mostly asks for the same few
    // messages. The map's entries never move (methods are replaced in place,
    // never erased), so the cached pointers stay good.
    const MethodEntry *find(symbol *s) const {
        auto &slot = find_cache[(reinterpret_cast<uintptr_t>(s) >> 4) % find_cache_size];
        if (slot.first == s && s)
            return slot.second;
        auto it = methods.find(s);
        if (it == methods.end())
            return nullptr;
        slot = {s, &it->second};
        return &it->second;
    }
    static constexpr size_t find_cache_size = 8;
    mutable std::pair<symbol *, const MethodEntry *> find_cache[find_cache_size] = {};
};

ClassInfo *class_info(class_record *c);
// Classes made with setup (which takes no name) while a library loads get
// their names from the loader.
void set_loading_library(const std::string &basename);
std::vector<ClassInfo *> take_unnamed_classes();
void name_class(ClassInfo *c, symbol *name);
// Every class registered in a namespace.
std::vector<ClassInfo *> registered_classes(symbol *name_space);
ClassInfo *class_info_of(void *x); // class of a live object, or null

// A host class whose routines are C++ functions with explicit signatures.
ClassInfo *host_class_new(const char *name, size_t size, void (*host_free)(void *),
                          const char *name_space);
void host_class_addmethod(ClassInfo *c, const char *name, method fn, Signature sig);

// ---- Objects --------------------------------------------------------------

// A vector of plain values in 8 bytes (std::vector takes 24): the lists every
// object's bookkeeping carries, nearly always empty, cost less this way in
// the millions of objects a large JSON text makes. An empty one that never
// held anything is a null pointer; otherwise the pointer names one block, its
// size and capacity in front of the values. The part of std::vector's
// interface the host uses; allocation failure throws std::bad_alloc as
// std::vector's does.
template <class T>
class CompactVector {
    static_assert(std::is_trivially_copyable_v<T>, "CompactVector holds plain values");
    static_assert(alignof(T) <= 8, "CompactVector's values follow an 8-byte header");

public:
    using value_type = T;
    using iterator = T *;
    using const_iterator = const T *;

    CompactVector() = default;
    CompactVector(const CompactVector &o) { assign(o.begin(), o.end()); }
    CompactVector(CompactVector &&o) noexcept : block_(o.block_) { o.block_ = nullptr; }
    CompactVector &operator=(const CompactVector &o) {
        if (this != &o)
            assign(o.begin(), o.end());
        return *this;
    }
    CompactVector &operator=(CompactVector &&o) noexcept {
        std::swap(block_, o.block_);
        return *this;
    }
    ~CompactVector() {
        if (block_) // (nearly always null: no call then)
            std::free(block_);
    }
    operator std::vector<T>() const { return std::vector<T>(begin(), end()); }

    T *begin() { return data(); }
    T *end() { return data() + size(); }
    const T *begin() const { return data(); }
    const T *end() const { return data() + size(); }
    T *data() { return block_ ? block_->values() : nullptr; }
    const T *data() const { return block_ ? block_->values() : nullptr; }
    size_t size() const { return block_ ? block_->size : 0; }
    size_t capacity() const { return block_ ? block_->capacity : 0; }
    bool empty() const { return size() == 0; }
    void reserve(size_t n) {
        if (n > capacity())
            grow(n);
    }
    T &operator[](size_t i) { return data()[i]; }
    const T &operator[](size_t i) const { return data()[i]; }
    T &front() { return data()[0]; }
    T &back() { return data()[size() - 1]; }

    void clear() {
        if (block_)
            block_->size = 0;
    }
    void push_back(T v) { insert(end(), v); }
    T *insert(const T *pos, T v) {
        size_t at = static_cast<size_t>(pos - data()), n = size();
        if (n == capacity())
            grow(n + 1);
        T *d = data();
        std::memmove(d + at + 1, d + at, (n - at) * sizeof(T));
        d[at] = v;
        ++block_->size;
        return d + at;
    }
    T *erase(const T *pos) { return erase(pos, pos + 1); }
    T *erase(const T *first, const T *last) {
        T *d = data();
        size_t at = static_cast<size_t>(first - d), n = static_cast<size_t>(last - first);
        if (n == 0)
            return d + at;
        std::memmove(d + at, d + at + n, (size() - at - n) * sizeof(T));
        block_->size -= static_cast<uint32_t>(n);
        return d + at;
    }

private:
    struct Block {
        uint32_t size;
        uint32_t capacity;
        T *values() { return reinterpret_cast<T *>(this + 1); }
    };
    static_assert(sizeof(Block) == 8);

    void grow(size_t need) {
        size_t n = std::max<size_t>(need, capacity() ? 2 * capacity() : 2);
        if (n > UINT32_MAX)
            throw std::length_error("CompactVector");
        void *p = std::realloc(block_, sizeof(Block) + n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        bool fresh = !block_;
        block_ = static_cast<Block *>(p);
        if (fresh)
            block_->size = 0;
        block_->capacity = static_cast<uint32_t>(n);
    }
    void assign(const T *first, const T *last) {
        size_t n = static_cast<size_t>(last - first);
        if (n > capacity())
            grow(n);
        if (n)
            std::memmove(data(), first, n * sizeof(T));
        if (block_)
            block_->size = static_cast<uint32_t>(n);
    }

    Block *block_ = nullptr;
};

struct Outlet;
struct Proxy;
struct SignalState; // the audio area's per-object state

// What an object has only once it takes part in a patch or is named:
// outlets, inlets, cords, attachments, a registered name, a signal state.
// Most objects of the host's own classes (dictionaries, atom arrays) never
// get any, so it lives apart from ObjectInfo, made on first need.
struct ObjectLinks {
    CompactVector<Outlet *> outlets; // left to right
    CompactVector<Proxy *> proxies;  // in creation order
    int32_t *inlet_field = nullptr; // where proxies leave the current inlet number
    int32_t current_inlet = 0;
    int32_t signal_inlets = 0;      // z_dsp_setup
    SignalState *signal = nullptr;
    symbol *registered_space = nullptr;
    symbol *registered_name = nullptr;
    CompactVector<void *> clients;  // objects attached to this one
    CompactVector<void *> servers;  // objects this one is attached to
    // How many times a client left `clients`: a walk over a copy of the
    // clients asks again whether one is still attached only when this moved.
    uint32_t clients_left = 0;
    // The outlet of every cord that ends at this object, once per cord, in
    // the order the cords were made: freeing the object visits these alone.
    CompactVector<Outlet *> incoming;
};

struct ObjectInfo {
    void *object = nullptr;
    ClassInfo *cls = nullptr;
    uint32_t handle = 0;
    bool freeing = false;

    ObjectInfo() = default;
    ObjectInfo(const ObjectInfo &) = delete;
    ObjectInfo &operator=(const ObjectInfo &) = delete;
    ~ObjectInfo() { delete links_; }

    // The object's links, made on first use (throws std::bad_alloc).
    ObjectLinks &links() {
        if (!links_)
            links_ = new ObjectLinks;
        return *links_;
    }
    // The links to read: empty ones when the object has none yet.
    const ObjectLinks &peek_links() const { return links_ ? *links_ : no_links; }
    // False while the object has never had links: then no outlet, inlet,
    // cord, attachment, name or signal state is there to undo.
    bool has_links() const { return links_ != nullptr; }

private:
    ObjectLinks *links_ = nullptr;
    static const ObjectLinks no_links;
};

// The object's bookkeeping, or null when x is not a live host object.
ObjectInfo *object_info(void *x);

// The handle table (objects.cpp), read inline on every delivery: slot i of
// a handle holds the object and the slot's generation; the handle carries
// the generation it was made with in its top 8 bits. Slot 0 means none.
struct HandleSlot {
    void *object = nullptr;
    uint32_t generation = 0;
};
struct HandleTable {
    const HandleSlot *slots = nullptr; // moves when the table grows
    uint32_t count = 0;
};
extern HandleTable handle_table;
constexpr unsigned handle_slot_bits = 24;

// Resolves a handle as atoms hold it: null for none or a freed object.
inline void *handle_resolve(uint32_t handle) {
    uint32_t slot = handle & ((1u << handle_slot_bits) - 1);
    if (slot == 0 || slot >= handle_table.count)
        return nullptr;
    const HandleSlot &s = handle_table.slots[slot];
    return s.generation == (handle >> handle_slot_bits) ? s.object : nullptr;
}
uint32_t handle_of(void *x); // 0 when x is no live object
size_t live_object_count();  // objects allocated and not yet freed

// True while the object that had this handle is still there: not freed, and
// not a later object that happens to sit at the same address. Keep a handle
// (not just the pointer) wherever a call may free x before it is used again.
inline bool still_alive(void *x, uint32_t handle) { return x && handle && handle_resolve(handle) == x; }
// The room the bookkeeping record takes in front of each object.
constexpr size_t object_info_space = (sizeof(ObjectInfo) + 15) & ~size_t{15};
// x's bookkeeping when the handle still names x (the record is found from
// the handle's slot, with no look-up by address), else null.
inline ObjectInfo *live_object_info(void *x, uint32_t handle) {
    if (!still_alive(x, handle))
        return nullptr;
    return reinterpret_cast<ObjectInfo *>(static_cast<unsigned char *>(x) - object_info_space);
}

// The size of the memory block behind an object of that instance size (the
// host keeps its bookkeeping in the same block, in front of the object).
size_t object_block_size(size_t instance_size);
// Allocates an instance of the class (header filled, own fields zero).
void *allocate_object(ClassInfo *c);
// Runs a constructor of class c (call invokes it). When it gives no live
// object, the host releases the instances of c that this constructor
// allocated itself and left alive, each once, its destructor included.
// Constructions nest: what an inner constructor allocates is its own.
void *construct(ClassInfo *c, const std::function<void *()> &call);

// Frees x now, whatever host_before_free would say: the class's destructor,
// host_free, the free hooks, then the memory.
void object_destroy(void *x);
// object_free of x, a live object with an object header (its handle names
// it), found from its handle instead of looked up by address: for the
// host's own walks over the objects they own.
void object_free_live(void *x);
// Frees x, a live object that its caller owns (so no look-up of its handle)
// and that its class's host_before_free would let go (not asked): for a
// container dropping an atom array it holds.
void object_destroy_owned(void *x);

// Owns a host object (a dictionary, a box) and frees it with object_free
// when it goes, so that no object is left behind when an allocation throws.
struct ObjectFreer {
    void operator()(void *x) const { object_free(x); }
};
template <class T = void>
using OwnedObject = std::unique_ptr<T, ObjectFreer>;

// Owns a memory block the host handed out (sysmem_newptr, or a copy a host
// call made for its caller) and frees it with sysmem_freeptr when it goes.
struct HostMemoryFreer {
    void operator()(void *p) const { sysmem_freeptr(p); }
};
template <class T>
using HostMemory = std::unique_ptr<T, HostMemoryFreer>;

// Hooks run when any object is freed, before its memory goes (the patch area
// removes cords, the audio area leaves the chain, and so on).
void add_free_hook(void (*hook)(void *x, ObjectInfo *info));

// Number of memory blocks the host handed out so far (sysmem_newptr and
// friends, object allocations, handles).
int64_t allocation_count();
void note_allocation(); // counts a block that an area allocated itself

// Memory that the host keeps long and reads all over (the symbols' table and
// texts, the object slabs): fresh pages mapped for it, 2 MB aligned, in whole
// 2 MB, and marked for transparent huge pages before anything touches them
// (pages the heap has handed out before stay small however they are
// marked). Null when the system has no memory left. [any thread]
void *huge_pages(size_t bytes);
void huge_pages_free(void *block, size_t bytes); // bytes as given to huge_pages
// Bytes mapped by huge_pages and not yet given back (they are no heap
// memory: a count of the host's memory adds them).
size_t huge_pages_mapped();
// The size of one huge page: huge_pages maps whole ones.
constexpr size_t huge_page_bytes = size_t{2} << 20;

// Tables looked up at random (the symbols' table, a big dictionary's
// slots): a block of `huge_table_bytes` or more comes from huge_pages, so
// that look-ups spread over it miss the TLB far less; a smaller one from
// operator new. Throws std::bad_alloc.
constexpr size_t huge_table_bytes = size_t{4} << 20;
void *large_table_block(size_t bytes);
void large_table_block_free(void *block, size_t bytes); // bytes as given

// An allocator of large_table_block's blocks. Throws std::bad_alloc.
template <class T> struct LargeTableAllocator {
    using value_type = T;
    LargeTableAllocator() = default;
    template <class U> LargeTableAllocator(const LargeTableAllocator<U> &) {}
    T *allocate(size_t n) { return static_cast<T *>(large_table_block(n * sizeof(T))); }
    void deallocate(T *p, size_t n) { large_table_block_free(p, n * sizeof(T)); }
    template <class U> bool operator==(const LargeTableAllocator<U> &) const { return true; }
};

// Every live object of class c that has objects attached to it
// (object_attach_byptr), in the order of its handle's slot. Throws
// std::bad_alloc.
std::vector<void *> attached_objects_of_class(ClassInfo *c);

// ---- Attributes -----------------------------------------------------------

// The host's own storage of a "float64" attribute of x (its field at its
// offset): the values it holds, and storing values there as the host does
// for an attribute without a setter (no filter, no notification), in full
// double precision (atoms would carry 32 bits). For the host's colour
// setter, which finishes a colour and then stores it. An attribute of
// another type reads as nothing and is not written.
std::vector<double> attribute_float64_read(void *x, void *attribute);
void attribute_float64_write(void *x, void *attribute, const std::vector<double> &values);

// ---- Symbols --------------------------------------------------------------

symbol *symbol_from_index(uint32_t index); // null when out of range
// gensym of the n bytes at text (none of them NUL; text[n] need not be one).
symbol *intern_text(const char *text, size_t n);
symbol *empty_symbol();
// gensym for work that runs under guarded() or a caller that catches:
// throws std::bad_alloc where gensym gives no symbol for want of memory.
inline symbol *gensym_or_throw(const char *text) {
    symbol *s = gensym(text);
    if (!s)
        throw std::bad_alloc();
    return s;
}

// Interning in two steps, for a reader with many texts at hand: the hash of
// each text first, with symbol_prefetch(hash) to ask for the table's memory
// (once early, again just before), then intern_hashed for each. A look-up
// waits for two cache misses (the table's slot, then the symbol's text);
// asked for ahead, the misses of many texts overlap. The hash is
// symbol_hash (text_hash.h), keyed, so that no text from outside can choose
// where its symbol lies.
//
// The symbols' table: open addressing with linear probing over slots that
// keep the low half of a text's hash and its length (saturated) beside its
// symbol. Only symbols.cpp changes it; symbol_slots tells where it is now,
// so that symbol_prefetch below is a few inline instructions.
struct SymbolSlot {
    uint32_t hash = 0;
    uint32_t length = 0; // UINT32_MAX for that length or more
    symbol *sym = nullptr;
};
struct SymbolSlots {
    const SymbolSlot *slots = nullptr; // none before the first symbol
    size_t mask = 0;
};
extern SymbolSlots symbol_slots;
// Asks for the cache line at p, for reading. GCC drops a __builtin_prefetch
// whose only reason to run is a test of loaded values (a walk asking for the
// container a few entries ahead, step 1 below): on x86-64 the instruction
// itself is written out. Every read prefetch of the host goes through here.
inline void prefetch_line(const void *p) {
#if defined(__x86_64__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char *>(p)));
#else
    __builtin_prefetch(p);
#endif
}
// step 0: the slot's line; step 1: the slot read, its symbol's line asked for.
inline void symbol_prefetch(uint64_t hash, int step) {
    if (!symbol_slots.slots)
        return;
    const SymbolSlot &s = symbol_slots.slots[hash & symbol_slots.mask];
    if (step == 0)
        prefetch_line(&s);
    else if (s.sym && s.hash == static_cast<uint32_t>(hash))
        prefetch_line(s.sym);
}
// intern_text of a text whose symbol_hash is hash.
symbol *intern_hashed(const char *text, size_t n, uint64_t hash);

// Whether the first and the last sizeof(Word) bytes of a and b (n of them,
// sizeof(Word) <= n) are the same: all n bytes when n <= 2 * sizeof(Word).
template <class Word> bool same_ends(const char *a, const char *b, size_t n) {
    Word a0, a1, b0, b1;
    std::memcpy(&a0, a, sizeof(Word));
    std::memcpy(&b0, b, sizeof(Word));
    std::memcpy(&a1, a + n - sizeof(Word), sizeof(Word));
    std::memcpy(&b1, b + n - sizeof(Word), sizeof(Word));
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Whether the n bytes at a and b are the same: up to 64 bytes eight at a
// time, the last eight loaded where they end (overlapping), and no call (most
// symbols are short), else memcmp.
inline bool same_bytes(const char *a, const char *b, size_t n) {
    if (n > 16) {
        if (n > 64)
            return std::memcmp(a, b, n) == 0;
        uint64_t differ = 0;
        for (size_t i = 0; i + 8 < n; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            differ |= x ^ y;
        }
        uint64_t x, y;
        std::memcpy(&x, a + n - 8, 8);
        std::memcpy(&y, b + n - 8, 8);
        return (differ | (x ^ y)) == 0;
    }
    if (n >= 8)
        return same_ends<uint64_t>(a, b, n);
    if (n >= 4)
        return same_ends<uint32_t>(a, b, n);
    if (n == 0)
        return true;
    return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]; // n is 1 to 3
}

// ---- Message text ---------------------------------------------------------

// Words to atoms as the host reads message text; false for an open quote.
bool parse_text(const char *text, std::vector<atom> &out);
// Atoms to message text (flags as atom_gettext takes them).
std::string atoms_to_text(int32_t argc, const atom *argv, int32_t flags);

// ---- Console --------------------------------------------------------------

struct ConsoleLine {
    enum Kind { Post, Error, Probe, Runner } kind = Post;
    std::string class_name; // empty when attributed to no object
    std::string text;
};

// The transcript line as quarn prints it: one line, a line feed or carriage
// return inside it written as its picture (U+240A, U+240D).
std::string format_line(const ConsoleLine &line);
// Sends a line to the sink. Never throws: a line that finds no memory on
// its way is lost and counted as a failed allocation (so is one of
// console_postf).
void console_emit(ConsoleLine line);
// Every line goes to the sink as it happens (quarn prints them); the host
// also keeps them so that tests can read them.
void console_set_sink(std::function<void(const ConsoleLine &)> sink);
// Puts sink in place of the current one and gives back the one it replaced
// (empty: lines were kept), to be put back the same way. Allocates nothing.
std::function<void(const ConsoleLine &)> console_exchange_sink(std::function<void(const ConsoleLine &)> sink);
std::vector<ConsoleLine> console_take(); // the kept lines, cleared
void console_postf(void *x, ConsoleLine::Kind kind, const char *format, va_list ap);

// ---- Messages -------------------------------------------------------------

// A message at inlet of x, as a cord or a script brings it: bound handlers
// first, then attribute messages, then "anything", else a console error.
// Private handlers are never reached this way.
void deliver(void *x, int32_t inlet, symbol *s, int32_t argc, const atom *argv);
// The same for a destination known by its handle too (a cord's): nothing
// happens when the handle no longer names x.
void deliver(void *x, uint32_t handle, int32_t inlet, symbol *s, int32_t argc, const atom *argv);

// Calls a bound method with atoms converted to its argument types.
intptr_t call_with_atoms(void *x, const MethodEntry &m, symbol *s, int32_t argc,
                         const atom *argv);

// ---- Patch ----------------------------------------------------------------

struct Cord {
    void *destination;
    int32_t inlet;
    uint32_t handle = 0; // the destination's
};

struct CordIndex; // patch.cpp

struct Outlet {
    object_header header;
    void *owner;
    symbol *type; // null: any message
    // The cords in the order they were made. A deleted cord leaves a gap
    // (destination null, handle 0), which whoever reads the cords skips,
    // until the gaps are many and patch.cpp closes them up: deleting a cord
    // of an outlet that feeds many moves none of the others.
    std::vector<Cord> cords;
    uint32_t gaps = 0;
    // Where each cord lies, by its destination's handle, once the outlet
    // feeds many cords (patch.cpp), so that finding one costs the same
    // however many there are; null before, or when it found no memory.
    CordIndex *index = nullptr;
};

struct Proxy {
    object_header header;
    void *owner;
    int32_t inlet;
    int32_t *stuffloc;
};

int32_t inlet_count(void *x);
int32_t outlet_count(void *x);
Outlet *outlet_at(void *x, int32_t index); // counted from 0 at the left
int32_t outlet_index(Outlet *o);

// Cords fan out in the order they were made. Connecting tells both ends
// ("patchlineupdate" to the source where bound).
quarn_err connect(void *source, int32_t outlet, void *destination, int32_t inlet);
quarn_err disconnect(void *source, int32_t outlet, void *destination, int32_t inlet);

// Nested deliveries past this depth are dropped with one console error.
constexpr int max_delivery_depth = 256;

// ---- Dictionaries and JSON -----------------------------------------------

// No dictionary is nested deeper than this (atom arrays count as a level
// too): the syntax reader and the JSON reader refuse deeper text, and
// appending refuses a value that would go deeper, so that every recursive
// walk over a dictionary stays far from the end of the stack.
constexpr int max_dictionary_depth = 256;

// The JSON reader and writer (json area). parse gives a new dictionary or
// null with a reason; write gives the JSON text of the dictionary.
dictionary *json_parse_dictionary(const char *text, size_t length, std::string *error);
bool json_write_dictionary(const dictionary *d, std::string &out);

// ---- Queue ----------------------------------------------------------------

// Runs the queue elements set so far (and those they set), between events.
void run_queue();

// ---- User interface --------------------------------------------------------

// The host colour that an attribute of class c follows by default
// (class_parameter_register_default_color): its name and its value, which a
// new box of the class gets instead of the declared default; false when the
// attribute follows none.
bool class_host_colour(ClassInfo *c, symbol *attribute, symbol **name, jrgba *colour);

// The creation arguments of a box of class c (runtime/ui/saved_state.cpp). A
// class with class_flag_saved_state gets its saved state as a dictionary
// among them: the one the arguments hold (a box of a saved patch), else a
// new one made as a patcher makes one for a new box (every attribute's
// "default" or "defaultname", or the host colour it follows, in declaration
// order; then the "@name value..." arguments), after the typed arguments.
// That dictionary goes when this object does. Other classes get the
// arguments as given.
class BoxArguments {
public:
    BoxArguments(ClassInfo *c, int32_t argc, atom *argv);
    ~BoxArguments();
    BoxArguments(const BoxArguments &) = delete;
    BoxArguments &operator=(const BoxArguments &) = delete;
    int32_t argc() const { return argc_; }
    atom *argv() const { return argv_; }

private:
    std::vector<atom> atoms_;
    dictionary *made_ = nullptr;
    int32_t argc_;
    atom *argv_;
};

// ---- Embedding: loading plug-ins and making boxes --------------------------

// Opens one plug-in library and calls its main once. False with the
// loader's reason when it is no plug-in (or, unopened, no regular file).
bool load_plugin(const std::string &path, std::string *error);
// Every *.kbx in the folder (and the class-name aliases file there); the
// failures are listed ("FOLDER/FILE: REASON"), the others loaded.
int load_plugin_folder(const std::string &folder, std::vector<std::string> *errors);
// Several folders searched in order, as a shell searches its path: a file
// name already loaded from an earlier folder is skipped, and an alias that
// an earlier folder's aliases.txt gave keeps its class. A folder of more
// than 4096 plug-ins is skipped whole, and an aliases.txt larger than 1 MiB
// (or holding a NUL byte, unreadable or no regular file) gives no alias;
// each is listed.
// Returns the number of plug-ins loaded.
int load_plugin_folders(const std::vector<std::string> &folders, std::vector<std::string> *errors);
// The plug-in folder of this build (set at compile time): the shipped
// plug-ins only.
std::string default_plugin_folder();
// The folders quarn loads when none are named: those of $QUARN_PLUGINS
// (separated by ':', empty ones ignored), else the build's.
std::vector<std::string> default_plugin_folders();
// Creates an object as a user typing "CLASS ARG..." into a box would (box
// namespace, class-name aliases applied). Null when the class is unknown
// (*unknown set) or its constructor gave no object.
void *box_new(symbol *class_name, int32_t argc, atom *argv, bool *unknown);

} // namespace quarn
