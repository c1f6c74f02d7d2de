// kelvane: the small questions the other sources ask of a box (do the targets
// have the attribute, does a name pass the filter, how is the value shown),
// the deferred refresh, and the text geometry: line height, label and value
// rectangles, and the margins that put the text field over the value.
#include "kelvane.h"

#include <math.h>

namespace {

// Room the number triangle takes left of a number's text.
constexpr double kelvane_triangle_room = 8.5;
// Room kept right of the label column, so that some value always shows.
constexpr double kelvane_value_room = 12;
// Inset of the value from the separator, and in the vertical layout from
// the box's right edge too.
constexpr double kelvane_value_inset = 5;

} // namespace

int kelvane_targets_have_attr(kelvane_instance *x, symbol *name)
{
    int32_t n = linklist_getsize(x->targets);
    if (n == 0)
        return 0;
    for (int32_t i = 0; i < n; i++) {
        if (object_attr_get(linklist_getindex(x->targets, i), name) == NULL)
            return 0;
    }
    return 1;
}

int kelvane_passes_filter(kelvane_instance *x, symbol *name)
{
    int32_t n = x->attrfilter_count;
    if (n > kelvane_attrfilter_capacity)
        n = kelvane_attrfilter_capacity;
    if (n == 1 && x->attrfilter[0] == kelvane_symbols->s_none)
        return 1;
    for (int32_t i = 0; i < n; i++) {
        if (x->attrfilter[i] == name)
            return 1;
    }
    return 0;
}

int kelvane_automatic_is(kelvane_instance *x, int32_t style)
{
    return x->displaymode == displaymode_automatic && x->display_style == style;
}

int kelvane_is_text_editable(kelvane_instance *x)
{
    if (x->displaymode == displaymode_automatic) {
        switch (x->display_style) {
        case style_checkbox:
        case style_color:
        case style_enum_value:
        case style_enum_index: return 0;
        default: return 1;
        }
    }
    return x->displaymode >= displaymode_int && x->displaymode <= displaymode_list;
}

int kelvane_is_multi_number(kelvane_instance *x)
{
    return x->displaymode == displaymode_multi_int || x->displaymode == displaymode_multi_float ||
           kelvane_automatic_is(x, style_multi_int) || kelvane_automatic_is(x, style_multi_float);
}

int kelvane_is_number(kelvane_instance *x)
{
    return kelvane_automatic_is(x, style_int) || kelvane_automatic_is(x, style_float) ||
           x->displaymode == displaymode_int || x->displaymode == displaymode_float ||
           kelvane_is_multi_number(x);
}

void kelvane_schedule_text_refresh(kelvane_instance *x)
{
    if (kelvane_is_text_editable(x))
        qelem_set(x->refresh_qelem);
}

jfont *kelvane_box_font(kelvane_instance *x)
{
    symbol *name = jbox_get_fontname(&x->box);
    return jfont_create(name ? name->s_name : NULL, jbox_get_font_slant(&x->box),
                        jbox_get_font_weight(&x->box), jbox_get_fontsize(&x->box));
}

double kelvane_line_height(kelvane_instance *x)
{
    jfont *font = kelvane_box_font(x);
    double width = 0;
    double height = 0;
    jfont_text_measure(font, "M", &width, &height);
    // Less a hair, so that an exact whole height does not go up by one.
    double h = ceil(height - 0.0001) + 6;
    if (kelvane_is_vertical(x))
        h *= 2;
    if (h < 10)
        h = 10;
    jfont_destroy(font);
    return h;
}

int kelvane_is_vertical(kelvane_instance *x) { return x->orientation != 0; }

double kelvane_label_width(kelvane_instance *x, double w)
{
    return x->text_width >= w - kelvane_value_room ? w - kelvane_value_room : x->text_width;
}

void kelvane_layout_rects(kelvane_instance *x, const rect *box, rect *label, rect *value)
{
    double w = box->width;
    double h = box->height;
    if (kelvane_is_vertical(x)) {
        *label = rect{0, 0, w, h / 2};
        *value = rect{0, h / 2, w, h / 2};
    } else {
        // The column as drawn: a press lands on what the user sees there.
        double lw = kelvane_label_width(x, w);
        *label = rect{0, 0, lw, h};
        *value = rect{lw, 0, w - lw, h};
    }
}

rect kelvane_number_row(kelvane_instance *x, double w, double h)
{
    if (kelvane_is_vertical(x)) {
        double half = h * 0.5;
        return rect{kelvane_value_inset, half, w - 2 * kelvane_value_inset, half};
    }
    double lw = kelvane_label_width(x, w);
    return rect{lw + kelvane_value_inset, 0, w - (lw + kelvane_value_inset), h};
}

int32_t kelvane_element_at(kelvane_instance *x, const rect *box, double px)
{
    int32_t n = x->element_count;
    if (n <= 0)
        return -1;
    rect row = kelvane_number_row(x, box->width, box->height);
    double cell = row.width / n;
    if (!(cell > 0) || !isfinite(cell))
        return -1;
    // Beside the row, or a position that is no number: no element.
    double i = floor((px - row.x) / cell);
    if (!(i >= 0 && i < n))
        return -1;
    return (int32_t)i;
}

void kelvane_update_text_margins(kelvane_instance *x)
{
    void *field = jbox_get_textfield(&x->box);
    if (field == NULL)
        return;
    rect box = {0, 0, 0, 0};
    jbox_get_rect_for_sym(&x->box, kelvane_symbols->s_patching_rect, &box);
    double left;
    double top = 3;
    double right = 3;
    double bottom = 3;
    if (kelvane_is_vertical(x)) {
        // The line height covers both rows: the field starts at the lower.
        left = kelvane_value_inset;
        top = 3 + kelvane_line_height(x) / 2;
    } else {
        left = kelvane_label_width(x, box.width) + kelvane_value_inset;
    }
    if (kelvane_is_number(x))
        left += kelvane_triangle_room;
    int32_t n = x->element_count;
    int32_t i = x->element_index;
    if (kelvane_is_multi_number(x) && i >= 0 && i < n) {
        // Only the cell of the edited element, as the row is drawn.
        rect row = kelvane_number_row(x, box.width, box.height);
        double cell = row.width / n;
        double beyond_row = kelvane_is_vertical(x) ? kelvane_value_inset : 0;
        left += i * cell;
        right += (double)(n - i - 1) * cell + beyond_row;
    }
    textfield_set_textmargins(field, left, top, right, bottom);
}

int32_t kelvane_trunc_int32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)v;
}
