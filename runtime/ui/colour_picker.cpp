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
    uint64_t serial; // order of making
};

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
    static uint64_t made = 0;
    x->serial = ++made;
    return x;
}

void proxy_free(void *x) {
    Picker &p = picker();
    if (p.open == x)
        p = Picker{};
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
    std::vector<void *> all = objects_of_class(proxy_class());
    ColourProxy *found = nullptr;
    for (void *o : all) {
        auto *p = static_cast<ColourProxy *>(o);
        if (p->owner == x && still_alive(x, p->owner_handle) && (!found || p->serial > found->serial))
            found = p;
    }
    return found;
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
