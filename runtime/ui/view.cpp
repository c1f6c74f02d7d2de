// The patcher view: the one view of the script's patch, through which the
// host delivers mouse, focus and key events to boxes and in which boxes edit
// their text fields, pop up menus and set the cursor.
//
// Canvas point (0, 0) lies at screen point (200, 100). One box at a time has
// the keyboard focus, and one box at a time is being edited; both are held
// by handle, so a freed box drops out of them.
//
// Messages of the view (object_method on the view a handler was given):
//   "canvastoscreen" (double x, double y, int32_t *sx, int32_t *sy)
//   "insertboxtext"  (box_header *box, const char *text): the box's field
//                    takes the text and the box is being edited
//   "endeditbox"     (also by object_method_typed, no atoms): the edit
//                    ends, committed with "enter" unless escape ended it
#include "box_internal.h"
#include "graphics_internal.h"
#include "ui_internal.h"

#include <cmath>
#include <deque>
#include <optional>

namespace quarn::ui {
namespace {

constexpr double screen_x_of_canvas = 200, screen_y_of_canvas = 100;

struct ViewObject {
    object_header header;
};

struct Held {
    void *box = nullptr;
    uint32_t handle = 0;
    void *get() const { return still_alive(box, handle) ? box : nullptr; }
    void set(void *x) {
        box = x;
        handle = handle_of(x);
    }
};

struct ViewState {
    void *object = nullptr;
    jgraphics *paint = nullptr;     // the context of the paint under way
    CairoSurface measure_surface;   // a pixel to measure on outside a paint
    jgraphics measure;
    void *event_box = nullptr;      // the box whose event is being delivered
    int32_t cursor = cursor_arrow;
    Held focus;
    Held editing;
    int32_t filtering = 0;          // the key code of the "keyfilter" under way, 0 when none
    std::deque<std::optional<int32_t>> menu_answers; // empty optional: dismiss
};

ViewState &view() {
    static ViewState *v = new ViewState;
    return *v;
}

symbol *sym(const char *text) { return gensym(text); }

int32_t to_screen(double v) {
    double t = std::trunc(v);
    if (!(t > INT32_MIN)) // also NaN
        return INT32_MIN;
    return t < INT32_MAX ? static_cast<int32_t>(t) : INT32_MAX;
}

void view_canvastoscreen(void *, double x, double y, int32_t *sx, int32_t *sy) {
    if (sx)
        *sx = to_screen(screen_x_of_canvas + x);
    if (sy)
        *sy = to_screen(screen_y_of_canvas + y);
}

void *editing_box() { return view().editing.get(); }

void end_edit(bool commit) {
    void *box = editing_box();
    view().editing = Held{};
    BoxState *s = box_state(box);
    if (!s)
        return;
    const std::string *text = textfield_text(s->field);
    if (commit) {
        box_line(box, "edit commit " + (text ? *text : std::string()));
        send_to_box(box, sym("enter"), {});
    } else {
        box_line(box, "edit cancel");
    }
    if (box_state(box))
        jbox_redraw(static_cast<box_header *>(box));
}

void start_edit(void *box, const char *text) {
    BoxState *s = box_state(box);
    if (!s || !s->field || !textfield_editable(s->field))
        return;
    if (void *other = editing_box(); other && other != box) {
        end_edit(true);
        if (!(s = box_state(box)))
            return;
    }
    std::string t = text ? text : "";
    textfield_replace_text(s->field, t);
    view().editing.set(box);
    box_line(box, "edit start " + t);
    jbox_redraw(s->box);
}

void view_insertboxtext(void *, void *box, const char *text) { start_edit(box, text); }

void view_endeditbox(void *) { end_edit(view().filtering != keycode_escape); }

ClassInfo *view_class() {
    static ClassInfo *c = [] {
        ClassInfo *c = host_class_new("patcherview", sizeof(ViewObject), nullptr, nullptr);
        using A = Arg;
        host_class_addmethod(c, "canvastoscreen", QUARN_METHOD(view_canvastoscreen),
                             {A::Void, {A::Double, A::Double, A::Pointer, A::Pointer}});
        host_class_addmethod(c, "insertboxtext", QUARN_METHOD(view_insertboxtext), {A::Void, {A::Pointer, A::Pointer}});
        // Public, so that object_method_typed reaches it too.
        class_addmethod(c->record, QUARN_METHOD(view_endeditbox), "endeditbox", argtype_end);
        return c;
    }();
    return c;
}

// The UTF-8 bytes of a code point (nothing for one that is none).
std::string utf8(int32_t code) {
    char bytes[8];
    if (code <= 0 || code > 0x10ffff)
        return std::string();
    int n = g_unichar_to_utf8(static_cast<gunichar>(code), bytes);
    return std::string(bytes, static_cast<size_t>(n));
}

// A key let through to the field being edited.
void edit_field(void *box, int32_t code, int32_t character) {
    BoxState *s = box_state(box);
    const std::string *now = s ? textfield_text(s->field) : nullptr;
    if (!now)
        return;
    std::string text = *now;
    switch (code) {
    case keycode_return:
    case keycode_tab: end_edit(true); return;
    case keycode_escape: end_edit(false); return;
    case keycode_delete:
    case keycode_backspace:
        if (!text.empty()) {
            const char *start = text.c_str();
            const char *last = g_utf8_find_prev_char(start, start + text.size());
            text.resize(last ? static_cast<size_t>(last - start) : 0);
        }
        break;
    case keycode_up:
    case keycode_down: return;
    default:
        if (character < 32 || character == 127)
            return;
        text += utf8(character);
        break;
    }
    textfield_replace_text(s->field, text);
    jbox_redraw(s->box);
}

} // namespace

void *script_view() {
    ViewState &v = view();
    if (!v.object)
        v.object = allocate_object(view_class());
    return v.object;
}

PaintScope::PaintScope(jgraphics *g) : previous_(view().paint) { view().paint = g; }
PaintScope::~PaintScope() { view().paint = previous_; }

EventScope::EventScope(void *box) : previous_(view().event_box) { view().event_box = box; }
EventScope::~EventScope() { view().event_box = previous_; }

bool view_is_editing(void *x) { return x && editing_box() == x; }

void view_forget_box(void *x) {
    ViewState &v = view();
    if (v.focus.box == x)
        v.focus = Held{};
    if (v.editing.box == x)
        v.editing = Held{};
}

void mouse(void *box, Mouse kind, point p, int32_t modifiers) {
    BoxState *s = box_state(box);
    if (!s)
        return;
    const uint32_t handle = s->handle;
    void *v = script_view();
    auto send = [&](const char *message, point where) {
        send_to_box(box, sym(message), {ArgValue::pointer(v), ArgValue::at(where), ArgValue::int32(modifiers)});
    };
    switch (kind) {
    case Mouse::Down: {
        if (void *other = editing_box(); other && other != box)
            end_edit(true); // a click elsewhere commits the edit
        if (!(s = box_state(box)))
            return;
        s->last_mouse = p;
        send("mousedown", p);
        if (!still_alive(box, handle) || !(s = box_state(box)) || !s->field || editing_box() == box)
            return;
        rect r = box_rect(s->box, common_symbols_gettable()->s_patching_rect);
        if (textfield_editonclick(s->field) && jgraphics_ptinrect(p, textfield_text_rect(s->field, r))) {
            const std::string *text = textfield_text(s->field);
            start_edit(box, text ? text->c_str() : "");
        }
        return;
    }
    case Mouse::Drag:
        if (s->drag_delta) {
            point movement{p.x - s->last_mouse.x, p.y - s->last_mouse.y};
            s->last_mouse = p;
            send("mousedragdelta", movement);
        } else {
            s->last_mouse = p;
            send("mousedrag", p);
        }
        return;
    case Mouse::Up: send("mouseup", p); return;
    case Mouse::Move: send("mousemove", p); return;
    case Mouse::Double: send("mousedoubleclick", p); return;
    case Mouse::Leave: send("mouseleave", s->last_mouse); return;
    }
}

void focus(void *box) {
    ViewState &v = view();
    void *old = v.focus.get();
    if (old == box)
        return;
    v.focus = Held{};
    void *view_object = script_view();
    if (old)
        send_to_box(old, sym("focuslost"), {ArgValue::pointer(view_object)});
    if (box && box_state(box)) {
        v.focus.set(box);
        send_to_box(box, sym("focusgained"), {ArgValue::pointer(view_object)});
    }
}

void key(void *box, int32_t code, int32_t character) {
    BoxState *s = box_state(box);
    if (!s)
        return;
    const uint32_t handle = s->handle;
    void *view_object = script_view();
    if (editing_box() != box) {
        send_to_box(box, sym("key"),
                    {ArgValue::pointer(view_object), ArgValue::int32(code), ArgValue::int32(0),
                     ArgValue::int32(character)});
        return;
    }
    // Return and tab end the edit by themselves unless the field wants them.
    bool through = true;
    if ((code != keycode_return && code != keycode_tab) || textfield_wants(s->field, code)) {
        int32_t c = code, modifiers = 0, ch = character;
        ViewState &v = view();
        int32_t outer = v.filtering;
        v.filtering = code;
        bool bound = false;
        intptr_t answer = send_to_box(box, sym("keyfilter"),
                                      {ArgValue::pointer(view_object), ArgValue::pointer(&c),
                                       ArgValue::pointer(&modifiers), ArgValue::pointer(&ch)},
                                      &bound);
        v.filtering = outer;
        through = !bound || answer != 0;
    }
    // The box may have ended the edit itself, or gone.
    if (through && still_alive(box, handle) && editing_box() == box)
        edit_field(box, code, character);
}

void queue_menu_answer(int32_t index) { view().menu_answers.emplace_back(index); }
void queue_menu_dismissal() { view().menu_answers.emplace_back(std::nullopt); }

} // namespace quarn::ui

