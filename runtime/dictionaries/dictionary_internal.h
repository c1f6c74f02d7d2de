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

// One dictionary entry. A deleted entry keeps its place with a null key
// until the entries are compacted.
struct Entry {
    symbol *key;
    Node *node; // the container the value holds, or null for a plain atom
    atom value; // the plain atom, or the object atom of node
};

struct DictBody {
    Node node;
    std::vector<Entry> entries; // entry order, with deleted entries among them
    // Open-addressing index keyed by symbol pointer, linear probing (see
    // dictionary.cpp for the slot layout). Small dictionaries have none and
    // are searched in order.
    std::vector<uint64_t> slots;
    uint32_t live = 0;       // entries with a key
    uint32_t dead = 0;       // deleted entries still in the vector
    uint32_t slots_used = 0; // slots that are not empty (keys and deleted marks)
    // Where the last look-up found its key: walks in key order (the usual
    // way through a dictionary) then find the next key without hashing.
    mutable uint32_t cursor = 0;
    // The registry's side.
    int32_t refs = 1;        // owner references; 0: dying, only retains keep it
    int32_t retained = 0;
    symbol *name = nullptr;
};

struct ArrayBody {
    Node node;
    std::vector<atom> atoms;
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
// which is the storage after the header).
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

// The container an atom holds, or null for any other atom.
Node *node_of_atom(const atom &a);
Node *node_of_object(const void *obj);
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
// A container destroyed while its holder still holds it (only a forced
// destroy does that) leaves its holder first, so that the holder never
// reaches freed memory.
void leave_owner(Node *n);

// A dictionary made at once from (key, value) pairs in order, as appending
// them one by one would make it: a key given again keeps its first place and
// takes the later value. The containers among the values must be owned by
// nothing and not dying, and must keep within max_dictionary_depth one level
// below a root; the dictionary takes them over. Null when memory runs out
// (the values are then still the caller's).
struct KeyedAtom {
    symbol *key;
    atom value;
};
dictionary *build_dictionary(const KeyedAtom *items, size_t count);

// Stores the value under key (replacing in place, or appending); node, when
// set, is already adopted by d. The old value is dropped after the store.
void store(dictionary *d, symbol *key, const atom &value, Node *node);
const Entry *find_entry(const dictionary *d, symbol *key);

// The registry (dict_registry.cpp).
bool registry_before_free(void *x); // the dictionary class's host_before_free
void registry_forget(dictionary *d); // the name ends, if it has one

} // namespace quarn::dict
