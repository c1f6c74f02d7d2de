// The dictionary area's own view of dictionaries and atom arrays, shared by
// dictionary.cpp, atomarray.cpp, dict_registry.cpp, dict_syntax.cpp and
// dict_outlet.cpp. Nothing here is seen outside the area.
//
// Containers. Dictionaries and atom arrays are both containers: each records
// the container that holds it (its owner), or none. A container owns the
// containers among its values and frees them with itself; object atoms of any
// other class are plain references. The nesting depth of containers never
// passes max_dictionary_depth, so every recursive walk here is bounded.
//
// Ownership of a dictionary has a second side, the registry's: owner
// references (1 from dictionary_new, +1 each time a registration hands an
// existing dictionary to another owner), retains (findregistered_retain) and
// a registered name. A dictionary whose container still holds it is never
// destroyed by an object_free from elsewhere.
#pragma once

#include "internal.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace quarn::dict {

enum class NodeKind : uint8_t { Dictionary, AtomArray };

// What dictionaries and atom arrays share.
// The node is the first member of its container's body, which sits right
// after the object header (see dict_of, array_of).
struct Node {
    Node *owner = nullptr; // the container holding this one, or none
    uint32_t nested = 0;   // values (or atoms) that are containers
    NodeKind kind = NodeKind::Dictionary;
};

// One dictionary entry. A deleted entry keeps its place, with a null key (or
// deleted_key in an indexed table), until the entries are compacted.
struct Entry {
    symbol *key;
    Node *node; // the container the value holds, or null for a plain atom
    atom value; // the plain atom, or the object atom of node
};

// The key of a deleted slot of an indexed table: no symbol's address.
inline symbol *deleted_key() { return reinterpret_cast<symbol *>(uintptr_t{1}); }
// Whether an entry with this key holds a value (not empty, not deleted).
inline bool live_key(const symbol *key) { return reinterpret_cast<uintptr_t>(key) > 1; }

// The memory of the containers' vectors (entries, atoms). Small blocks come
// from the host's object slabs where it has them (no per-block header, a
// free list per size), as the containers themselves do; the others are
// large_table_block's (huge pages for a large dictionary's slots). Throws
// std::bad_alloc like operator new.
void *table_block(size_t bytes);
void table_block_free(void *block, size_t bytes);

template <class T> struct TableAllocator {
    using value_type = T;
    TableAllocator() = default;
    template <class U> TableAllocator(const TableAllocator<U> &) {}
    T *allocate(size_t n) { return static_cast<T *>(table_block(n * sizeof(T))); }
    void deallocate(T *p, size_t n) { table_block_free(p, n * sizeof(T)); }
    template <class U> bool operator==(const TableAllocator<U> &) const { return true; }
};

// A dictionary's entries, in one of two forms.
// Small (mask 0): `slots` holds the entries in entry order and is searched
// in order: cheaper in time and memory for the many small dictionaries.
// Indexed (mask != 0): `slots` is an open-addressing table of mask + 1 slots
// keyed by symbol address, linear probing, each slot holding the whole entry,
// so that a look-up reads one slot (one cache miss) and nothing else; `order`
// lists the slots in entry order. A deleted slot stays deleted (it is not
// reused) until the table is rebuilt, so `order` never names a slot that
// another key took meanwhile.
struct EntryTable {
    std::vector<Entry, TableAllocator<Entry>> slots;
    std::vector<uint32_t> order;
    uint32_t mask = 0;

    bool indexed() const { return mask != 0; }
    // Places in entry order, deleted ones among them.
    size_t places() const { return indexed() ? order.size() : slots.size(); }
    Entry &at(size_t place) { return slots[indexed() ? order[place] : place]; }
    const Entry &at(size_t place) const { return slots[indexed() ? order[place] : place]; }
    // f(entry) for each live entry, in entry order.
    template <class F> void each(F &&f) const {
        size_t n = places();
        for (size_t p = 0; p < n; ++p) {
            // Entry order jumps about the slots: ask for a slot a few places
            // ahead, so that a walk of a large table waits on no cache miss.
            if (indexed() && p + walk_ahead < n)
                prefetch_line(&slots[order[p + walk_ahead]]);
            if (const Entry &e = at(p); live_key(e.key))
                f(e);
        }
    }
    static constexpr size_t walk_ahead = 8;
};

struct DictBody {
    Node node;
    EntryTable table;
    uint32_t live = 0; // entries with a key (the other places are holes)
    // The place (in entry order) where the last look-up in order found its
    // key: walks in key order (the usual way through a dictionary) then find
    // the next key without hashing.
    mutable uint32_t cursor = 0;
    // The registry's side.
    int32_t refs = 1;        // owner references; 0: dying, only retains keep it
    int32_t retained = 0;
    symbol *name = nullptr;
};