using namespace quarn;
using namespace quarn::ui;

jgraphics *patcherview_get_jgraphics(void *v) {
    ViewState &state = view();
    if (!v || v != state.object)
        return nullptr;
    if (state.paint)
        return state.paint;
    if (!state.measure.cr) {
        state.measure_surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
        state.measure.cr.reset(cairo_create(state.measure_surface.get()));
    }
    return &state.measure;
}

int32_t jmenu_proxy_popup(int32_t count, symbol **entries, void *, int32_t x, int32_t y) {
    ViewState &v = view();
    std::string line = "menu at " + std::to_string(x) + " " + std::to_string(y) + ":";
    if (count <= 0 || !entries) {
        line += " (no entries)";
    } else {
        for (int32_t i = 0; i < count; ++i)
            line += std::string(i ? " | " : " ") + (entries[i] ? entries[i]->s_name : "");
    }
    void *box = v.event_box;
    box_line(box, line);
    std::optional<int32_t> answer;
    // Every popup takes the next queued answer, even one with no entries
    // (the box then finds the answer out of range).
    if (!v.menu_answers.empty()) {
        answer = v.menu_answers.front();
        v.menu_answers.pop_front();
    }
    if (!answer) {
        box_line(box, "menu dismissed");
        return -1;
    }
    box_line(box, "menu chose " + std::to_string(*answer));
    return *answer;
}

void jmouse_setcursor(void *, box_header *b, int32_t code) {
    ViewState &v = view();
    if (code == v.cursor)
        return;
    v.cursor = code;
    box_line(b ? static_cast<void *>(b) : v.event_box, "cursor " + std::to_string(code));
}

namespace {
struct Init {
    Init() { quarn::ui::view_class(); }
} init;
} // namespace
