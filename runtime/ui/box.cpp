// User-interface classes and the box part of their boxes: the box
// attributes, the size a box agrees to ("oksize"), its text field, font,
// caption and drag reports, and the release of all of it.
#include "box_internal.h"
#include "ui_internal.h"

#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

namespace quarn::ui {
namespace {

common_symbols_table *cs() { return common_symbols_gettable(); }

// The flags each user-interface class was made with (jbox_initclass).
std::unordered_map<ClassInfo *, int32_t> &class_flags() {
    // Heap-allocated and never destroyed, keyed by class. jbox_initclass writes an entry and
    // jbox_new reads it; reading a class with no entry through operator[] gives 0.
    static auto *m = new std::unordered_map<ClassInfo *, int32_t>;
    return *m;
}

// The messages the host sends boxes, with their real argument types (so a
// handler bound with argtype_private gets each argument in its own type).
void register_box_messages() {
    using A = Arg;
    // The same three-argument shape serves all seven mouse messages.
    const Signature mouse{A::Void, {A::Pointer, A::Point, A::Int32}};
    for (const char *m : {"mousedown", "mousedrag", "mousedragdelta", "mouseup", "mousemove", "mouseleave",
                          "mousedoubleclick"})
        register_private_signature(m, mouse);
    register_private_signature("paint", {A::Void, {A::Pointer}});
    register_private_signature("getdrawparams", {A::Void, {A::Pointer, A::Pointer}});
    register_private_signature("oksize", {A::Int32, {A::Pointer}});
    register_private_signature("focusgained", {A::Void, {A::Pointer}});
    register_private_signature("focuslost", {A::Void, {A::Pointer}});
    register_private_signature("key", {A::Int32, {A::Pointer, A::Int32, A::Int32, A::Int32}});
    register_private_signature("keyfilter", {A::Int32, {A::Pointer, A::Pointer, A::Pointer, A::Pointer}});
    register_private_signature("enter", {A::Void, {}});
    register_private_signature("tostring", {A::Void, {A::Pointer, A::Int32}});
    register_private_signature("getcaptioninfo",
                               {A::Void, {A::Pointer, A::Int32, A::Pointer, A::Pointer, A::Pointer, A::Pointer}});
}

// The host pointer is copied out through memcpy at the b_host offset, so x is handled only as
// bytes and is never cast to box_header.
BoxState *raw_state(const void *x) {
    void *host;
    std::memcpy(&host, static_cast<const char *>(x) + offsetof(box_header, b_host), sizeof host);
    return static_cast<BoxState *>(host);
}

void set_raw_state(void *x, BoxState *s) { std::memcpy(static_cast<char *>(x) + offsetof(box_header, b_host), &s, sizeof s); }

// The state of x when x is a user-interface box, also while it is freed.
BoxState *state_while_freeing(void *x) {
    // A b_host value counts only if it points back at x and carries the object's current handle.
    // This keeps a stale or unset value from being taken for state.
    ObjectInfo *info = object_info(x);
    if (!info || !info->cls->ui)
        return nullptr;
    BoxState *s = raw_state(x);
    return s && s->box == x && s->handle == info->handle ? s : nullptr;
}

// An offset of 0 means "not one of the two rectangles"; every caller treats 0 as "unknown
// attribute".
size_t rect_offset(symbol *which) {
    if (which == cs()->s_patching_rect)
        return box_patching_rect_offset;
    if (which == cs()->s_presentation_rect)
        return box_presentation_rect_offset;
    return 0;
}

// A rectangle read from up to four numbers; the fields not given keep
// their values in r.
rect rect_from_atoms(rect r, int32_t argc, const atom *argv) {
    // Non-numeric atoms are skipped like absent ones. For example, r {0,0,100,50} with the atoms
    // (10, 20) gives {10,20,100,50}.
    double *fields[] = {&r.x, &r.y, &r.width, &r.height};
    for (int32_t i = 0; i < argc && i < 4; ++i)
        if (argv[i].a_type == atomtype_long || argv[i].a_type == atomtype_float)
            *fields[i] = atom_getfloat(&argv[i]);
    return r;
}

// Finite, with no negative size (a rectangle from outside may be anything).
rect sane(rect r, const rect &fallback) {
    // Example: {NaN, 5, -3, 20} with the fallback {1,2,3,4} gives {1,5,0,20}.
    double *fields[] = {&r.x, &r.y, &r.width, &r.height};
    const double *old[] = {&fallback.x, &fallback.y, &fallback.width, &fallback.height};
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(*fields[i]))
            *fields[i] = *old[i];
    if (r.width < 0)
        r.width = 0;
    if (r.height < 0)
        r.height = 0;
    return r;
}

// Sets one of the box's rectangles: the box is asked "oksize" with the size
// and the host keeps the size the box answers (a set made from inside the
// box's "oksize" is kept as it is). False when the box went meanwhile.
bool set_rect(box_header *b, symbol *which, rect r) {
    BoxState *s = box_state(b);
    size_t offset = rect_offset(which);
    if (!s || !offset)
        return false;
    rect now = box_rect(b, which);
    r = sane(r, now);
    // While the box is already answering "oksize", it is not asked again, so a set made from its
    // handler does not recurse.
    if (!s->sizing) {
        // The handle is kept because the box may be freed while its handler runs, and s must not
        // be read afterwards.
        const uint32_t handle = s->handle;
        rect proposed = r;
        // The message is made before the box is marked as sizing, so that
        // no memory for it leaves no mark behind.
        symbol *oksize = gensym_or_throw("oksize");
        const std::vector<ArgValue> args{ArgValue::pointer(&proposed)};
        s->sizing = true;
        send_to_box(b, oksize, args);
        // When the box is gone or its state was replaced, s is no longer this box's, so the
        // function returns without touching s.
        if (!still_alive(b, handle) || box_state(b) != s)
            return false;
        s->sizing = false;
        // The answer is checked against the proposed rect, so a non-finite answer keeps the
        // proposed size. Only the width and height come from the box; x and y stay as proposed.
        rect answered = sane(proposed, r);
        r.width = answered.width;
        r.height = answered.height;
    }
    set_box_rect_field(b, which, r);
    jbox_redraw(b);
    return true;
}

// Setter of "patching_rect" and "presentation_rect".
int32_t box_rect_set(void *x, void *attribute, int32_t argc, atom *argv) {
    // The attribute's own name tells which rectangle is being set.
    auto *which = static_cast<symbol *>(object_method(attribute, cs()->s_getname));
    auto *b = static_cast<box_header *>(x);
    rect r = rect_from_atoms(box_rect(b, which), argc, argv);
    // Setting starts from the current rect, so any fields the atoms omit are kept.
    if (box_state(b))
        set_rect(b, which, r);
    else // before jbox_new: only stored
        set_box_rect_field(b, which, sane(r, box_rect(b, which)));
    return 0;
}

// Setter of "fontname", "fontsize" and "fontface".
int32_t box_font_set(void *x, void *attribute, int32_t argc, atom *argv) {
    // An empty font name and a size that is not finite or not positive are ignored, and no redraw
    // happens for them.
    auto *which = static_cast<symbol *>(object_method(attribute, cs()->s_getname));
    if (argc < 1 || !argv)
        return 0;
    char *b = static_cast<char *>(x);
    if (which == cs()->s_fontname) {
        symbol *name = atom_getsym(argv);
        if (!*name->s_name)
            return 0;
        std::memcpy(b + box_fontname_offset, &name, sizeof name);
    } else if (which == cs()->s_fontsize) {
        double size = atom_getfloat(argv);
        if (!std::isfinite(size) || size <= 0)
            return 0;
        std::memcpy(b + box_fontsize_offset, &size, sizeof size);
    } else {
        // Only two bits are kept: bit 0 means bold and bit 1 means italic. For example, 5 & 3 = 1
        // gives bold.
        int32_t face = atom_getlong(argv) & 3;
        std::memcpy(b + box_fontface_offset, &face, sizeof face);
    }
    jbox_redraw(static_cast<box_header *>(x));
    return 0;
}

void add_box_attribute(class_record *c, const char *name, void *attribute, const char *label) {
    if (class_addattr(c, attribute) != err_none) {
        object_free(attribute); // declared before (jbox_initclass called twice)
        return;
    }
    // Each attribute that is added gets a label and is marked to be saved.
    class_attr_addattr_format(c, name, "label", cs()->s_symbol, 0, "s", gensym(label));
    class_attr_addattr_parse(c, name, "save", cs()->s_long, 0, "1");
}

void add_box_attributes(class_record *c) {
    symbol *f64 = cs()->s_float64;
    add_box_attribute(c, "patching_rect",
                      attr_offset_array_new("patching_rect", f64, 4, 0, nullptr, QUARN_METHOD(box_rect_set), 0,
                                            box_patching_rect_offset),
                      "Patching Rectangle");
    // Only patching_rect gets a default rect; presentation_rect has none, and read_box_fields
    // falls back to the patching rect for it.
    class_attr_addattr_format(c, "patching_rect", "default", f64, 0, "dddd", default_box_rect.x, default_box_rect.y,
                              default_box_rect.width, default_box_rect.height);
    add_box_attribute(c, "presentation_rect",
                      attr_offset_array_new("presentation_rect", f64, 4, 0, nullptr, QUARN_METHOD(box_rect_set), 0,
                                            box_presentation_rect_offset),
                      "Presentation Rectangle");
    add_box_attribute(c, "fontname",
                      attr_offset_new("fontname", cs()->s_symbol, 0, nullptr, QUARN_METHOD(box_font_set),
                                      box_fontname_offset),
                      "Font Name");
    class_attr_addattr_format(c, "fontname", "default", cs()->s_symbol, 0, "s", gensym(default_font_family));
    add_box_attribute(c, "fontsize",
                      attr_offset_new("fontsize", f64, 0, nullptr, QUARN_METHOD(box_font_set), box_fontsize_offset),
                      "Font Size");
    class_attr_addattr_format(c, "fontsize", "default", f64, 0, "d", default_font_size);
    add_box_attribute(c, "fontface",
                      attr_offset_new("fontface", cs()->s_long, 0, nullptr, QUARN_METHOD(box_font_set),
                                      box_fontface_offset),
                      "Font Style");
    class_attr_addattr_parse(c, "fontface", "default", cs()->s_long, 0, "0");
    class_attr_addattr_parse(c, "fontface", "style", cs()->s_symbol, 0, "enumindex");
    // The list order matches the face values: regular 0, bold 1, italic 2, bold italic 3.
    class_attr_addattr_parse(c, "fontface", "enumvals", cs()->s_atom, 0, "regular bold italic \"bold italic\"");
}

// The box's rectangles and font from the class's defaults, then from the
// saved state.
void read_box_fields(box_header *b, ClassInfo *c, dictionary *state) {
    // The value is the class default, replaced by the saved state when the state has at least one
    // atom for that name. The lambda returns whether any value was found.
    auto value = [&](symbol *name, std::vector<atom> &out) {
        out = attribute_default(class_attr_get(c->record, name));
        int32_t argc = 0;
        atom *argv = nullptr;
        if (state && dictionary_getatoms(state, name, &argc, &argv) == err_none && argc > 0)
            out.assign(argv, argv + argc);
        return !out.empty();
    };
    std::vector<atom> v;
    rect patching = default_box_rect;
    if (value(cs()->s_patching_rect, v))
        patching = sane(rect_from_atoms(patching, static_cast<int32_t>(v.size()), v.data()), default_box_rect);
    set_box_rect_field(b, cs()->s_patching_rect, patching);
    rect presentation = patching;
    if (value(cs()->s_presentation_rect, v))
        presentation = sane(rect_from_atoms(patching, static_cast<int32_t>(v.size()), v.data()), patching);
    set_box_rect_field(b, cs()->s_presentation_rect, presentation);
    symbol *name = gensym(default_font_family);
    // A font name counts only if it is a non-empty symbol; otherwise the default family is used.
    if (value(cs()->s_fontname, v) && v[0].a_type == atomtype_symbol && *atom_getsym(&v[0])->s_name)
        name = atom_getsym(&v[0]);
    std::memcpy(reinterpret_cast<char *>(b) + box_fontname_offset, &name, sizeof name);
    double size = default_font_size;
    if (value(cs()->s_fontsize, v) && std::isfinite(atom_getfloat(&v[0])) && atom_getfloat(&v[0]) > 0)
        size = atom_getfloat(&v[0]);
    std::memcpy(reinterpret_cast<char *>(b) + box_fontsize_offset, &size, sizeof size);
    // The face is stored as read, without masking; the readers test only bits 0 and 1.
    int32_t face = value(cs()->s_fontface, v) ? atom_getlong(&v[0]) : 0;
    std::memcpy(reinterpret_cast<char *>(b) + box_fontface_offset, &face, sizeof face);
}

// b_host is cleared first, so a second release, for example jbox_free followed by the class free,
// finds no state and returns.
void release_box(box_header *b) {
    BoxState *s = state_while_freeing(b);
    if (!s)
        return;
    set_raw_state(b, nullptr);
    view_forget_box(b);
    picker_forget_owner(b);
    if (s->field)
        object_free(s->field);
    if (s->redraw)
        qelem_free(s->redraw);
    delete s;
}

void box_host_free(void *x) { release_box(static_cast<box_header *>(x)); }

} // namespace

