// The registry of named dictionaries, and the lifetime rules of a dictionary
// that several owners share.
//
// Each dictionary counts owner references (1 from dictionary_new; one more
// each time registering under a taken name hands the registered dictionary
// to another owner) and retains (findregistered_retain, for the length of a
// handler). object_free drops one owner reference. When the last one goes,
// the name ends at once, so a name never leads to a dictionary nobody owns;
// the memory goes at once too, unless the dictionary is retained, in which
// case the last release frees it. A dictionary that a container holds is not
// freed by an object_free from elsewhere while the container still holds
// its last reference: the container frees it when it lets go of the value.
#include "dictionary_internal.h"

namespace quarn::dict {
namespace {

std::unordered_map<symbol *, dictionary *, KeyedAddressHash> &names() {
    static auto *m = new std::unordered_map<symbol *, dictionary *, KeyedAddressHash>;
    return *m;
}

void enter_name(dictionary *d, symbol *name) {
    names()[name] = d;
    body(d).name = name;
}

// d, when it is a live dictionary: a stale pointer is found in no table, so
// this never reads freed memory.
dictionary *live_dictionary(void *d) {
    ObjectInfo *info = object_info(d);
    if (!info || info->cls != dictionary_class())
        return nullptr;
    return static_cast<dictionary *>(d);
}

} // namespace

void registry_forget(dictionary *d) {
    DictBody &b = body(d);
    if (!b.name)
        return;
    auto it = names().find(b.name);
    if (it != names().end() && it->second == d)
        names().erase(it);
    b.name = nullptr;
}

bool registry_before_free(void *x) {
    auto *d = static_cast<dictionary *>(x);
    DictBody &b = body(d);
    if (b.refs <= 0)
        return false; // already let go of; the last release frees it
    if (b.node.owner && b.refs == 1)
        return false; // its container holds the last reference
    if (--b.refs > 0)
        return false;
    registry_forget(d);
    return b.retained == 0;
}

} // namespace quarn::dict

using namespace quarn;
using namespace quarn::dict;

namespace {
dictionary *register_dictionary(dictionary *d, symbol **name);
}

dictionary *dictobj_register(dictionary *d, symbol **name) {
    return guarded(nullptr, [&] { return register_dictionary(d, name); });
}

namespace {

// Every allocation (the registry's table, a copy) happens before d changes.
dictionary *register_dictionary(dictionary *d, symbol **name) {
    if (!live_dictionary(d) || !name)
        return nullptr;
    DictBody &b = body(d);
    if (b.refs <= 0)
        return nullptr; // nobody owns it any more
    if (!*name)
        *name = symbol_unique();
    symbol *s = *name;
    auto it = names().find(s);
    if (it != names().end()) {
        dictionary *registered = it->second;
        if (registered == d)
            return d;
        // The caller becomes one more owner of the registered dictionary,
        // and gives up its own.
        ++body(registered).refs;
        object_free(d);
        return registered;
    }
    if (b.name) {
        if (b.refs > 1) {
            // The other owners keep the old name: the caller's owner
            // reference moves to a copy registered under the new one.
            dictionary *copy = clone_dictionary(d);
            if (!copy)
                return nullptr;
            try {
                enter_name(copy, s);
            } catch (const std::bad_alloc &) {
                object_free(copy);
                return nullptr;
            }
            object_free(d);
            return copy;
        }
        // The new name is entered first: when that fails, d keeps its old one.
        names().emplace(s, d);
        registry_forget(d);
        body(d).name = s;
        return d;
    }
    enter_name(d, s);
    return d;
}

} // namespace

quarn_err dictobj_unregister(dictionary *d) {
    if (!live_dictionary(d))
        return err_invalid_ptr;
    if (!body(d).name)
        return err_not_found;
    registry_forget(d);
    return err_none;
}

dictionary *dictobj_findregistered_retain(symbol *name) {
    if (!name)
        return nullptr;
    auto it = names().find(name);
    if (it == names().end())
        return nullptr;
    ++body(it->second).retained;
    return it->second;
}

dictionary *dictobj_findregistered_clone(symbol *name) {
    if (!name)
        return nullptr;
    auto it = names().find(name);
    return it == names().end() ? nullptr : guarded(nullptr, [&] { return clone_dictionary(it->second); });
}

quarn_err dictobj_release(dictionary *d) {
    if (!live_dictionary(d))
        return err_invalid_ptr;
    DictBody &b = body(d);
    if (b.retained <= 0)
        return err_generic; // released more often than retained
    if (--b.retained == 0 && b.refs <= 0)
        object_destroy(d);
    return err_none;
}

symbol *dictobj_namefromptr(dictionary *d) { return live_dictionary(d) ? body(d).name : nullptr; }
