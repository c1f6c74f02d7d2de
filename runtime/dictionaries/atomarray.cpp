// Atom arrays: a fixed run of atoms held as one object, the value of a
// dictionary entry of several atoms (or of one, when forced). An atom array
// is a container like a dictionary: it owns the dictionaries and atom arrays
// among its atoms and frees them with itself.
#include "dictionary_internal.h"

#include <cstring>

namespace quarn::dict {
namespace {

void atomarray_init(void *x) {
    auto *a = static_cast<atomarray *>(x);
    auto *b = new (a->storage) ArrayBody();
    b->node.kind = NodeKind::AtomArray;
}

void atomarray_destroy(void *x) {
    auto *a = static_cast<atomarray *>(x);
    ArrayBody &b = body(a);
    leave_owner(&b.node);
    if (!b.node.nested) { // plain atoms: nothing to let go of first
        b.~ArrayBody();
        return;
    }
    AtomVector atoms;
    atoms.swap(b.atoms);
    b.node.nested = 0;
    // The objects a few atoms ahead are asked for meanwhile.
    constexpr size_t ahead = 4;
    for (size_t i = 0, n = atoms.size(); i < n; ++i) {
        if (i + ahead < n && atoms[i + ahead].a_type == atomtype_object)
            prefetch_container(handle_resolve(atoms[i + ahead].a_w.w_obj));
        if (Node *child = node_of_atom(atoms[i]); child && child->owner == &b.node)
            drop_node(child);
    }
    b.~ArrayBody();
}

// An array held by a container is freed by that container only.
bool atomarray_before_free(void *x) { return body(static_cast<atomarray *>(x)).node.owner == nullptr; }

} // namespace

ClassInfo *atomarray_class() {
    static ClassInfo *c = [] {
        ClassInfo *info = host_class_new("atomarray", sizeof(atomarray), atomarray_destroy, "nobox");
        info->host_init = atomarray_init;
        info->host_before_free = atomarray_before_free;
        atomarray_record = info->record;
        return info;
    }();
    return c;
}

const class_record *atomarray_record = nullptr;

atomarray *as_atomarray(const void *obj) {
    if (!obj)
        return nullptr;
    auto *h = static_cast<const object_header *>(obj);
    return h->o_class == atomarray_class()->record ? const_cast<atomarray *>(static_cast<const atomarray *>(obj))
                                                    : nullptr;
}

atomarray *new_atomarray(int32_t argc, const atom *argv, bool copy) {
    auto *a = static_cast<atomarray *>(object_alloc(atomarray_class()->record));
    if (!a)
        return nullptr;
    ArrayBody &b = body(a);
    try {
        b.atoms.reserve(static_cast<size_t>(argc)); // push_back below never allocates
    } catch (const std::bad_alloc &) {
        object_free(a);
        return nullptr;
    }
    for (int32_t i = 0; i < argc; ++i) {
        atom stored;
        if (adopt_child(&b.node, argv[i], copy, &stored))
            ++b.node.nested;
        b.atoms.push_back(stored);
    }
    return a;
}

atomarray *build_atomarray(const KeyedAtom *items, size_t count) {
    auto *a = static_cast<atomarray *>(object_alloc(atomarray_class()->record));
    if (!a)
        return nullptr;
    ArrayBody &b = body(a);
    try {
        b.atoms.reserve(count); // push_back below never allocates
    } catch (const std::bad_alloc &) {
        object_free(a);
        return nullptr;
    }
    for (size_t i = 0; i < count; ++i) {
        b.atoms.push_back(items[i].value);
        if (Node *n = items[i].node) {
            n->owner = &b.node;
            ++b.node.nested;
        }
    }
    return a;
}

} // namespace quarn::dict

using namespace quarn;
using namespace quarn::dict;

atomarray *atomarray_new(int32_t argc, const atom *argv) {
    if (argc < 0 || (argc > 0 && !argv))
        return nullptr;
    for (int32_t i = 0; i < argc; ++i)
        if (check_child(nullptr, 1, argv[i]) != err_none)
            return nullptr;
    return guarded(nullptr, [&] { return new_atomarray(argc, argv, false); });
}

int32_t atomarray_getsize(const atomarray *aa) {
    return as_atomarray(aa) ? static_cast<int32_t>(body(aa).atoms.size()) : 0;
}

quarn_err atomarray_getatoms(const atomarray *aa, int32_t *argc, atom **argv) {
    if (!as_atomarray(aa))
        return err_invalid_ptr;
    if (!argc || !argv)
        return err_bad_argument;
    const ArrayBody &b = body(aa);
    *argc = static_cast<int32_t>(b.atoms.size());
    *argv = b.atoms.empty() ? nullptr : const_cast<atom *>(b.atoms.data());
    return err_none;
}

quarn_err atomarray_copyatoms(const atomarray *aa, int32_t *argc, atom **argv) {
    if (!as_atomarray(aa))
        return err_invalid_ptr;
    if (!argc || !argv)
        return err_bad_argument;
    const ArrayBody &b = body(aa);
    atom *copy = nullptr;
    if (!b.atoms.empty()) {
        copy = static_cast<atom *>(sysmem_newptr(sizeof(atom) * b.atoms.size()));
        if (!copy)
            return err_out_of_memory;
        std::memcpy(copy, b.atoms.data(), sizeof(atom) * b.atoms.size());
    }
    *argc = static_cast<int32_t>(b.atoms.size());
    *argv = copy;
    return err_none;
}

int atomisatomarray(const atom *a) {
    return a && a->a_type == atomtype_object && as_atomarray(handle_resolve(a->a_w.w_obj)) != nullptr;
}
