// kelvane: the mouse and the focus. A press on the separator drags the label
// column's width; on the label it opens the attribute menu; on the value it
// toggles a checkbox, opens the colour picker, pops up an enumeration or
// starts a number drag whose step is the clicked digit. The caption shows
// the attribute's label while the mouse rests on the label.
#include "kelvane.h"

#include <float.h>
#include <math.h>
#include <string.h>

namespace {

// Room kept right of the separator, and its hit tolerance either side.
constexpr double kelvane_separator_margin = 12;
constexpr double kelvane_separator_tolerance = 1;
// Narrowest column a drag makes (the attribute's clip raises it to 14), and
// the width a double click collapses the column to.
constexpr double kelvane_min_drag_width = 12;
constexpr double kelvane_collapsed_width = 14;
// Decimals shown at a drag start before the clicked digit is known.
constexpr int32_t kelvane_drag_start_decimals = 6;
// The modifier bit that makes one drag event ten times coarser.
constexpr int32_t kelvane_coarse_modifier = modifier_shift;
// Quotients from this magnitude on are whole already, and too large for the
// 64-bit rounding.
constexpr double kelvane_exact_limit = 9007199254740992.0; // 2^53

// Within the tolerance of position s, both ends inclusive.
bool kelvane_near(double s, double px)
{
    return s - kelvane_separator_tolerance <= px && px <= s + kelvane_separator_tolerance;
}

bool kelvane_on_separator(kelvane_instance *x, const rect *box, point where)
{
    // The separator as shown: text_width, at most w - 12.
    return !kelvane_is_vertical(x) && kelvane_near(kelvane_label_width(x, box->width), where.x);
}

rect kelvane_view_rect(kelvane_instance *x, void *view)
{
    rect box = {0, 0, 0, 0};
    jbox_get_rect_for_view(&x->box, view, &box);
    return box;
}

rect kelvane_label_rect(kelvane_instance *x, const rect *box)
{
    rect label;
    rect value;
    kelvane_layout_rects(x, box, &label, &value);
    return label;
}

// Sets one atom on every target.
void kelvane_set_one(kelvane_instance *x, atom *a) { kelvane_set_all_targets(x, 1, a); }

void kelvane_toggle_checkbox(kelvane_instance *x, void *first)
{
    atom *atoms = NULL;
    if (kelvane_get_atoms(first, x->attr, &atoms) > 0) {
        atom a;
        atom_setlong(&a, atom_getlong(atoms) == 0 ? 1 : 0);
        kelvane_set_one(x, &a);
        sysmem_freeptr(atoms);
    }
}

void kelvane_open_picker(kelvane_instance *x, void *first)
{
    if (x->color_proxy == NULL)
        return;
    // Opaque black unless the value gives a colour; the proxy copies it.
    jrgba colour = {0, 0, 0, 1};
    kelvane_get_color_value(x, first, &colour);
    object_method(x->color_proxy, kelvane_symbols->s_openpicker, &colour);
    x->picker_open = 1;
    jbox_redraw(&x->box);
}

void kelvane_enumeration_popup(kelvane_instance *x, void *view, point where, const rect *box,
                               void *first)
{
    atom *values = NULL;
    int32_t count =
        kelvane_get_atoms(object_attr_get(first, x->attr), kelvane_symbols->s_enumvals, &values);
    if (count == 0)
        return;
    auto **entries = (symbol **)sysmem_newptr(sizeof(symbol *) * (size_t)count);
    if (entries == NULL) {
        sysmem_freeptr(values);
        return;
    }
    for (int32_t i = 0; i < count; i++) {
        char *text = NULL;
        size_t length = 0;
        atom_gettext(1, values + i, &length, &text, kelvane_gettext_flags);
        entries[i] = gensym(text ? text : "");
        if (text != NULL)
            sysmem_freeptr(text);
    }
    int32_t px = 0;
    int32_t py = 0;
    kelvane_screen_point(view, box, where, &px, &py);
    int32_t chosen = jmenu_proxy_popup(count, entries, view, px, py);
    if (chosen >= 0 && chosen < count) {
        if (x->display_style == style_enum_index) {
            atom a;
            atom_setlong(&a, chosen);
            kelvane_set_one(x, &a);
        } else {
            kelvane_set_one(x, values + chosen);
        }
    }
    sysmem_freeptr(values);
    sysmem_freeptr(entries);
}

// The step of a click on a number laid out as the text field shows it: 0.1
// per decimal from the point to the clicked digit, 1 on the integer part
// and on the point; the decimals shown follow. Without a layout the step is
// 1 and the decimals stay.
double kelvane_clicked_step(kelvane_instance *x, void *view, point where, double v)
{
    jtextlayout *layout = kelvane_number_layout(x, view, v);
    if (layout == NULL)
        return 1.0;
    int32_t n = jtextlayout_getnumchars(layout);
    int32_t clicked = n - 1;
    int32_t dot = 0;
    for (int32_t i = 0; i < n; i++) {
        if (jtextlayout_getchar(layout, i) == '.')
            dot = i;
        rect box = {0, 0, 0, 0};
        jtextlayout_getcharbox(layout, i, &box);
        if (box.x + box.width >= where.x) {
            clicked = i;
            break;
        }
    }
    double step = 1.0;
    if (dot > 0 && clicked > dot) {
        int32_t d = clicked - dot;
        for (int32_t i = 0; i < d; i++)
            step *= 0.1;
        x->drag_decimals = d;
    } else {
        x->drag_decimals = 0;
    }
    jtextlayout_destroy(layout);
    return step;
}

// Never finer than the spacing of single-precision numbers in the binade of
// v (for 0 the smallest subnormal, which changes nothing; beyond the
// single-precision range the spacing is no number and the step stays).
double kelvane_single_precision_floor(double v, double step)
{
    if (!(fabs(v) <= FLT_MAX))
        return step;
    float f = (float)v;
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    uint32_t exponent = bits & 0x7f800000u;
    uint32_t next = exponent | 1u;
    float lo;
    float hi;
    memcpy(&lo, &exponent, sizeof lo);
    memcpy(&hi, &next, sizeof hi);
    float spacing = (float)((double)hi - (double)lo);
    while (spacing > step)
        step *= 10;
    return step;
}

void kelvane_start_number_drag(kelvane_instance *x, void *view, point where, const rect *box,
                               void *first)
{
    if (kelvane_is_multi_number(x)) {
        // The cell under the mouse, as drawn.
        x->element_index = kelvane_element_at(x, box, where.x);
        kelvane_update_text_margins(x);
        kelvane_schedule_text_refresh(x);
        // A press beside the cells drags nothing: a drag of no element
        // would write one number over the whole row.
        if (x->element_index == -1)
            return;
    }
    atom *atoms = NULL;
    int32_t count = kelvane_get_atoms(first, x->attr, &atoms);
    if (count == 0)
        return;
    int32_t i = x->element_index >= 0 && x->element_index < count ? x->element_index : 0;
    double v = atom_getfloat(atoms + i);
    sysmem_freeptr(atoms);
    if (kelvane_is_nonfinite(v))
        v = 0;

    jbox_set_mousedragdelta(&x->box, 1);
    x->saved_drag_decimals = 0;
    // Before the layout: its text shows drag_decimals decimals.
    if (x->drag_decimals == 0)
        x->drag_decimals = kelvane_drag_start_decimals;
    double step = kelvane_clicked_step(x, view, where, v);
    x->drag_step = kelvane_single_precision_floor(v, step);
}

// v moved by dy steps: from 0 directly, otherwise onto a whole multiple of
// the step, halves away from zero.
double kelvane_dragged_value(double v, double step, double dy)
{
    if (v == 0)
        return v - step * dy;
    double q = v * (1 / step) - dy;
    if (!(fabs(q) < kelvane_exact_limit))
        return q * step;
    int64_t r = q >= 0 ? (int64_t)(q + 0.5) : (int64_t)(q - 0.5);
    return (double)r * step;
}

} // namespace