// Unlike state_while_freeing, this gives null once the object is being freed.
BoxState *box_state(void *x) {
    ObjectInfo *info = object_info(x);
    if (!info || info->freeing)
        return nullptr;
    return state_while_freeing(x);
}

bool is_ui_box(void *x) { return box_state(x) != nullptr; }

// An unknown rectangle name reads as all zeros.
rect box_rect(const box_header *b, symbol *which) {
    rect r{0, 0, 0, 0};
    if (size_t offset = rect_offset(which))
        std::memcpy(&r, reinterpret_cast<const char *>(b) + offset, sizeof r);
    return r;
}

void set_box_rect_field(box_header *b, symbol *which, const rect &r) {
    if (size_t offset = rect_offset(which))
        std::memcpy(reinterpret_cast<char *>(b) + offset, &r, sizeof r);
}

// A null font name stored in the box reads as the default family.
symbol *box_fontname(const box_header *b) {
    symbol *s;
    std::memcpy(&s, reinterpret_cast<const char *>(b) + box_fontname_offset, sizeof s);
    return s ? s : gensym(default_font_family);
}

double box_fontsize(const box_header *b) {
    double size;
    std::memcpy(&size, reinterpret_cast<const char *>(b) + box_fontsize_offset, sizeof size);
    // A stored size that is not finite or not positive reads as the default size.
    return std::isfinite(size) && size > 0 ? size : default_font_size;
}

