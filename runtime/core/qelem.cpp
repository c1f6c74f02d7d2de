// Queue elements: a routine of an object run later, between events, never
// inside the call that set it.
#include "internal.h"

#include <algorithm>

namespace quarn {
namespace {

struct QueueElement {
    object_header header;
    void *owner;
    uint32_t owner_handle; // an owner freed without freeing its element is never called
    method fn;
    int32_t set;
};

std::vector<QueueElement *> &pending() {
    static auto *v = new std::vector<QueueElement *>;
    return *v;
}

void qelem_release(void *x) {
    auto &p = pending();
    p.erase(std::remove(p.begin(), p.end(), static_cast<QueueElement *>(x)), p.end());
}

ClassInfo *qelem_class() {
    static ClassInfo *c = host_class_new("qelem", sizeof(QueueElement), qelem_release, nullptr);
    return c;
}

QueueElement *as_qelem(void *x) {
    ObjectInfo *info = object_info(x);
    return info && info->cls == qelem_class() ? static_cast<QueueElement *>(x) : nullptr;
}

} // namespace

void run_queue() {
    // Elements set while the queue runs run in a later round; a bound keeps a
    // routine that always sets itself again from running forever.
    // A routine may free elements of this round and make new ones at their
    // addresses: each is remembered by handle.
    for (int round = 0; round < 1000 && !pending().empty(); ++round) {
        std::vector<std::pair<QueueElement *, uint32_t>> now;
        now.reserve(pending().size());
        for (QueueElement *q : pending())
            now.emplace_back(q, q->header.o_handle);
        pending().clear();
        for (auto [q, handle] : now) {
            if (!still_alive(q, handle) || !q->set)
                continue;
            q->set = 0;
            if (still_alive(q->owner, q->owner_handle))
                invoke(q->fn, q->owner, Signature{}, {});
        }
    }
}

} // namespace quarn

using namespace quarn;

void *qelem_new(void *x, method fn) {
    auto *q = static_cast<QueueElement *>(allocate_object(qelem_class()));
    if (!q)
        return nullptr;
    q->owner = x;
    q->owner_handle = handle_of(x);
    q->fn = fn;
    return q;
}

void qelem_set(void *q) {
    QueueElement *e = as_qelem(q);
    if (!e || e->set)
        return;
    e->set = 1;
    pending().push_back(e);
}

void qelem_unset(void *q) {
    QueueElement *e = as_qelem(q);
    if (!e)
        return;
    e->set = 0;
    qelem_release(e);
}

void qelem_free(void *q) {
    if (as_qelem(q))
        object_free(q);
}
