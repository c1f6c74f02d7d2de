// Linked lists of object pointers. The flags say what freeing the list (or
// deleting a member) does to the members.
#include "internal.h"

#include <new>

namespace quarn {
namespace {

// The members vector sits behind a pointer made by list_init. list_release reads a null pointer as
// a list whose set-up failed; every other function assumes it is set for any list as_list accepts.
struct LinkList {
    object_header header;
    std::vector<void *> *members;
    int32_t flags;
};

// Only the two exact flag values free anything. Any other flags, combined flags included, leave
// the member alone, so the list merely forgets it.
void free_member(int32_t flags, void *m) {
    if (flags == linklist_flags_object)
        object_free(m);
    else if (flags == linklist_flags_memory)
        sysmem_freeptr(m);
}

void list_init(void *x) { static_cast<LinkList *>(x)->members = new std::vector<void *>; }

void list_release(void *x) {
    auto *l = static_cast<LinkList *>(x);
    if (!l->members)
        return; // its set-up found no memory: the list never was
    // Members are swapped out before any is freed. If freeing a member reaches this list again, it
    // finds the list already empty and never meets a pointer that is being freed.
    std::vector<void *> members;
    members.swap(*l->members);
    for (void *m : members)
        free_member(l->flags, m);
    delete l->members;
}

ClassInfo *list_class() {
    static ClassInfo *c = [] {
        ClassInfo *c = host_class_new("linklist", sizeof(LinkList), list_release, "nobox");
        c->host_init = list_init;
        return c;
    }();
    return c;
}

// The class is checked through object_info. Another object's pointer or a non-object gives null,
// so each public call then does nothing or returns its error value.
LinkList *as_list(void *x) {
    ObjectInfo *info = object_info(x);
    return info && info->cls == list_class() ? static_cast<LinkList *>(x) : nullptr;
}

} // namespace
} // namespace quarn

using namespace quarn;

void *linklist_new(void) { return allocate_object(list_class()); }

void linklist_flags(void *list, int32_t flags) {
    if (LinkList *l = as_list(list))
        l->flags = flags;
}

int32_t linklist_append(void *list, void *member) {
    LinkList *l = as_list(list);
    if (!l)
        return -1;
    l->members->push_back(member);
    // Returns the new member's index: appending to a list of 3 members returns 3.
    return static_cast<int32_t>(l->members->size() - 1);
}

int32_t linklist_getsize(void *list) {
    LinkList *l = as_list(list);
    return l ? static_cast<int32_t>(l->members->size()) : 0;
}

void *linklist_getindex(void *list, int32_t index) {
    LinkList *l = as_list(list);
    if (!l || index < 0 || static_cast<size_t>(index) >= l->members->size())
        return nullptr;
    return (*l->members)[static_cast<size_t>(index)];
}

// Removes the member without freeing it, whatever the flags say.
quarn_err linklist_chuckindex(void *list, int32_t index) {
    LinkList *l = as_list(list);
    if (!l || index < 0 || static_cast<size_t>(index) >= l->members->size())
        return err_bad_argument;
    l->members->erase(l->members->begin() + index);
    return err_none;
}

quarn_err linklist_deleteindex(void *list, int32_t index) {
    LinkList *l = as_list(list);
    if (!l || index < 0 || static_cast<size_t>(index) >= l->members->size())
        return err_bad_argument;
    void *m = (*l->members)[static_cast<size_t>(index)];
    // The member is erased before it is freed, so the list never holds a pointer that has already
    // been freed.
    l->members->erase(l->members->begin() + index);
    free_member(l->flags, m);
    return err_none;
}

// found is cleared first, so it is null on every failure or miss. Members are tried in index
// order, and the first match wins.
int32_t linklist_findfirst(void *list, void **found, linklist_compare compare, void *argument) {
    LinkList *l = as_list(list);
    if (found)
        *found = nullptr;
    if (!l || !compare)
        return -1;
    for (size_t i = 0; i < l->members->size(); ++i) {
        void *m = (*l->members)[i];
        if (compare(m, argument)) {
            if (found)
                *found = m;
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Frees the members as list_release does, but keeps the emptied vector so the list stays usable.
void linklist_clear(void *list) {
    LinkList *l = as_list(list);
    if (!l)
        return;
    std::vector<void *> members;
    members.swap(*l->members);
    for (void *m : members)
        free_member(l->flags, m);
}

namespace {
// Made at load time so that object_new finds the class by name at once.
struct Init {
    Init() { quarn::list_class(); }
} init;
} // namespace