void kelvane_set_caption(kelvane_instance *x, int show)
{
    char wanted = show ? 1 : 0;
    if (x->showcaption != 0 && x->caption_shown != wanted) {
        x->caption_shown = wanted;
        if (wanted)
            jbox_show_caption(&x->box);
        else
            jbox_hide_caption(&x->box);
    } else if (x->showcaption == 0 && x->caption_shown) {
        x->caption_shown = 0;
        jbox_hide_caption(&x->box);
    }
}

void kelvane_getcaptioninfo(kelvane_instance *x, char *buffer, int32_t size, int32_t *a,
                            int32_t *b, int32_t *c, int32_t *d)
{
    if (buffer == NULL || size <= 0)
        return;
    if (x->caption_shown == 0) {
        buffer[0] = '\0';
        return;
    }
    const char *text = x->attr->s_name;
    void *first = kelvane_first_target(x);
    void *attribute = first ? object_attr_get(first, x->attr) : NULL;
    if (attribute != NULL) {
        symbol *label = object_attr_getsym(attribute, kelvane_symbols->s_label);
        if (label != NULL && label->s_name[0] != '\0')
            text = label->s_name;
    }
    strncpy_zero(buffer, text, (size_t)size);
    *a = 0;
    *b = 0;
    *c = kelvane_is_vertical(x) ? 0 : kelvane_trunc_int32(x->text_width);
    *d = 0;
}

