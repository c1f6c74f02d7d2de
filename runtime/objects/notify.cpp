// Registration of objects by name, attachment and notification. A freed
// object first tells the objects attached to it ("free"), then loses every
// attachment in both directions and its registration, so nothing reaches it
// afterwards.
#include "internal.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace quarn {
namespace {

std::map<std::pair<symbol *, symbol *>, void *> &registry() {
    static auto *r = new std::map<std::pair<symbol *, symbol *>, void *>;
    return *r;
}

void erase_from(CompactVector<void *> &v, void *x) { v.erase(std::remove(v.begin(), v.end(), x), v.end()); }

// Takes client off the clients of the object whose links these are.
void drop_client(ObjectLinks &server, void *client) {
    erase_from(server.clients, client);
    ++server.clients_left;
}

// Whether client is attached to server: asked of the shorter of the two
// lists that hold the attachment, so that attaching many clients to one
// object, or one client to many, costs the same for each.
bool attached(const ObjectLinks &server, void *registered, const ObjectLinks &listener, void *client) {
    if (listener.servers.size() < server.clients.size())
        return std::find(listener.servers.begin(), listener.servers.end(), registered) != listener.servers.end();
    return std::find(server.clients.begin(), server.clients.end(), client) != server.clients.end();
}

// The objects that have objects attached to them, by class: a change that
// every object of a class shows (an attribute-attribute) is told to these
// alone, since the others have no one to tell, without a walk of every
// object of the host.
std::unordered_map<ClassInfo *, std::unordered_set<void *>> &attached_by_class() {
    static auto *m = new std::unordered_map<ClassInfo *, std::unordered_set<void *>>;
    return *m;
}

// Takes x, whose record is info, off its class's list once it has no
// object attached to it.
void forget_if_alone(void *x, ObjectInfo *info) {
    if (!info->peek_links().clients.empty())
        return;
    auto &all = attached_by_class();
    auto mine = all.find(info->cls);
    if (mine == all.end())
        return;
    mine->second.erase(x);
    if (mine->second.empty())
        all.erase(mine);
}

void forget_object(void *x, ObjectInfo *info) {
    ObjectLinks &links = info->links();
    for (void *server : links.servers)
        if (ObjectInfo *s = object_info(server)) {
            drop_client(s->links(), x);
            forget_if_alone(server, s);
        }
    for (void *client : links.clients)
        if (ObjectInfo *c = object_info(client))
            erase_from(c->links().servers, x);
    links.servers.clear();
    links.clients.clear();
    ++links.clients_left;
    forget_if_alone(x, info);
    if (links.registered_name) {
        registry().erase({links.registered_space, links.registered_name});
        links.registered_name = nullptr;
        links.registered_space = nullptr;
    }
}

struct Registrar {
    Registrar() { add_free_hook(forget_object); }
} registrar;

} // namespace

std::vector<void *> attached_objects_of_class(ClassInfo *c) {
    std::vector<void *> out;
    auto mine = attached_by_class().find(c);
    if (mine == attached_by_class().end())
        return out;
    out.assign(mine->second.begin(), mine->second.end());
    // In the order of their handles' slots, whatever the set's order.
    constexpr uint32_t slot_mask = (1u << handle_slot_bits) - 1;
    std::sort(out.begin(), out.end(),
              [](void *a, void *b) { return (handle_of(a) & slot_mask) < (handle_of(b) & slot_mask); });
    return out;
}

} // namespace quarn

using namespace quarn;

void *object_register(symbol *name_space, symbol *name, void *x) {
    ObjectInfo *info = object_info(x);
    // An object being freed has already left the registry for good.
    if (!info || info->freeing || !name_space || !name)
        return nullptr;
    return guarded(nullptr, [&]() -> void * {
        auto &r = registry();
        auto it = r.find({name_space, name});
        if (it != r.end())
            return it->second; // the name is taken: x stays unregistered
        ObjectLinks &links = info->links(); // (made before the registry names x)
        r[{name_space, name}] = x;          // (before the old name goes)
        if (links.registered_name)
            r.erase({links.registered_space, links.registered_name});
        links.registered_space = name_space;
        links.registered_name = name;
        return x;
    });
}