int32_t box_fontface(const box_header *b) {
    int32_t face;
    std::memcpy(&face, reinterpret_cast<const char *>(b) + box_fontface_offset, sizeof face);
    return face;
}

// Face 3 gives bold italic, face 2 italic only.
jfont *box_font_new(const box_header *b) {
    int32_t face = box_fontface(b);
    return jfont_create(box_fontname(b)->s_name, face & 2 ? jgraphics_font_slant_italic : jgraphics_font_slant_normal,
                        face & 1 ? jgraphics_font_weight_bold : jgraphics_font_weight_normal, box_fontsize(b));
}

// It tries "default" and then "defaultname", and the first one found wins. A null attribute, or
// neither key found, gives an empty vector, but running out of memory throws instead.
std::vector<atom> attribute_default(void *attribute) {
    std::vector<atom> out;
    for (symbol *key : {cs()->s_default, cs()->s_defaultname}) {
        int32_t argc = 0;
        atom *argv = nullptr;
        const quarn_err e = attribute ? object_attr_getvalueof(attribute, key, &argc, &argv) : err_invalid_ptr;
        if (e == err_out_of_memory)
            throw std::bad_alloc(); // not "no default": the box would lack it
        if (e == err_none) {
            HostMemory<atom> held(argv); // freed if assign throws
            out.assign(argv, argv + argc);
            return out;
        }
    }
    return out;
}