void kelvane_mousedown(kelvane_instance *x, void *view, point where, int32_t modifiers)
{
    (void)modifiers;
    x->separator_drag = 0;
    rect box = kelvane_view_rect(x, view);
    kelvane_set_caption(x, 0);
    rect label = kelvane_label_rect(x, &box);

    if (kelvane_on_separator(x, &box, where)) {
        x->separator_drag = 1;
        jmouse_setcursor(view, &x->box, cursor_resize_leftright);
        jbox_set_mousedragdelta(&x->box, 0);
        return;
    }
    if (jgraphics_ptinrect(where, label)) {
        jbox_set_mousedragdelta(&x->box, 0);
        if (x->lock != 0)
            return;
        jmouse_setcursor(view, &x->box, cursor_arrow);
        kelvane_attribute_menu(x, view, where, &box);
        return;
    }

    void *first = kelvane_first_target(x);
    jmouse_setcursor(view, &x->box, cursor_arrow);
    if (first == NULL || !kelvane_targets_have_attr(x, x->attr))
        return;
    jbox_set_mousedragdelta(&x->box, 0);
    int32_t dm = x->displaymode;
    if (kelvane_automatic_is(x, style_checkbox) || dm == displaymode_checkbox)
        kelvane_toggle_checkbox(x, first);
    else if (kelvane_automatic_is(x, style_color) || dm == displaymode_rgba ||
             dm == displaymode_argb)
        kelvane_open_picker(x, first);
    else if (kelvane_automatic_is(x, style_enum_value) || kelvane_automatic_is(x, style_enum_index))
        kelvane_enumeration_popup(x, view, where, &box, first);
    else if (kelvane_is_number(x))
        kelvane_start_number_drag(x, view, where, &box, first);
}

void kelvane_mousedrag(kelvane_instance *x, void *view, point where, int32_t modifiers)
{
    (void)modifiers;
    if (!kelvane_targets_have_attr(x, x->attr) || kelvane_is_vertical(x) || x->separator_drag == 0)
        return;
    rect box = kelvane_view_rect(x, view);
    double width = where.x;
    if (width < kelvane_min_drag_width)
        width = kelvane_min_drag_width;
    else if (width > box.width - kelvane_separator_margin)
        width = box.width - kelvane_separator_margin;
    object_attr_setfloat(x, gensym("text_width"), width);
    kelvane_update_text_margins(x);
    jbox_redraw(&x->box);
}