// The atoms of an atom array: up to `local_capacity` in place (an [x, y]
// pair, a short list: no block of their own), more in a table block. Only
// what the containers use of a vector.
class AtomVector {
public:
    static constexpr size_t local_capacity = 4;

    AtomVector() = default;
    AtomVector(const AtomVector &) = delete;
    // Makes this a copy of other's atoms; throws std::bad_alloc with this
    // unchanged.
    AtomVector &operator=(const AtomVector &other) {
        if (this != &other) {
            AtomVector copy;
            copy.reserve(other.size_);
            std::memcpy(copy.data(), other.data(), other.size_ * sizeof(atom));
            copy.size_ = other.size_;
            swap(copy);
        }
        return *this;
    }
    ~AtomVector() {
        if (capacity_ > local_capacity)
            table_block_free(heap_, capacity_ * sizeof(atom));
    }

    atom *data() { return capacity_ > local_capacity ? heap_ : local_; }
    const atom *data() const { return capacity_ > local_capacity ? heap_ : local_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    atom &operator[](size_t i) { return data()[i]; }
    const atom &operator[](size_t i) const { return data()[i]; }
    atom *begin() { return data(); }
    atom *end() { return data() + size_; }
    const atom *begin() const { return data(); }
    const atom *end() const { return data() + size_; }

    // Room for n atoms; throws std::bad_alloc with this unchanged.
    void reserve(size_t n) {
        if (n <= capacity_)
            return;
        if (n > UINT32_MAX)
            throw std::bad_alloc();
        auto *block = static_cast<atom *>(table_block(n * sizeof(atom)));
        std::memcpy(block, data(), size_ * sizeof(atom));
        if (capacity_ > local_capacity)
            table_block_free(heap_, capacity_ * sizeof(atom));
        heap_ = block;
        capacity_ = static_cast<uint32_t>(n);
    }
    // After reserve: allocates nothing.
    void push_back(const atom &a) {
        if (size_ == capacity_)
            reserve(capacity_ * 2);
        data()[size_++] = a;
    }
    atom *erase(atom *at) {
        std::memmove(at, at + 1, static_cast<size_t>(end() - at - 1) * sizeof(atom));
        --size_;
        return at;
    }
    void swap(AtomVector &other) {
        // The union as bytes: whichever member each holds.
        unsigned char mine[sizeof local_];
        std::memcpy(mine, local_, sizeof mine);
        std::memcpy(local_, other.local_, sizeof mine);
        std::memcpy(other.local_, mine, sizeof mine);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

private:
    union {
        atom *heap_;
        atom local_[local_capacity] = {}; // (whole: swap copies the union as bytes)
    };
    uint32_t size_ = 0;
    uint32_t capacity_ = local_capacity;
};

struct ArrayBody {
    Node node;
    AtomVector atoms;
};

} // namespace quarn::dict

struct dictionary {
    object_header header;
    alignas(quarn::dict::DictBody) unsigned char storage[sizeof(quarn::dict::DictBody)];
};

struct atomarray {
    object_header header;
    alignas(quarn::dict::ArrayBody) unsigned char storage[sizeof(quarn::dict::ArrayBody)];
};

namespace quarn::dict {

inline DictBody &body(dictionary *d) { return *std::launder(reinterpret_cast<DictBody *>(d->storage)); }
inline const DictBody &body(const dictionary *d) {
    return *std::launder(reinterpret_cast<const DictBody *>(d->storage));
}
inline ArrayBody &body(atomarray *a) { return *std::launder(reinterpret_cast<ArrayBody *>(a->storage)); }
inline const ArrayBody &body(const atomarray *a) {
    return *std::launder(reinterpret_cast<const ArrayBody *>(a->storage));
}

// The host classes, made on first use.
ClassInfo *dictionary_class();
ClassInfo *atomarray_class();

// The object as a dictionary / atom array when it is one (by its header's
// class), else null. obj must be null or a live object.
dictionary *as_dictionary(const void *obj);
atomarray *as_atomarray(const void *obj);

// The container whose node n is (the node is the first member of the body,
// which is the storage after the header, at the same offset in both kinds:
// dict_of(n) is the object's address whichever kind n is).
static_assert(offsetof(dictionary, storage) == offsetof(atomarray, storage));
inline dictionary *dict_of(const Node *n) {
    return reinterpret_cast<dictionary *>(reinterpret_cast<uintptr_t>(n) - offsetof(dictionary, storage));
}
inline atomarray *array_of(const Node *n) {
    return reinterpret_cast<atomarray *>(reinterpret_cast<uintptr_t>(n) - offsetof(atomarray, storage));
}
// The object this node belongs to.
inline object_header *object_of(const Node *n) {
    return n->kind == NodeKind::Dictionary ? &dict_of(n)->header : &array_of(n)->header;
}

// The class records of the two kinds of container, set as their classes
// are made (null before: no object has such a class yet).
extern const class_record *dictionary_record;
extern const class_record *atomarray_record;

// The container an object is, or null for any other object (obj null or
// live). Inline: every walk over containers asks it for each value.
inline Node *node_of_object(const void *obj) {
    if (!obj)
        return nullptr;
    const class_record *c = static_cast<const object_header *>(obj)->o_class;
    if (c == dictionary_record)
        return &body(static_cast<dictionary *>(const_cast<void *>(obj))).node;
    if (c == atomarray_record)
        return &body(static_cast<atomarray *>(const_cast<void *>(obj))).node;
    return nullptr;
}
// The container an atom holds, or null for any other atom.
inline Node *node_of_atom(const atom &a) {
    return a.a_type == atomtype_object ? node_of_object(handle_resolve(a.a_w.w_obj)) : nullptr;
}
atom object_atom(const Node *n);

inline bool dying(const Node *n) { return n->kind == NodeKind::Dictionary && body(dict_of(n)).refs <= 0; }

// Levels of containers from the root down to n (a root counts 1).
int depth(const Node *n);
// Levels of containers from n down to its deepest (a flat container counts 1).
int height(const Node *n);
// Whether n is of, or of's owner, or its owner's owner, ...
bool is_self_or_ancestor(const Node *n, const Node *of);

// Whether atom a may become a value `levels` levels below parent (parent null:
// below nothing): not a container that would hold itself, not too deep.
quarn_err check_child(const Node *parent, int levels, const atom &a);
// After check_child: the atom as parent stores it. A container nothing owns
// (and not dying) is taken over unless copy; otherwise a deep copy is stored.
// Returns the stored container, or null for a plain atom.
Node *adopt_child(Node *parent, const atom &a, bool copy, atom *stored);

// New containers, owned by nothing.
dictionary *new_dictionary();
// The atoms, whose containers the checks have admitted; see adopt_child.
atomarray *new_atomarray(int32_t argc, const atom *argv, bool copy);
Node *clone_node(const Node *n);
dictionary *clone_dictionary(const dictionary *d);
bool nodes_equal(const Node *a, const Node *b);

// A container a container lets go of (entry deleted, replaced, cleared, or
// the holder freed): unlinked from its owner, then object_free, which frees
// it unless the registry keeps it for another owner or a retain.
void drop_node(Node *n);
// Asks for the memory that freeing the container object x reads first (its
// bookkeeping record, header and body: every cache line of the object's
// first 144 bytes and the record before it), for walks that drop one
// container after another.
inline void prefetch_container(const void *x) {
    if (!x)
        return;
    const char *record = static_cast<const char *>(x) - object_info_space;
    for (size_t at = 0; at < object_info_space + 144; at += 48) // (lines of 64: none skipped)
        prefetch_line(record + at);
}
// A container destroyed while its holder still holds it (only a forced
// destroy does that) leaves its holder first, so that the holder never
// reaches freed memory.
void leave_owner(Node *n);

// A dictionary made at once from (key, value) pairs in order, as appending
// them one by one would make it: a key given again keeps its first place and
// takes the later value. The containers among the values must be owned by
// nothing and not dying, and must keep within max_dictionary_depth one level
// below a root; the dictionary takes them over. Null when memory runs out
// (the values are then still the caller's). When no key comes twice and the
// dictionary has no index, entry i of its table holds item i's value.
struct KeyedAtom {
    symbol *key;
    atom value;
    Node *node; // the container that value holds, or null for a plain atom
};
dictionary *build_dictionary(const KeyedAtom *items, size_t count);
// Whether a key may come twice among items (exact up to the size of a
// dictionary with no index; above it, always true). build_dictionary frees
// a container that a later value under the same key replaces.
bool keys_may_repeat(const KeyedAtom *items, size_t count);
// An atom array made at once from the values of items (keys unused), under
// the same terms.
atomarray *build_atomarray(const KeyedAtom *items, size_t count);

// Stores the value under key (replacing in place, or appending); node, when
// set, is already adopted by d. The old value is dropped after the store.
void store(dictionary *d, symbol *key, const atom &value, Node *node);
const Entry *find_entry(const dictionary *d, symbol *key);

// The registry (dict_registry.cpp).
bool registry_before_free(void *x); // the dictionary class's host_before_free
void registry_forget(dictionary *d); // the name ends, if it has one

} // namespace quarn::dict