// *bound reports whether the class has a handler for the message. With no handler the box is not
// called and the result is 0.
intptr_t send_to_box(void *x, symbol *message, const std::vector<ArgValue> &args, bool *bound) {
    ClassInfo *c = class_info_of(x);
    const MethodEntry *m = c ? c->find(message) : nullptr;
    if (bound)
        *bound = m != nullptr;
    if (!m)
        return 0;
    EventScope event(x);
    return invoke(m->fn, x, m->signature, args);
}

} // namespace quarn::ui

using namespace quarn;
using namespace quarn::ui;

// The class must be at least as large as box_header, because the host keeps its fields inside the
// object. A free the class already has is kept.
quarn_err jbox_initclass(class_record *c, int32_t flags) {
    ClassInfo *info = class_info(c);
    if (!info)
        return err_invalid_ptr;
    if (info->size < sizeof(box_header))
        return err_bad_argument;
    info->ui = true;
    if (!info->host_free)
        info->host_free = box_host_free;
    class_flags()[info] = flags;
    add_box_attributes(c);
    return err_none;
}

quarn_err jbox_new(box_header *b, int32_t flags, int32_t argc, atom *argv) {
    ObjectInfo *info = object_info(b);
    if (!info || info->freeing || !info->cls->ui)
        return err_invalid_ptr;
    // A box that already has state gets err_duplicate, not a second BoxState.
    if (state_while_freeing(b))
        return err_duplicate;
    // The argument count is clamped to INT16_MAX, the most the parameter can carry.
    dictionary *state = object_dictionaryarg(static_cast<int16_t>(argc > INT16_MAX ? INT16_MAX : argc), argv);
    if (quarn_err e = guarded(err_out_of_memory, [&] {
            // The fields are read before any BoxState exists, so a failure here leaves nothing to
            // release.
            read_box_fields(b, info->cls, state);
            return err_none;
        }))
        return e;
    auto *s = new (std::nothrow) BoxState;
    if (!s) {
        note_allocation_failure();
        return err_out_of_memory;
    }
    s->box = b;
    s->handle = info->handle;
    b->b_flags = flags;
    // From here the box part is the box's: its free releases whatever of it
    // was made, when memory runs out part way.
    set_raw_state(b, s);
    return guarded(err_out_of_memory, [&] {
        // A text field is made only for classes initialised with jbox_class_textfield.
        if (class_flags()[info->cls] & jbox_class_textfield)
            s->field = textfield_new(b);
        s->redraw = redraw_element_new(b);
        // The size from the saved state is the box's to agree to.
        set_rect(b, cs()->s_patching_rect, box_rect(b, cs()->s_patching_rect));
        // A saved presentation rect gets its own "oksize". Otherwise it copies the agreed patching
        // rect, and only if the box is still alive.
        if (state && dictionary_hasentry(state, cs()->s_presentation_rect))
            set_rect(b, cs()->s_presentation_rect, box_rect(b, cs()->s_presentation_rect));
        else if (box_state(b))
            set_box_rect_field(b, cs()->s_presentation_rect, box_rect(b, cs()->s_patching_rect));
        return err_none;
    });
}

