// The colour picker and its proxy: the host class "colorproxy" ("nobox"),
// made with object_new(nobox, colorproxy, callback, owner).
//
// The proxy's open-picker message ("openpicker", with a const jrgba *)
// opens the picker with a copy of that colour: the caller's colour may go
// as soon as the message returns. One picker is open at a time; opening it
// from another proxy closes it for the first (its callback gets NULL). The
// picker answers through callback(owner, proxy, &colour) for every colour
// picked, and callback(owner, proxy, NULL) when it closes. Freeing the proxy
// closes its picker without a call, and no callback reaches an owner that
// is gone.
#include "box_internal.h"
#include "ui_internal.h"

namespace quarn::ui {
namespace {

struct ColourProxy {
    object_header header;
    colorproxy_callback callback;
    void *owner;
    uint32_t owner_handle;
};

// The live proxies of each owner, by the owner's handle, in the order of
// their making: the picker commands find a box's newest proxy here, at a
// cost that does not grow with the objects of the patch. A proxy leaves
// its list when it is freed; an owner's list goes with its last proxy.
std::unordered_map<uint32_t, std::vector<ColourProxy *>> &proxies_by_owner() {
    static auto *m = new std::unordered_map<uint32_t, std::vector<ColourProxy *>>;
    return *m;
}

struct Picker {
    ColourProxy *open = nullptr; // the proxy whose picker is open, or null
    uint32_t open_handle = 0;
    jrgba colour{0, 0, 0, 1};    // the colour it was opened with (a copy)
};

Picker &picker() {
    static Picker p;
    return p;
}

ClassInfo *proxy_class();

ColourProxy *as_proxy(void *x) {
    ObjectInfo *info = object_info(x);
    return info && info->cls == proxy_class() && !info->freeing ? static_cast<ColourProxy *>(x) : nullptr;
}

ColourProxy *open_proxy() {
    Picker &p = picker();
    return still_alive(p.open, p.open_handle) ? as_proxy(p.open) : nullptr;
}

QUARN_CALLS_PLUGIN_ROUTINES
void call_back(ColourProxy *x, const jrgba *colour) {
    if (x->callback && still_alive(x->owner, x->owner_handle))
        x->callback(x->owner, x, colour);
}

void *proxy_new(void *callback, void *owner) {
    auto *x = static_cast<ColourProxy *>(allocate_object(proxy_class()));
    if (!x)
        return nullptr;
    x->callback = reinterpret_cast<colorproxy_callback>(callback);
    x->owner = owner;
    x->owner_handle = handle_of(owner);
    // A proxy of no live owner is found by nobody: it joins no list.
    if (x->owner_handle && !guarded(false, [&] {
            proxies_by_owner()[x->owner_handle].push_back(x);
            return true;
        })) {
        x->owner_handle = 0; // (so that freeing it searches no list)
        object_destroy(x);
        return nullptr;
    }
    return x;
}

void proxy_free(void *x) {
    Picker &p = picker();
    if (p.open == x)
        p = Picker{};
    auto *proxy = static_cast<ColourProxy *>(x);
    auto &all = proxies_by_owner();
    auto mine = all.find(proxy->owner_handle);
    if (mine == all.end())
        return;
    std::erase(mine->second, proxy);
    if (mine->second.empty())
        all.erase(mine);
}

void proxy_openpicker(ColourProxy *x, const jrgba *colour) {
    if (!colour)
        return;
    jrgba copy = *colour;
    const uint32_t handle = x->header.o_handle;
    if (ColourProxy *other = open_proxy(); other && other != x) {
        picker() = Picker{};
        call_back(other, nullptr); // its picker closes
        if (!still_alive(x, handle))
            return;
    }
    Picker &p = picker();
    p.open = x;
    p.open_handle = handle;
    p.colour = copy;
    box_line(x->owner, "picker open " + number_text(copy.red) + " " + number_text(copy.green) + " " +
                           number_text(copy.blue) + " " + number_text(copy.alpha));
}

ClassInfo *proxy_class() {
    static ClassInfo *c = [] {
        ClassInfo *c = host_class_new("colorproxy", sizeof(ColourProxy), proxy_free, "nobox");
        // object_new passes (callback, owner) to the constructor.
        c->constructor = QUARN_METHOD(proxy_new);
        c->constructor_types = {argtype_object, argtype_object};
        host_class_addmethod(c, common_symbols_gettable()->s_openpicker->s_name, QUARN_METHOD(proxy_openpicker),
                             {Arg::Void, {Arg::Pointer}});
        return c;
    }();
    return c;
}

// The newest live proxy owned by x.
ColourProxy *proxy_of(void *x) {
    const uint32_t handle = handle_of(x);
    if (!handle)
        return nullptr;
    auto &all = proxies_by_owner();
    auto mine = all.find(handle);
    return mine == all.end() ? nullptr : mine->second.back();
}

} // namespace

void picker_forget_owner(void *x) {
    if (ColourProxy *p = open_proxy(); p && p->owner == x)
        picker() = Picker{};
}

bool open_picker_colour(jrgba *colour) {
    if (!open_proxy())
        return false;
    *colour = picker().colour;
    return true;
}

bool pick(void *box, const jrgba *colour) {
    ColourProxy *x = proxy_of(box);
    if (!x)
        return false;
    if (colour) {
        jrgba copy = *colour;
        call_back(x, &copy);
    } else {
        if (open_proxy() == x)
            picker() = Picker{};
        call_back(x, nullptr);
    }
    return true;
}

} // namespace quarn::ui

namespace {
struct Init {
    Init() { quarn::ui::proxy_class(); }
} init;
} // namespace
