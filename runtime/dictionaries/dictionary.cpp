// Dictionaries: keys in entry order over a hash index, values that are
// atoms, atom arrays or nested dictionaries, and the container rules they
// share with atom arrays (who owns what, how deep they nest, deep copies,
// deep equality).
//
// Entries live in an EntryTable (dictionary_internal.h): in entry order for a
// small dictionary, in the slots of a hash table with an order list for a
// larger one. A deleted entry stays as a hole until holes outnumber live
// entries, when the table is compacted, so deleting stays O(1) amortised.
// Appending a key that exists replaces its value where it stands.
#include "dictionary_internal.h"
#include "object_slabs.h"

#include <cstring>

namespace quarn::dict {

void *table_block(size_t bytes) {
#ifdef QUARN_OBJECT_SLABS
    if (bytes <= slabs::max_block) {
        void *block = slabs::allocate(bytes);
        if (!block)
            throw std::bad_alloc();
        return block;
    }
#endif
    return large_table_block(bytes);
}

void table_block_free(void *block, size_t bytes) {
#ifdef QUARN_OBJECT_SLABS
    if (bytes <= slabs::max_block)
        return slabs::release(block);
#endif
    large_table_block_free(block, bytes);
}

namespace {

// Up to this many entries a dictionary has no index and is searched in
// order: cheaper in time and memory for the many small dictionaries.
constexpr size_t small_size = 32;
constexpr size_t npos = SIZE_MAX;

// A key's place: its symbol's address_hash (text_hash.h says why a text
// cannot crowd one run of slots with it).
uint64_t hash_key(const symbol *key) { return address_hash(key); }

// The slot of an indexed table that holds key, or npos. Deleted slots hold
// deleted_key, which no key equals: probing passes them.
size_t find_slot(const EntryTable &t, const symbol *key) {
    const Entry *s = t.slots.data();
    size_t i = static_cast<size_t>(hash_key(key)) & t.mask;
    size_t j = (i + 1) & t.mask;
    // Most keys sit in their home slot or the next one: both are read before
    // anything is decided (conditional moves, no branch on the slots), so
    // that a look-up that misses the cache mispredicts no branch and the
    // processor can go on with what follows meanwhile.
    const symbol *k0 = s[i].key, *k1 = s[j].key;
    size_t hit = k1 == key ? j : npos;
    hit = k0 == key ? i : hit;
    if (hit != npos)
        return hit;
    if (!k0 || !k1)
        return npos;
    for (i = (j + 1) & t.mask;; i = (i + 1) & t.mask) {
        const symbol *k = s[i].key;
        if (k == key)
            return i;
        if (!k)
            return npos;
    }
}

// Enters e (its key not in t) at the end of t's entry order. t has room for
// it (see make_room): allocates nothing.
void put(EntryTable &t, const Entry &e) {
    if (!t.indexed()) {
        t.slots.push_back(e);
        return;
    }
    // A new key takes the first empty slot: deleted slots stay deleted.
    size_t i = static_cast<size_t>(hash_key(e.key)) & t.mask;
    while (t.slots[i].key)
        i = (i + 1) & t.mask;
    t.slots[i] = e;
    t.order.push_back(static_cast<uint32_t>(i));
}

// The slots of an indexed table for `room` entries.
size_t indexed_capacity(size_t room) {
    size_t capacity = 32;
    while (capacity < 2 * (room + 1))
        capacity <<= 1;
    return capacity;
}

// A table of the live entries of `from` (in their order), with room for
// `room` entries: indexed above small_size, at most half full so that probes
// stay short. Changes nothing, so a failed allocation here (it throws) leaves
// the dictionary as it was.
EntryTable table_for(const EntryTable &from, size_t room) {
    EntryTable t;
    if (room <= small_size) {
        t.slots.reserve(room);
    } else {
        size_t capacity = indexed_capacity(room);
        t.slots.assign(capacity, Entry{nullptr, nullptr, {}});
        t.order.reserve(room);
        t.mask = static_cast<uint32_t>(capacity - 1);
    }
    from.each([&](const Entry &e) { put(t, e); });
    return t;
}

// Installs t, made by table_for from b's own entries, as b's table.
void set_table(DictBody &b, EntryTable &&t) {
    b.table = std::move(t);
    b.cursor = 0;
}

// Where key's entry is in b.table.slots, or npos.
size_t find_index(const DictBody &b, const symbol *key) {
    const EntryTable &t = b.table;
    if (!t.indexed()) {
        for (size_t i = 0; i < t.slots.size(); ++i)
            if (t.slots[i].key == key)
                return i;
        return npos;
    }
    size_t places = t.order.size();
    size_t next = size_t{b.cursor} + 1;
    if (next < places && t.slots[t.order[next]].key == key) {
        b.cursor = static_cast<uint32_t>(next);
        if (next + EntryTable::walk_ahead < places)
            prefetch_line(&t.slots[t.order[next + EntryTable::walk_ahead]]);
        return t.order[next];
    }
    if (b.cursor < places && t.slots[t.order[b.cursor]].key == key)
        return t.order[b.cursor];
    size_t slot = find_slot(t, key);
    if (slot != npos && places && t.order[0] == slot)
        b.cursor = 0; // a walk in key order starts again
    return slot;
}

// Removes the holes. The new table is made first: when memory runs out, the
// holes simply stay (nothing else changes).
void compact(DictBody &b) { set_table(b, table_for(b.table, b.live)); }

// Makes room for `extra` more entries, so that appending them allocates
// nothing: callers make room before they change anything (or adopt a value),
// and a failed allocation throws from here with the dictionary as it was.
void make_room(DictBody &b, size_t extra = 1) {
    EntryTable &t = b.table;
    if (!t.indexed()) {
        size_t n = t.slots.size() + extra;
        if (n <= small_size) {
            if (n > t.slots.capacity())
                t.slots.reserve(std::max(n, 2 * t.slots.capacity()));
            return;
        }
    } else if (2 * (t.order.size() + extra + 1) <= t.slots.size()) {
        size_t n = t.order.size() + extra;
        if (n > t.order.capacity())
            t.order.reserve(std::max(n, 2 * t.order.capacity()));
        return;
    }
    set_table(b, table_for(t, size_t{b.live} + extra));
}

// After make_room: allocates nothing.
void append_entry(DictBody &b, const Entry &e) {
    put(b.table, e);
    ++b.live;
    if (e.node)
        ++b.node.nested;
}

// Removes the entry in slot i from the structure; the caller drops its value.
Entry take_entry(DictBody &b, size_t i) {
    EntryTable &t = b.table;
    Entry old = t.slots[i];
    t.slots[i].key = t.indexed() ? deleted_key() : nullptr;
    t.slots[i].node = nullptr;
    --b.live;
    if (old.node)
        --b.node.nested;
    if (b.live == 0) {
        if (t.indexed())
            t = EntryTable(); // the whole table goes
        else
            t.slots.clear();
        b.cursor = 0;
    } else if (t.places() - b.live > b.live) { // more holes than entries
        try {
            compact(b);
        } catch (const std::bad_alloc &) {
            // The holes stay until the next compaction.
        }
    }
    return old;
}

// Takes every entry out, leaving b empty; the caller drops the values.
EntryTable take_all(DictBody &b) {
    EntryTable old = std::move(b.table);
    b.table = EntryTable();
    b.live = b.cursor = 0;
    b.node.nested = 0;
    return old;
}

void drop_entries(const EntryTable &t) {
    // The entries of a small table, read one after another, are asked for
    // at once; the containers a few entries ahead are asked for meanwhile.
    constexpr size_t ahead = 4;
    size_t n = t.places();
    if (!t.indexed()) {
        const char *first = reinterpret_cast<const char *>(t.slots.data());
        for (size_t at = 0; at < n * sizeof(Entry); at += 64)
            prefetch_line(first + at);
    }
    for (size_t p = 0; p < n; ++p) {
        if (p + ahead < n)
            if (const Entry &later = t.at(p + ahead); live_key(later.key) && later.node)
                prefetch_container(dict_of(later.node)); // (either kind: the same offset)
        if (const Entry &e = t.at(p); live_key(e.key) && e.node)
            drop_node(e.node);
    }
}

// Installs t, made by clone_entries from the dictionary `from` (its copy:
// keys unique, nodes already owned by b, no holes), as b's contents, which
// must be empty. The counts are from's own.
void install(DictBody &b, EntryTable &&t, const DictBody &from) {
    b.live = from.live;
    b.node.nested = from.node.nested;
    set_table(b, std::move(t));
}

// Room for key's entry when it is new: made before a value is adopted, so
// that the store after the adoption allocates nothing.
void make_room_for(DictBody &b, symbol *key) {
    if (find_index(b, key) == npos)
        make_room(b);
}

void dictionary_init(void *x) {
    auto *d = static_cast<dictionary *>(x);
    auto *b = new (d->storage) DictBody();
    b->node.kind = NodeKind::Dictionary;
}

void dictionary_destroy(void *x) {
    auto *d = static_cast<dictionary *>(x);
    DictBody &b = body(d);
    registry_forget(d);
    leave_owner(&b.node);
    // Emptied before the values go, so that anything their freeing sets off
    // finds a consistent (empty) dictionary. Plain atoms need no walk.
    bool containers = b.node.nested != 0;
    EntryTable old = take_all(b);
    if (containers)
        drop_entries(old);
    b.~DictBody();
}

bool atoms_equal(const atom &a, const atom &b) {
    return a.a_type == b.a_type && std::memcmp(&a.a_w, &b.a_w, sizeof a.a_w) == 0;
}

bool dicts_equal(const DictBody &a, const DictBody &b) {
    if (a.live != b.live)
        return false;
    const EntryTable &s = a.table, &t = b.table;
    size_t i = 0, j = 0, m = s.places(), n = t.places();
    for (;;) {
        while (i < m && !live_key(s.at(i).key))
            ++i;
        while (j < n && !live_key(t.at(j).key))
            ++j;
        if (i == m || j == n)
            return i == m && j == n;
        const Entry &x = s.at(i++), &y = t.at(j++);
        if (x.key != y.key)
            return false;
        if (x.node || y.node) {
            if (!x.node || !y.node || !nodes_equal(x.node, y.node))
                return false;
        } else if (!atoms_equal(x.value, y.value)) {
            return false;
        }
    }
}

bool arrays_equal(const ArrayBody &a, const ArrayBody &b) {
    if (a.atoms.size() != b.atoms.size())
        return false;
    for (size_t i = 0; i < a.atoms.size(); ++i) {
        Node *x = a.node.nested ? node_of_atom(a.atoms[i]) : nullptr;
        Node *y = b.node.nested ? node_of_atom(b.atoms[i]) : nullptr;
        if (x || y) {
            if (!x || !y || !nodes_equal(x, y))
                return false;
        } else if (!atoms_equal(a.atoms[i], b.atoms[i])) {
            return false;
        }
    }
    return true;
}

// A deep copy of src's entries, owned by `owner`, as a table ready to
// install; false (nothing left over) when memory runs out.
// A copy of n owned by owner, or null when memory runs out.
Node *clone_owned_by(const Node *n, Node *owner) {
    Node *c = clone_node(n);
    if (c)
        c->owner = owner;
    return c;
}

// clone_entries of an indexed table without holes whose size is the one
// table_for would choose: the copy of its slots is that very table (the same
// keys put in the same order into as many slots), made in one sequential
// copy instead of a scattered put per entry. Then each nested value is
// replaced by a clone of its own.
bool clone_whole_table(const EntryTable &src, Node *owner, EntryTable &out) {
    try {
        out.slots = src.slots;
        out.order = src.order;
        out.mask = src.mask;
    } catch (const std::bad_alloc &) {
        out = EntryTable();
        return false;
    }
    // Slot by slot, not in entry order: one sequential pass.
    for (size_t i = 0, n = out.slots.size(); i < n; ++i) {
        Entry &e = out.slots[i];
        if (!e.node)
            continue;
        Node *c = clone_owned_by(e.node, owner);
        if (!c) {
            // The slots from here on still name the source's values.
            for (size_t j = i; j < n; ++j)
                out.slots[j].node = nullptr;
            drop_entries(out);
            out = EntryTable();
            return false;
        }
        e.node = c;
        e.value = object_atom(c);
    }
    return true;
}

bool clone_entries(const DictBody &src, Node *owner, EntryTable &out) {
    const EntryTable &from = src.table;
    if (from.indexed() && from.places() == src.live &&
        from.slots.size() == indexed_capacity(src.live))
        return clone_whole_table(from, owner, out);
    try {
        out = table_for(EntryTable(), src.live); // so that put below never allocates
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (size_t p = 0, n = from.places(); p < n; ++p) {
        const Entry &e = from.at(p);
        if (!live_key(e.key))
            continue;
        Entry copy{e.key, nullptr, e.value};
        if (e.node) {
            Node *c = clone_owned_by(e.node, owner);
            if (!c) {
                drop_entries(out);
                out = EntryTable();
                return false;
            }
            copy.node = c;
            copy.value = object_atom(c);
        }
        put(out, copy);
    }
    return true;
}

bool valid(const dictionary *d) { return as_dictionary(d) != nullptr; }

// Both classes exist from the moment the host library is loaded, so that
// they can be made by name ("nobox", "dictionary") before any other use.
struct Registrar {
    Registrar() {
        dictionary_class();
        atomarray_class();
    }
} registrar;

// The common checks of a call on (d, key).
quarn_err check(const dictionary *d, const symbol *key) {
    if (!valid(d))
        return err_invalid_ptr;
    if (!key)
        return err_bad_argument;
    return err_none;
}

quarn_err append_plain(dictionary *d, symbol *key, const atom &a) {
    quarn_err e = check(d, key);
    if (e != err_none)
        return e;
    return guarded(err_out_of_memory, [&] {
        store(d, key, a, nullptr);
        return err_none;
    });
}

} // namespace

ClassInfo *dictionary_class() {
    static ClassInfo *c = [] {
        ClassInfo *info = host_class_new("dictionary", sizeof(dictionary), dictionary_destroy, "nobox");
        info->host_init = dictionary_init;
        info->host_before_free = registry_before_free;
        dictionary_record = info->record;
        return info;
    }();
    return c;
}

const class_record *dictionary_record = nullptr;

dictionary *as_dictionary(const void *obj) {
    if (!obj)
        return nullptr;
    auto *h = static_cast<const object_header *>(obj);
    return h->o_class == dictionary_class()->record ? const_cast<dictionary *>(static_cast<const dictionary *>(obj))
                                                     : nullptr;
}

atom object_atom(const Node *n) {
    atom a;
    a.a_type = atomtype_object;
    a.a_w.w_obj = object_of(n)->o_handle;
    return a;
}

int depth(const Node *n) {
    int levels = 0;
    for (; n; n = n->owner)
        ++levels;
    return levels;
}

int height(const Node *n) {
    if (n->nested == 0)
        return 1;
    int deepest = 0;
    if (n->kind == NodeKind::Dictionary) {
        body(dict_of(n)).table.each([&](const Entry &e) {
            if (e.node)
                deepest = std::max(deepest, height(e.node));
        });
    } else {
        for (const atom &a : body(array_of(n)).atoms)
            if (Node *c = node_of_atom(a))
                deepest = std::max(deepest, height(c));
    }
    return deepest + 1;
}

bool is_self_or_ancestor(const Node *n, const Node *of) {
    for (; of; of = of->owner)
        if (of == n)
            return true;
    return false;
}

quarn_err check_child(const Node *parent, int levels, const atom &a) {
    Node *n = node_of_atom(a);
    if (!n)
        return err_none;
    if (is_self_or_ancestor(n, parent))
        return err_bad_argument;
    if (depth(parent) + levels + height(n) > max_dictionary_depth)
        return err_bad_argument;
    return err_none;
}

Node *adopt_child(Node *parent, const atom &a, bool copy, atom *stored) {
    Node *n = node_of_atom(a);
    if (!n) {
        *stored = a;
        return nullptr;
    }
    Node *c = (copy || n->owner || dying(n)) ? clone_node(n) : n;
    if (!c) {
        // Out of memory: the value is stored as nothing rather than shared.
        stored->a_type = atomtype_nothing;
        stored->a_w.w_long = 0;
        return nullptr;
    }
    c->owner = parent;
    *stored = object_atom(c);
    return c;
}

dictionary *new_dictionary() { return static_cast<dictionary *>(object_alloc(dictionary_class()->record)); }

namespace {

// A filter of the keys seen so far, one bit of 128 each: a key whose bit is
// clear is new without a search.
struct KeyFilter {
    uint64_t seen[2] = {0, 0};
    // Whether key may have been seen; marks it seen.
    bool test_and_set(const symbol *key) {
        // (symbols are 8-byte aligned: the product's top bits mix the rest)
        uint64_t h = (reinterpret_cast<uintptr_t>(key) >> 3) * 0x9e3779b97f4a7c15ull;
        uint64_t bit = uint64_t{1} << (h >> 58);
        uint64_t &word = seen[(h >> 57) & 1];
        bool maybe = word & bit;
        word |= bit;
        return maybe;
    }
};

} // namespace

bool keys_may_repeat(const KeyedAtom *items, size_t count) {
    if (count > small_size)
        return true;
    KeyFilter filter;
    for (size_t i = 0; i < count; ++i)
        if (filter.test_and_set(items[i].key))
            for (size_t j = 0; j < i; ++j)
                if (items[j].key == items[i].key)
                    return true;
    return false;
}

dictionary *build_dictionary(const KeyedAtom *items, size_t count) {
    dictionary *d = new_dictionary();
    if (!d)
        return nullptr;
    DictBody &b = body(d);
    // Every allocation first (entries and index at their final size), so
    // that the values are taken over only once nothing can fail.
    try {
        make_room(b, count);
    } catch (const std::bad_alloc &) {
        object_free(d);
        return nullptr;
    }
    KeyFilter filter; // (a small table is searched in order)
    for (size_t i = 0; i < count; ++i) {
        const KeyedAtom &item = items[i];
        if (item.node)
            item.node->owner = &b.node;
        bool maybe_seen = filter.test_and_set(item.key);
        // A new key (nearly always) goes straight in: the room made above
        // holds every item.
        if ((!maybe_seen && !b.table.indexed()) || find_index(b, item.key) == npos)
            append_entry(b, Entry{item.key, item.node, item.value});
        else
            store(d, item.key, item.value, item.node);
    }
    return d;
}

Node *clone_node(const Node *n) {
    if (n->kind == NodeKind::Dictionary) {
        dictionary *d = clone_dictionary(dict_of(n));
        return d ? &body(d).node : nullptr;
    }
    const ArrayBody &src = body(array_of(n));
    atomarray *a = new_atomarray(0, nullptr, false);
    if (!a)
        return nullptr;
    ArrayBody &b = body(a);
    try {
        b.atoms = src.atoms;
    } catch (const std::bad_alloc &) {
        object_free(a);
        return nullptr;
    }
    if (src.node.nested) {
        for (atom &x : b.atoms) {
            Node *child = node_of_atom(x);
            if (!child)
                continue;
            Node *c = clone_owned_by(child, &b.node);
            if (!c) {
                object_free(a); // frees the copies made so far (and only those)
                return nullptr;
            }
            x = object_atom(c);
            ++b.node.nested;
        }
    }
    return &b.node;
}

dictionary *clone_dictionary(const dictionary *src) {
    dictionary *d = new_dictionary();
    if (!d)
        return nullptr;
    DictBody &b = body(d);
    EntryTable entries;
    if (!clone_entries(body(src), &b.node, entries)) {
        object_free(d);
        return nullptr;
    }
    install(b, std::move(entries), body(src));
    return d;
}

bool nodes_equal(const Node *a, const Node *b) {
    if (a == b)
        return true;
    if (a->kind != b->kind)
        return false;
    if (a->kind == NodeKind::Dictionary)
        return dicts_equal(body(dict_of(a)), body(dict_of(b)));
    return arrays_equal(body(array_of(a)), body(array_of(b)));
}

void drop_node(Node *n) {
    n->owner = nullptr;
    // An atom array nothing owns is freed at once (its host_before_free
    // says so); a dictionary asks the registry first.
    if (n->kind == NodeKind::AtomArray)
        object_destroy_owned(array_of(n));
    else
        object_free_live(dict_of(n));
}

// A container that is destroyed while its holder still holds it (only a
// forced destroy does that) leaves its holder first, so that the holder never
// reaches freed memory.
void leave_owner(Node *n) {
    Node *owner = n->owner;
    n->owner = nullptr;
    if (!owner)
        return;
    if (owner->kind == NodeKind::Dictionary) {
        DictBody &b = body(dict_of(owner));
        EntryTable &t = b.table;
        for (size_t p = 0; p < t.places(); ++p)
            if (Entry &e = t.at(p); live_key(e.key) && e.node == n) {
                take_entry(b, static_cast<size_t>(&e - t.slots.data()));
                return;
            }
    } else {
        ArrayBody &b = body(array_of(owner));
        uint32_t handle = object_of(n)->o_handle;
        for (size_t i = 0; i < b.atoms.size(); ++i)
            if (b.atoms[i].a_type == atomtype_object && b.atoms[i].a_w.w_obj == handle) {
                b.atoms.erase(b.atoms.begin() + i);
                --b.node.nested;
                return;
            }
    }
}

const Entry *find_entry(const dictionary *d, symbol *key) {
    const DictBody &b = body(d);
    size_t i = find_index(b, key);
    return i == npos ? nullptr : &b.table.slots[i];
}

void store(dictionary *d, symbol *key, const atom &value, Node *node) {
    DictBody &b = body(d);
    size_t i = find_index(b, key);
    if (i == npos) {
        make_room(b);
        append_entry(b, Entry{key, node, value});
        return;
    }
    Entry &e = b.table.slots[i];
    Node *old = e.node;
    e.value = value;
    e.node = node;
    b.node.nested = b.node.nested + (node ? 1 : 0) - (old ? 1 : 0);
    if (old)
        drop_node(old);
}

} // namespace quarn::dict

using namespace quarn;
using namespace quarn::dict;

namespace {
// The work of the calls below that may allocate, run through guarded().
quarn_err append_atoms(dictionary *d, symbol *key, int32_t argc, const atom *argv, int32_t flags);
quarn_err clone_to_existing(const dictionary *source, dictionary *destination);
quarn_err copy_unique(dictionary *destination, const dictionary *source);
} // namespace

dictionary *dictionary_new(void) {
    return guarded(nullptr, [] { return new_dictionary(); });
}

quarn_err dictionary_appendlong(dictionary *d, symbol *key, int32_t value) {
    atom a;
    atom_setlong(&a, value);
    return append_plain(d, key, a);
}

quarn_err dictionary_appendfloat(dictionary *d, symbol *key, double value) {
    atom a;
    atom_setfloat(&a, value);
    return append_plain(d, key, a);
}

quarn_err dictionary_appendsym(dictionary *d, symbol *key, symbol *value) {
    if (!value)
        return valid(d) ? err_bad_argument : err_invalid_ptr;
    atom a;
    atom_setsym(&a, value);
    return append_plain(d, key, a);
}

quarn_err dictionary_appendatom(dictionary *d, symbol *key, const atom *value) {
    quarn_err e = check(d, key);
    if (e != err_none)
        return e;
    if (!value)
        return err_bad_argument;
    return dictionary_appendatoms_flags(d, key, 1, value, dictionary_flags_none);
}

quarn_err dictionary_appendatoms(dictionary *d, symbol *key, int32_t argc, const atom *argv) {
    return dictionary_appendatoms_flags(d, key, argc, argv, dictionary_flags_none);
}

quarn_err dictionary_appendatoms_flags(dictionary *d, symbol *key, int32_t argc, const atom *argv,
                                       int32_t flags) {
    return guarded(err_out_of_memory, [&] { return append_atoms(d, key, argc, argv, flags); });
}

namespace {

quarn_err append_atoms(dictionary *d, symbol *key, int32_t argc, const atom *argv, int32_t flags) {
    quarn_err e = check(d, key);
    if (e != err_none)
        return e;
    if (argc < 0 || (argc > 0 && !argv))
        return err_bad_argument;
    DictBody &b = body(d);
    bool copy = flags & dictionary_flags_copy;
    if (argc == 1 && !(flags & dictionary_flags_force_array)) {
        if ((e = check_child(&b.node, 0, argv[0])) != err_none)
            return e;
        make_room_for(b, key);
        atom stored;
        Node *n = adopt_child(&b.node, argv[0], copy, &stored);
        if (!n && node_of_atom(argv[0]))
            return err_out_of_memory; // the copy could not be made
        store(d, key, stored, n);
        return err_none;
    }
    // An atom array one level below d.
    if (depth(&b.node) + 1 > max_dictionary_depth)
        return err_bad_argument;
    for (int32_t i = 0; i < argc; ++i)
        if ((e = check_child(&b.node, 1, argv[i])) != err_none)
            return e;
    make_room_for(b, key);
    atomarray *aa = new_atomarray(argc, argv, copy);
    if (!aa)
        return err_out_of_memory;
    Node *n = &body(aa).node;
    n->owner = &b.node;
    store(d, key, object_atom(n), n);
    return err_none;
}

} // namespace

quarn_err dictionary_appenddictionary(dictionary *d, symbol *key, dictionary *value) {
    quarn_err e = check(d, key);
    if (e != err_none)
        return e;
    if (!valid(value))
        return err_bad_argument;
    atom a = object_atom(&body(value).node);
    return dictionary_appendatoms_flags(d, key, 1, &a, dictionary_flags_none);
}

namespace {
// dictionary_getatom, inlined into the typed reads below.
inline quarn_err get_atom(const dictionary *d, symbol *key, atom *value) {
    quarn_err e = check(d, key);
    if (e != err_none)
        return e;
    if (!value)
        return err_bad_argument;
    const Entry *entry = find_entry(d, key);
    if (!entry)
        return err_not_found;
    *value = entry->value;
    return err_none;
}
} // namespace

quarn_err dictionary_getatom(const dictionary *d, symbol *key, atom *value) { return get_atom(d, key, value); }

quarn_err dictionary_getatoms(const dictionary *d, symbol *key, int32_t *argc, atom **argv) {
    quarn_err e = check(d, key);
    if (e != err_none)
        return e;
    if (!argc || !argv)
        return err_bad_argument;
    const Entry *entry = find_entry(d, key);
    if (!entry)
        return err_not_found;
    if (entry->node && entry->node->kind == NodeKind::AtomArray) {
        ArrayBody &a = body(array_of(entry->node));
        *argc = static_cast<int32_t>(a.atoms.size());
        *argv = a.atoms.empty() ? nullptr : a.atoms.data();
    } else {
        *argc = 1;
        *argv = const_cast<atom *>(&entry->value);
    }
    return err_none;
}

quarn_err dictionary_copyatoms(const dictionary *d, symbol *key, int32_t *argc, atom **argv) {
    int32_t n = 0;
    atom *atoms = nullptr;
    quarn_err e = dictionary_getatoms(d, key, &n, &atoms);
    if (e != err_none)
        return e;
    atom *copy = nullptr;
    if (n > 0) {
        copy = static_cast<atom *>(sysmem_newptr(sizeof(atom) * static_cast<size_t>(n)));
        if (!copy)
            return err_out_of_memory;
        std::memcpy(copy, atoms, sizeof(atom) * static_cast<size_t>(n));
    }
    *argc = n;
    *argv = copy;
    return err_none;
}

quarn_err dictionary_getlong(const dictionary *d, symbol *key, int32_t *value) {
    atom a;
    quarn_err e = get_atom(d, key, &a);
    if (e != err_none)
        return e;
    if (a.a_type != atomtype_long && a.a_type != atomtype_float)
        return err_generic;
    *value = a.a_type == atomtype_long ? a.a_w.w_long : atom_getlong(&a);
    return err_none;
}

quarn_err dictionary_getfloat(const dictionary *d, symbol *key, double *value) {
    atom a;
    quarn_err e = get_atom(d, key, &a);
    if (e != err_none)
        return e;
    if (a.a_type != atomtype_long && a.a_type != atomtype_float)
        return err_generic;
    *value = atom_getfloat(&a);
    return err_none;
}

quarn_err dictionary_getsym(const dictionary *d, symbol *key, symbol **value) {
    atom a;
    quarn_err e = get_atom(d, key, &a);
    if (e != err_none)
        return e;
    if (a.a_type != atomtype_symbol)
        return err_generic;
    *value = atom_getsym(&a);
    return err_none;
}

quarn_err dictionary_getdictionary(const dictionary *d, symbol *key, dictionary **value) {
    quarn_err e = check(d, key);
    if (e != err_none)
        return e;
    if (!value)
        return err_bad_argument;
    const Entry *entry = find_entry(d, key);
    if (!entry)
        return err_not_found;
    if (!entry->node || entry->node->kind != NodeKind::Dictionary)
        return err_generic;
    *value = dict_of(entry->node);
    return err_none;
}

int dictionary_hasentry(const dictionary *d, symbol *key) {
    return check(d, key) == err_none && find_entry(d, key) != nullptr;
}

int32_t dictionary_getentrycount(const dictionary *d) {
    return valid(d) ? static_cast<int32_t>(body(d).live) : 0;
}

quarn_err dictionary_getkeys_ordered(const dictionary *d, int32_t *count, symbol ***keys) {
    if (!valid(d))
        return err_invalid_ptr;
    if (!count || !keys)
        return err_bad_argument;
    const DictBody &b = body(d);
    symbol **out = nullptr;
    if (b.live) {
        out = static_cast<symbol **>(sysmem_newptr(sizeof(symbol *) * b.live));
        if (!out)
            return err_out_of_memory;
        size_t k = 0;
        b.table.each([&](const Entry &e) { out[k++] = e.key; });
    }
    *count = static_cast<int32_t>(b.live);
    *keys = out;
    return err_none;
}

quarn_err dictionary_deleteentry(dictionary *d, symbol *key) {
    quarn_err e = check(d, key);
    if (e != err_none)
        return e;
    DictBody &b = body(d);
    size_t i = find_index(b, key);
    if (i == npos)
        return err_not_found;
    Entry old = take_entry(b, i);
    if (old.node)
        drop_node(old.node);
    return err_none;
}

quarn_err dictionary_clear(dictionary *d) {
    if (!valid(d))
        return err_invalid_ptr;
    drop_entries(take_all(body(d)));
    return err_none;
}

quarn_err dictionary_clone_to_existing(const dictionary *source, dictionary *destination) {
    return guarded(err_out_of_memory, [&] { return clone_to_existing(source, destination); });
}

namespace {

quarn_err clone_to_existing(const dictionary *source, dictionary *destination) {
    if (!valid(source) || !valid(destination))
        return err_invalid_ptr;
    if (source == destination)
        return err_none;
    DictBody &dst = body(destination);
    const DictBody &src = body(source);
    // The destination's values end up one level below it.
    if (depth(&dst.node) - 1 + height(&src.node) > max_dictionary_depth)
        return err_bad_argument;
    // Copy first: the source may lie inside the destination's old contents.
    EntryTable copy;
    if (!clone_entries(src, &dst.node, copy))
        return err_out_of_memory;
    EntryTable old = take_all(dst);
    install(dst, std::move(copy), src);
    drop_entries(old);
    return err_none;
}

} // namespace

dictionary *dictionary_clone(const dictionary *d) {
    if (!valid(d))
        return nullptr;
    return guarded(nullptr, [&] { return clone_dictionary(d); });
}

quarn_err dictionary_copyunique(dictionary *destination, const dictionary *source) {
    return guarded(err_out_of_memory, [&] { return copy_unique(destination, source); });
}

namespace {

quarn_err copy_unique(dictionary *destination, const dictionary *source) {
    if (!valid(source) || !valid(destination))
        return err_invalid_ptr;
    if (source == destination)
        return err_none;
    DictBody &dst = body(destination);
    const DictBody &src = body(source);
    // Copies are made before anything is added: the source may hold the
    // destination, which grows as entries are added.
    // The copies in order, as a list (a table in its small form, of any size).
    EntryTable added;
    added.slots.reserve(src.live); // so that push_back below never allocates
    for (size_t p = 0, n = src.table.places(); p < n; ++p) {
        const Entry &e = src.table.at(p);
        if (!live_key(e.key) || find_index(dst, e.key) != npos)
            continue;
        Entry copy{e.key, nullptr, e.value};
        if (e.node) {
            Node *c = clone_node(e.node);
            if (!c) {
                drop_entries(added);
                return err_out_of_memory;
            }
            copy.node = c;
            copy.value = object_atom(c);
        }
        added.slots.push_back(copy);
    }
    int base = depth(&dst.node);
    for (const Entry &e : added.slots)
        if (e.node && base + height(e.node) > max_dictionary_depth) {
            drop_entries(added);
            return err_bad_argument;
        }
    try {
        make_room(dst, added.slots.size());
    } catch (const std::bad_alloc &) {
        drop_entries(added);
        return err_out_of_memory;
    }
    for (const Entry &e : added.slots) {
        if (e.node)
            e.node->owner = &dst.node;
        append_entry(dst, e);
    }
    return err_none;
}

} // namespace

int dictionary_equal(const dictionary *a, const dictionary *b) {
    if (!valid(a) || !valid(b))
        return 0;
    return nodes_equal(&body(a).node, &body(b).node);
}

int atomisdictionary(const atom *a) {
    return a && a->a_type == atomtype_object && as_dictionary(handle_resolve(a->a_w.w_obj)) != nullptr;
}