// Asked again once the box is placed; a box that has gone makes set_rect return false, which is
// ignored.
void jbox_ready(box_header *b) {
    if (!box_state(b))
        return;
    // Placed: the box agrees to its size.
    guarded(false, [&] { return set_rect(b, cs()->s_patching_rect, box_rect(b, cs()->s_patching_rect)); });
}

void jbox_free(box_header *b) { release_box(b); }

// A redraw asked for while the box paints is dropped, so painting does not queue itself again.
void jbox_redraw(box_header *b) {
    if (BoxState *s = box_state(b); s && !s->painting)
        qelem_set(s->redraw);
}

// Only checks that b is a live user-interface box.
quarn_err jbox_notify(box_header *b, symbol *, symbol *, void *, void *) {
    return box_state(b) ? err_none : err_invalid_ptr;
}

void *jbox_get_textfield(box_header *b) {
    BoxState *s = box_state(b);
    return s ? s->field : nullptr;
}

// These getters give the default font, slant, weight and size for anything that is not a live
// user-interface box.
symbol *jbox_get_fontname(box_header *b) { return box_state(b) ? box_fontname(b) : gensym(default_font_family); }

int32_t jbox_get_font_slant(box_header *b) {
    return box_state(b) && (box_fontface(b) & 2) ? jgraphics_font_slant_italic : jgraphics_font_slant_normal;
}

