// Dictionaries: keys in entry order over a hash index, values that are
// atoms, atom arrays or nested dictionaries, and the container rules they
// share with atom arrays (who owns what, how deep they nest, deep copies,
// deep equality).
//
// Entries live in a vector in entry order; a deleted entry stays as a hole
// (null key) until holes outnumber live entries, when the vector is compacted
// and the index rebuilt, so deleting stays O(1) amortised. Appending a key
// that exists replaces its value where it stands.
#include "dictionary_internal.h"

#include <cstring>

namespace quarn::dict {
namespace {

// A slot holds 0 (empty), slot_deleted (a removed key), or the entry index
// + 1 in its low half and the upper half of the key's hash above it, so that
// probing rarely has to look at an entry that is not the one sought.
constexpr uint64_t slot_deleted = UINT64_MAX;
// Up to this many entries a dictionary has no index and is searched in
// order: cheaper in time and memory for the many small dictionaries.
constexpr size_t small_size = 16;
constexpr size_t npos = SIZE_MAX;

uint64_t hash_key(const symbol *key) {
    uint64_t h = reinterpret_cast<uintptr_t>(key);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

uint64_t tag_of(uint64_t hash) { return hash & 0xffffffff00000000ULL; }
uint64_t slot_value(uint64_t hash, size_t entry) { return tag_of(hash) | static_cast<uint64_t>(entry + 1); }
size_t entry_of(uint64_t slot) { return static_cast<size_t>(slot & 0xffffffffULL) - 1; }

// An index: slots and how many of them are not empty.
struct Index {
    std::vector<uint64_t> slots;
    uint32_t used = 0;
};

void put_slot(std::vector<uint64_t> &slots, uint32_t &used, const symbol *key, size_t entry) {
    size_t mask = slots.size() - 1;
    uint64_t h = hash_key(key);
    size_t i = static_cast<size_t>(h) & mask;
    while (slots[i] != 0 && slots[i] != slot_deleted)
        i = (i + 1) & mask;
    if (slots[i] == 0)
        ++used;
    slots[i] = slot_value(h, entry);
}

void put_slot(DictBody &b, const symbol *key, size_t entry) { put_slot(b.slots, b.slots_used, key, entry); }

// The index of `entries` as they would stand compacted (holes left out),
// with room for `room` keys: twice that at least, so probes stay short.
// None for a small dictionary. Changes nothing, so a failed allocation here
// leaves the dictionary as it was.
Index index_for(const std::vector<Entry> &entries, size_t room) {
    Index x;
    if (room <= small_size)
        return x;
    size_t capacity = 16;
    while (capacity < 2 * (room + 1))
        capacity <<= 1;
    x.slots.assign(capacity, 0);
    size_t at = 0;
    for (const Entry &e : entries)
        if (e.key)
            put_slot(x.slots, x.used, e.key, at++);
    return x;
}

void set_index(DictBody &b, Index &&x) {
    b.slots.swap(x.slots);
    b.slots_used = x.used;
}

// The slot holding key, or npos.
size_t find_slot(const DictBody &b, const symbol *key) {
    size_t mask = b.slots.size() - 1;
    uint64_t h = hash_key(key);
    uint64_t tag = tag_of(h);
    size_t i = static_cast<size_t>(h) & mask;
    for (;;) {
        uint64_t s = b.slots[i];
        if (s == 0)
            return npos;
        if (s != slot_deleted && tag_of(s) == tag && b.entries[entry_of(s)].key == key)
            return i;
        i = (i + 1) & mask;
    }
}

size_t find_index(const DictBody &b, const symbol *key) {
    if (b.slots.empty()) {
        for (size_t i = 0; i < b.entries.size(); ++i)
            if (b.entries[i].key == key)
                return i;
        return npos;
    }
    size_t next = size_t{b.cursor} + 1;
    if (next < b.entries.size() && b.entries[next].key == key)
        return b.cursor = static_cast<uint32_t>(next);
    if (b.cursor < b.entries.size() && b.entries[b.cursor].key == key)
        return b.cursor;
    size_t slot = find_slot(b, key);
    if (slot == npos)
        return npos;
    size_t at = entry_of(b.slots[slot]);
    b.cursor = static_cast<uint32_t>(at);
    return at;
}

// Removes the holes. The new index is made first: when memory runs out, the
// holes simply stay (nothing else changes).
void compact(DictBody &b) {
    Index x = index_for(b.entries, b.live);
    size_t out = 0;
    for (size_t i = 0; i < b.entries.size(); ++i)
        if (b.entries[i].key)
            b.entries[out++] = b.entries[i];
    b.entries.resize(out);
    if (b.entries.capacity() > 4 * out + 16)
        b.entries.shrink_to_fit(); // keeps the old block when it cannot allocate
    b.dead = 0;
    b.cursor = 0;
    set_index(b, std::move(x));
}

// Makes room for `extra` more entries and their index slots, so that
// appending them allocates nothing: callers make room before they change
// anything (or adopt a value), and a failed allocation throws from here with
// the dictionary as it was.
void make_room(DictBody &b, size_t extra = 1) {
    size_t n = b.entries.size() + extra;
    if (n > b.entries.capacity())
        b.entries.reserve(std::max(n, 2 * b.entries.capacity()));
    if (n <= small_size)
        return;
    if (b.dead == 0 && !b.slots.empty() && 2 * (static_cast<size_t>(b.slots_used) + extra + 1) <= b.slots.size())
        return;
    if (b.dead)
        compact(b); // so that the index positions are the entries' own
    set_index(b, index_for(b.entries, static_cast<size_t>(b.live) + extra));
}

// After make_room: allocates nothing.
void append_entry(DictBody &b, const Entry &e) {
    b.entries.push_back(e);
    ++b.live;
    if (e.node)
        ++b.node.nested;
    if (!b.slots.empty())
        put_slot(b, e.key, b.entries.size() - 1);
}

// Removes the entry at i from the structure; the caller drops its value.
Entry take_entry(DictBody &b, size_t i) {
    Entry old = b.entries[i];
    if (!b.slots.empty())
        b.slots[find_slot(b, old.key)] = slot_deleted;
    b.entries[i].key = nullptr;
    b.entries[i].node = nullptr;
    --b.live;
    ++b.dead;
    if (old.node)
        --b.node.nested;
    if (b.live == 0) {
        b.entries.clear();
        b.dead = 0;
        std::vector<uint64_t>().swap(b.slots);
        b.slots_used = 0;
    } else if (b.dead > b.live) {
        try {
            compact(b);
        } catch (const std::bad_alloc &) {
            // The holes stay until the next compaction.
        }
    }
    return old;
}

// Takes every entry out, leaving b empty; the caller drops the values.
std::vector<Entry> take_all(DictBody &b) {
    std::vector<Entry> old;
    old.swap(b.entries);
    std::vector<uint64_t>().swap(b.slots);
    b.live = b.dead = b.slots_used = 0;
    b.node.nested = 0;
    return old;
}

void drop_entries(const std::vector<Entry> &entries) {
    for (const Entry &e : entries)
        if (e.key && e.node)
            drop_node(e.node);
}

// Installs entries (keys unique, nodes already owned by b) with their index
// (index_for of them) as b's contents, which must be empty.
void install(DictBody &b, std::vector<Entry> &&entries, Index &&x) {
    b.entries = std::move(entries);
    b.live = static_cast<uint32_t>(b.entries.size());
    b.dead = 0;
    b.node.nested = 0;
    for (const Entry &e : b.entries)
        if (e.node)
            ++b.node.nested;
    set_index(b, std::move(x));
}

// The index of entries about to be installed, or false when memory runs out.
bool index_entries(const std::vector<Entry> &entries, Index &x) {
    try {
        x = index_for(entries, entries.size());
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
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
    // finds a consistent (empty) dictionary.
    drop_entries(take_all(b));
    b.~DictBody();
}

bool atoms_equal(const atom &a, const atom &b) {
    return a.a_type == b.a_type && std::memcmp(&a.a_w, &b.a_w, sizeof a.a_w) == 0;
}

bool dicts_equal(const DictBody &a, const DictBody &b) {
    if (a.live != b.live)
        return false;
    size_t i = 0, j = 0;
    for (;;) {
        while (i < a.entries.size() && !a.entries[i].key)
            ++i;
        while (j < b.entries.size() && !b.entries[j].key)
            ++j;
        if (i == a.entries.size() || j == b.entries.size())
            return i == a.entries.size() && j == b.entries.size();
        const Entry &x = a.entries[i++], &y = b.entries[j++];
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

// A deep copy of src's entries, owned by `owner`; false (nothing left over)
// when memory runs out.
bool clone_entries(const DictBody &src, Node *owner, std::vector<Entry> &out) {
    try {
        out.reserve(src.live); // so that push_back below never allocates
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (const Entry &e : src.entries) {
        if (!e.key)
            continue;
        Entry copy{e.key, nullptr, e.value};
        if (e.node) {
            Node *c = clone_node(e.node);
            if (!c) {
                drop_entries(out);
                out.clear();
                return false;
            }
            c->owner = owner;
            copy.node = c;
            copy.value = object_atom(c);
        }
        out.push_back(copy);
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
        return info;
    }();
    return c;
}

dictionary *as_dictionary(const void *obj) {
    if (!obj)
        return nullptr;
    auto *h = static_cast<const object_header *>(obj);
    return h->o_class == dictionary_class()->record ? const_cast<dictionary *>(static_cast<const dictionary *>(obj))
                                                     : nullptr;
}

Node *node_of_object(const void *obj) {
    if (!obj)
        return nullptr;
    if (dictionary *d = as_dictionary(obj))
        return &body(d).node;
    if (atomarray *a = as_atomarray(obj))
        return &body(a).node;
    return nullptr;
}

Node *node_of_atom(const atom &a) {
    if (a.a_type != atomtype_object)
        return nullptr;
    return node_of_object(handle_resolve(a.a_w.w_obj));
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
        for (const Entry &e : body(dict_of(n)).entries)
            if (e.key && e.node)
                deepest = std::max(deepest, height(e.node));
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
    for (size_t i = 0; i < count; ++i) {
        atom stored;
        Node *n = adopt_child(&b.node, items[i].value, false, &stored);
        store(d, items[i].key, stored, n);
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
            Node *c = clone_node(child);
            if (!c) {
                object_free(a); // frees the copies made so far (and only those)
                return nullptr;
            }
            c->owner = &b.node;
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
    std::vector<Entry> entries;
    Index x;
    if (!clone_entries(body(src), &b.node, entries) || !index_entries(entries, x)) {
        drop_entries(entries);
        object_free(d);
        return nullptr;
    }
    install(b, std::move(entries), std::move(x));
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
    object_free(object_of(n));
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
        for (size_t i = 0; i < b.entries.size(); ++i)
            if (b.entries[i].key && b.entries[i].node == n) {
                take_entry(b, i);
                return;
            }
    } else {
        ArrayBody &b = body(array_of(owner));
        uint32_t handle = object_of(n)->o_handle;
        for (size_t i = 0; i < b.atoms.size(); ++i)
            if (b.atoms[i].a_type == atomtype_object && b.atoms[i].a_w.w_obj == handle) {
                b.atoms.erase(b.atoms.begin() + static_cast<long>(i));
                --b.node.nested;
                return;
            }
    }
}

const Entry *find_entry(const dictionary *d, symbol *key) {
    const DictBody &b = body(d);
    size_t i = find_index(b, key);
    return i == npos ? nullptr : &b.entries[i];
}

void store(dictionary *d, symbol *key, const atom &value, Node *node) {
    DictBody &b = body(d);
    size_t i = find_index(b, key);
    if (i == npos) {
        make_room(b);
        append_entry(b, Entry{key, node, value});
        return;
    }
    Entry &e = b.entries[i];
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

quarn_err dictionary_getatom(const dictionary *d, symbol *key, atom *value) {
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
    quarn_err e = dictionary_getatom(d, key, &a);
    if (e != err_none)
        return e;
    if (a.a_type != atomtype_long && a.a_type != atomtype_float)
        return err_generic;
    *value = atom_getlong(&a);
    return err_none;
}

quarn_err dictionary_getfloat(const dictionary *d, symbol *key, double *value) {
    atom a;
    quarn_err e = dictionary_getatom(d, key, &a);
    if (e != err_none)
        return e;
    if (a.a_type != atomtype_long && a.a_type != atomtype_float)
        return err_generic;
    *value = atom_getfloat(&a);
    return err_none;
}

quarn_err dictionary_getsym(const dictionary *d, symbol *key, symbol **value) {
    atom a;
    quarn_err e = dictionary_getatom(d, key, &a);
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
        for (const Entry &e : b.entries)
            if (e.key)
                out[k++] = e.key;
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
    std::vector<Entry> copy;
    if (!clone_entries(src, &dst.node, copy))
        return err_out_of_memory;
    Index x;
    if (!index_entries(copy, x)) {
        drop_entries(copy);
        return err_out_of_memory;
    }
    std::vector<Entry> old = take_all(dst);
    install(dst, std::move(copy), std::move(x));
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
    std::vector<Entry> added;
    added.reserve(src.live); // so that push_back below never allocates
    for (const Entry &e : src.entries) {
        if (!e.key || find_index(dst, e.key) != npos)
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
        added.push_back(copy);
    }
    int base = depth(&dst.node);
    for (const Entry &e : added)
        if (e.node && base + height(e.node) > max_dictionary_depth) {
            drop_entries(added);
            return err_bad_argument;
        }
    try {
        make_room(dst, added.size());
    } catch (const std::bad_alloc &) {
        drop_entries(added);
        return err_out_of_memory;
    }
    for (const Entry &e : added) {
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
