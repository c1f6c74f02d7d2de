// Text fields: the host object that holds a box's one line of text, drawn by
// the host over the box's face inside the field's margins. A field belongs to
// its box: jbox_new makes it, the box part frees it.
//
// Messages (object_method):
//   "gettextptr"  (char **text, int32_t *size) -> 0: the text (valid until it
//                 next changes; the caller frees nothing) and its size in
//                 bytes with the NUL
//   "createfont"  () -> jfont *: a new font of the box's font, or NULL when
//                 the box is gone; the caller releases it with jfont_destroy
//   "settext"     (const char *text) -> 0: replaces the text
// Char attributes: "dontsave" (the text is no part of the saved state; this
// host saves no field text anyway) and "editable" (the user may edit the
// text: neither a click nor "insertboxtext" starts an edit of a field that
// is not editable).
#include "box_internal.h"
#include "ui_internal.h"

#include <new>

namespace quarn::ui {
namespace {

struct TextField {
    object_header header;
    box_header *box;
    uint32_t box_handle;
    char dontsave; // attribute "dontsave"
    char editable; // attribute "editable"
    std::string *text;
    double margins[4]; // left, top, right, bottom
    jrgba colour;
    int32_t editonclick, noactivate, wordwrap, wantsreturn, wantstab, autoscroll;
};

void field_init(void *x) {
    auto *f = static_cast<TextField *>(x);
    f->text = new std::string;
    f->editable = 1;
    for (double &m : f->margins)
        m = 2;
    f->colour = jrgba{0, 0, 0, 1};
    f->wordwrap = 1;
}

void field_release(void *x) { delete static_cast<TextField *>(x)->text; }

int32_t field_gettextptr(TextField *f, char **text, int32_t *size) {
    if (text)
        *text = f->text->data();
    if (size)
        *size = static_cast<int32_t>(f->text->size() + 1);
    return 0;
}

void *field_createfont(TextField *f) {
    return still_alive(f->box, f->box_handle) ? box_font_new(f->box) : nullptr;
}

int32_t field_settext(TextField *f, const char *text) {
    *f->text = text ? text : "";
    if (still_alive(f->box, f->box_handle))
        jbox_redraw(f->box);
    return 0;
}

ClassInfo *field_class() {
    static ClassInfo *c = [] {
        ClassInfo *c = host_class_new("textfield", sizeof(TextField), field_release, nullptr);
        c->host_init = field_init;
        using A = Arg;
        host_class_addmethod(c, "gettextptr", QUARN_METHOD(field_gettextptr), {A::Int32, {A::Pointer, A::Pointer}});
        host_class_addmethod(c, "createfont", QUARN_METHOD(field_createfont), {A::Pointer, {}});
        host_class_addmethod(c, common_symbols_gettable()->s_settext->s_name, QUARN_METHOD(field_settext),
                             {A::Int32, {A::Pointer}});
        symbol *type = common_symbols_gettable()->s_char;
        class_addattr(c->record, attr_offset_new("dontsave", type, 0, nullptr, nullptr, offsetof(TextField, dontsave)));
        class_addattr(c->record, attr_offset_new(common_symbols_gettable()->s_editable->s_name, type, 0, nullptr,
                                                 nullptr, offsetof(TextField, editable)));
        return c;
    }();
    return c;
}

TextField *as_field(void *x) {
    ObjectInfo *info = object_info(x);
    return info && info->cls == field_class() && !info->freeing ? static_cast<TextField *>(x) : nullptr;
}

} // namespace

void *textfield_new(box_header *box) {
    auto *f = static_cast<TextField *>(allocate_object(field_class()));
    if (!f)
        return nullptr;
    f->box = box;
    f->box_handle = handle_of(box);
    return f;
}

const std::string *textfield_text(void *field) {
    TextField *f = as_field(field);
    return f ? f->text : nullptr;
}

void textfield_replace_text(void *field, const std::string &text) {
    if (TextField *f = as_field(field))
        *f->text = text;
}

bool textfield_editonclick(void *field) {
    TextField *f = as_field(field);
    return f && f->editonclick;
}

bool textfield_editable(void *field) {
    TextField *f = as_field(field);
    return f && f->editable;
}

bool textfield_wants(void *field, int32_t keycode) {
    TextField *f = as_field(field);
    if (!f)
        return false;
    if (keycode == keycode_return)
        return f->wantsreturn;
    if (keycode == keycode_tab)
        return f->wantstab;
    return true;
}

bool text_field_view(void *box, TextFieldView *view) {
    BoxState *state = box_state(box);
    TextField *f = state ? as_field(state->field) : nullptr;
    if (!f || !view)
        return false;
    view->text = *f->text;
    view->left = f->margins[0];
    view->top = f->margins[1];
    view->right = f->margins[2];
    view->bottom = f->margins[3];
    view->editable = f->editable != 0;
    view->colour = f->colour;
    FieldView shown(box);
    view->differs = shown.differs();
    view->shows = shown.shows();
    return true;
}

bool textfield_autoscroll(void *field) {
    TextField *f = as_field(field);
    return f && f->autoscroll;
}

rect textfield_text_rect(void *field, const rect &box) {
    TextField *f = as_field(field);
    if (!f)
        return rect{0, 0, 0, 0};
    return rect{f->margins[0], f->margins[1], box.width - f->margins[0] - f->margins[2],
                box.height - f->margins[1] - f->margins[3]};
}

} // namespace quarn::ui

using namespace quarn;
using namespace quarn::ui;

void textfield_set_editonclick(void *field, int32_t on) {
    if (TextField *f = as_field(field))
        f->editonclick = on != 0;
}

void textfield_set_noactivate(void *field, int32_t on) {
    if (TextField *f = as_field(field))
        f->noactivate = on != 0;
}

void textfield_set_wordwrap(void *field, int32_t on) {
    if (TextField *f = as_field(field))
        f->wordwrap = on != 0;
}

void textfield_set_wantsreturn(void *field, int32_t on) {
    if (TextField *f = as_field(field))
        f->wantsreturn = on != 0;
}

void textfield_set_wantstab(void *field, int32_t on) {
    if (TextField *f = as_field(field))
        f->wantstab = on != 0;
}

void textfield_set_autoscroll(void *field, int32_t on) {
    if (TextField *f = as_field(field))
        f->autoscroll = on != 0;
}

void textfield_set_textmargins(void *field, double left, double top, double right, double bottom) {
    if (TextField *f = as_field(field)) {
        f->margins[0] = left;
        f->margins[1] = top;
        f->margins[2] = right;
        f->margins[3] = bottom;
    }
}

void textfield_get_textmargins(void *field, double *left, double *top, double *right, double *bottom) {
    TextField *f = as_field(field);
    double *out[] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = f ? f->margins[i] : 0;
}

void textfield_set_textcolor(void *field, const jrgba *c) {
    TextField *f = as_field(field);
    if (f && c) {
        f->colour = *c;
        if (still_alive(f->box, f->box_handle))
            jbox_redraw(f->box);
    }
}

void textfield_get_textcolor(void *field, jrgba *c) {
    if (!c)
        return;
    TextField *f = as_field(field);
    *c = f ? f->colour : jrgba{0, 0, 0, 0};
}

namespace {
// Made at load time, before any plug-in binds its messages.
struct Init {
    Init() { quarn::ui::field_class(); }
} init;
} // namespace