int32_t jbox_get_font_weight(box_header *b) {
    return box_state(b) && (box_fontface(b) & 1) ? jgraphics_font_weight_bold : jgraphics_font_weight_normal;
}

double jbox_get_fontsize(box_header *b) { return box_state(b) ? box_fontsize(b) : default_font_size; }

// The view argument is ignored; the patching rect is always returned.
quarn_err jbox_get_rect_for_view(box_header *b, void *, rect *r) {
    if (!r)
        return err_invalid_ptr;
    if (!box_state(b))
        return err_invalid_ptr;
    *r = box_rect(b, cs()->s_patching_rect);
    return err_none;
}

quarn_err jbox_get_rect_for_sym(box_header *b, symbol *which, rect *r) {
    if (!r || !box_state(b))
        return err_invalid_ptr;
    if (!rect_offset(which))
        return err_bad_argument;
    *r = box_rect(b, which);
    return err_none;
}

// On success *r becomes the stored rect, which may differ from the one asked for. For example, a
// width of -5 comes back as 0. It returns err_invalid_ptr if the box went while agreeing to the
// size.
quarn_err jbox_set_rect_for_sym(box_header *b, symbol *which, rect *r) {
    if (!r || !box_state(b))
        return err_invalid_ptr;
    if (!rect_offset(which))
        return err_bad_argument;
    if (!set_rect(b, which, *r))
        return err_invalid_ptr;
    *r = box_rect(b, which);
    return err_none;
}

void jbox_set_mousedragdelta(box_header *b, int32_t on) {
    if (BoxState *s = box_state(b))
        s->drag_delta = on != 0;
}

// The handle is kept because the box's handler may free it. The buffer starts zeroed, and its last
// byte is forced to nul afterwards, so the text stays terminated whatever the box wrote.
void jbox_show_caption(box_header *b) {
    BoxState *s = box_state(b);
    if (!s)
        return;
    const uint32_t handle = s->handle;
    char text[box_caption_size] = {0};
    int32_t a = 0, bb = 0, c = 0, d = 0;
    send_to_box(b, gensym("getcaptioninfo"),
                {ArgValue::pointer(text), ArgValue::int32(box_caption_size), ArgValue::pointer(&a),
                 ArgValue::pointer(&bb), ArgValue::pointer(&c), ArgValue::pointer(&d)});
    if (!still_alive(b, handle) || !(s = box_state(b)))
        return;
    text[box_caption_size - 1] = '\0';
    s->caption_shown = true;
    // The line has the form "caption <text> a b c d", with the four integers the box filled in.
    box_line(b, "caption " + std::string(text) + " " + std::to_string(a) + " " + std::to_string(bb) + " " +
                    std::to_string(c) + " " + std::to_string(d));
}

// Hidden only if shown, so "caption hidden" is sent once per showing.
void jbox_hide_caption(box_header *b) {
    BoxState *s = box_state(b);
    if (!s || !s->caption_shown)
        return;
    s->caption_shown = false;
    box_line(b, "caption hidden");
}

namespace {
// Before any plug-in binds its messages.
struct Init {
    // Runs while this file's statics are initialised, when the object below is constructed.
    Init() { quarn::ui::register_box_messages(); }
} init;
} // namespace