quarn_err object_unregister(void *x) {
    ObjectInfo *info = object_info(x);
    if (!info || !info->peek_links().registered_name)
        return err_not_found;
    ObjectLinks &links = info->links();
    registry().erase({links.registered_space, links.registered_name});
    links.registered_space = nullptr;
    links.registered_name = nullptr;
    return err_none;
}

void *object_findregistered(symbol *name_space, symbol *name) {
    auto &r = registry();
    auto it = r.find({name_space, name});
    return it == r.end() ? nullptr : it->second;
}

quarn_err object_findregisteredbyptr(symbol **name_space, symbol **name, void *x) {
    ObjectInfo *info = object_info(x);
    if (!info || !info->peek_links().registered_name)
        return err_not_found;
    if (name_space)
        *name_space = info->peek_links().registered_space;
    if (name)
        *name = info->peek_links().registered_name;
    return err_none;
}

quarn_err object_attach_byptr(void *client, void *registered) {
    ObjectInfo *c = object_info(client);
    ObjectInfo *s = object_info(registered);
    if (!c || !s || s->freeing || c->freeing)
        return err_invalid_ptr;
    return guarded(err_out_of_memory, [&] {
        ObjectLinks &server = s->links(), &listener = c->links(); // (both made before either changes)
        if (!attached(server, registered, listener, client)) {
            reserve_more(server.clients); // (room on both sides before either changes)
            reserve_more(listener.servers);
            if (server.clients.empty())
                attached_by_class()[s->cls].insert(registered);
            server.clients.push_back(client);
            listener.servers.push_back(registered);
        }
        return err_none;
    });
}

quarn_err object_detach_byptr(void *client, void *registered) {
    ObjectInfo *c = object_info(client);
    ObjectInfo *s = object_info(registered);
    if (!c || !s)
        return err_invalid_ptr;
    if (s->has_links()) {
        drop_client(s->links(), client);
        forget_if_alone(registered, s);
    }
    if (c->has_links())
        erase_from(c->links().servers, registered);
    return err_none;
}

quarn_err object_notify(void *x, symbol *message, void *data) {
    ObjectInfo *info = object_info(x);
    if (!info)
        return err_invalid_ptr;
    symbol *notify = common_symbols_gettable()->s_notify;
    symbol *name = info->peek_links().registered_name ? info->peek_links().registered_name : empty_symbol();
    const uint32_t handle = info->handle;
    // Over a snapshot: a listener may detach, or free itself, x or others,
    // while notified; only objects still attached to x, while x is still
    // the same object, hear of it (asked again only once a client has left
    // x since the snapshot, so that telling many clients costs the same for
    // each). The snapshot and the arguments are made before anyone hears:
    // without memory for them, no one does.
    std::vector<void *> clients;
    std::vector<ArgValue> args;
    if (quarn_err e = guarded(err_out_of_memory, [&] {
            const auto &all = info->peek_links().clients;
            clients.assign(all.begin(), all.end());
            args = {ArgValue::pointer(name), ArgValue::pointer(message), ArgValue::pointer(x),
                    ArgValue::pointer(data)};
            return err_none;
        }))
        return e;
    const uint32_t left_before = info->peek_links().clients_left;
    for (void *client : clients) {
        if (!still_alive(x, handle))
            break;
        ObjectInfo *ci = object_info(client);
        if (!ci || ci->freeing)
            continue;
        const auto &now = info->peek_links().clients;
        if (info->peek_links().clients_left != left_before && std::find(now.begin(), now.end(), client) == now.end())
            continue;
        const MethodEntry *m = ci->cls->find(notify);
        if (!m)
            continue;
        invoke(m->fn, client, m->signature, args);
    }
    return err_none;
}