void kelvane_mousedragdelta(kelvane_instance *x, void *view, point movement, int32_t modifiers)
{
    (void)view;
    void *first = kelvane_first_target(x);
    if (first == NULL || object_attr_get(first, x->attr) == NULL ||
        !kelvane_targets_have_attr(x, x->attr))
        return;
    double step = x->drag_step;
    if (modifiers & kelvane_coarse_modifier)
        step *= 10;
    double dy = movement.y;

    if (x->element_index != -1 && kelvane_is_multi_number(x)) {
        atom *atoms = NULL;
        int32_t count = kelvane_get_atoms(first, x->attr, &atoms);
        if (x->element_index < 0 || x->element_index >= count) {
            if (atoms != NULL)
                sysmem_freeptr(atoms);
            jbox_redraw(&x->box);
            return;
        }
        atom *element = atoms + x->element_index;
        double v = kelvane_dragged_value(atom_getfloat(element), step, dy);
        if (kelvane_is_multi_int(x))
            atom_setlong(element, kelvane_trunc_int32(v));
        else
            atom_setfloat(element, v);
        kelvane_set_all_targets(x, count, atoms);
        sysmem_freeptr(atoms);
    } else {
        atom a;
        atom_setfloat(&a, kelvane_dragged_value(object_attr_getfloat(first, x->attr), step, dy));
        kelvane_set_one(x, &a);
    }
    jbox_redraw(&x->box);
}

void kelvane_mouseup(kelvane_instance *x, void *view, point where, int32_t modifiers)
{
    (void)where;
    (void)modifiers;
    jmouse_setcursor(view, &x->box, cursor_arrow);
    x->drag_decimals = x->saved_drag_decimals;
}

void kelvane_mouseleave(kelvane_instance *x, void *view, point where, int32_t modifiers)
{
    (void)where;
    (void)modifiers;
    jmouse_setcursor(view, &x->box, cursor_arrow);
    kelvane_set_caption(x, 0);
}

void kelvane_mousemove(kelvane_instance *x, void *view, point where, int32_t modifiers)
{
    (void)modifiers;
    rect box = kelvane_view_rect(x, view);
    if (kelvane_on_separator(x, &box, where)) {
        jmouse_setcursor(view, &x->box, cursor_resize_leftright);
        kelvane_set_caption(x, 0);
    } else if (jgraphics_ptinrect(where, kelvane_label_rect(x, &box))) {
        jmouse_setcursor(view, &x->box, cursor_arrow);
        kelvane_set_caption(x, 1);
    } else {
        jmouse_setcursor(view, &x->box, cursor_arrow);
        kelvane_set_caption(x, 0);
    }
}

void kelvane_mousedoubleclick(kelvane_instance *x, void *view, point where, int32_t modifiers)
{
    (void)modifiers;
    if (kelvane_is_vertical(x))
        return;
    // The separator where it is shown, as a press finds it.
    rect box = kelvane_view_rect(x, view);
    if (!kelvane_on_separator(x, &box, where))
        return;
    symbol *text_width = gensym("text_width");
    if (x->text_width > kelvane_collapsed_width) {
        x->saved_text_width = x->text_width;
        object_attr_setfloat(x, text_width, kelvane_collapsed_width);
    } else if (x->text_width >= kelvane_collapsed_width) {
        object_attr_setfloat(x, text_width, x->saved_text_width);
    } else {
        return;
    }
    kelvane_update_text_margins(x);
    jbox_redraw(&x->box);
}

void kelvane_focusgained(kelvane_instance *x, void *view)
{
    (void)view;
    x->has_focus = 1;
    if (x->display_style == style_int || x->display_style == style_float)
        jbox_redraw(&x->box);
}

void kelvane_focuslost(kelvane_instance *x, void *view)
{
    (void)view;
    x->has_focus = 0;
    if (x->display_style == style_int || x->display_style == style_float ||
        x->displaymode == displaymode_int || x->displaymode == displaymode_float ||
        kelvane_is_multi_number(x))
        jbox_redraw(&x->box);
}
