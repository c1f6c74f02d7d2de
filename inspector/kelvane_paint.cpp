// kelvane: the face. Two layouts share one sequence: horizontal (label
// column left, separator, value right) and vertical (label on the top half,
// value on the bottom half). Each layout only works out its geometry; the
// value itself is drawn by the element painters, or left to the text field
// for texts and single numbers. A hatch lies over the value while the
// targets disagree. "getdrawparams" gives the host the face's corner, border
// and fill.
#include "kelvane.h"

#include <math.h>

namespace {

// Host codes of the drawing: jtextlayout_set flags (measure and clip), the
// vertical-centring justification bit, the horizontal placeholder's
// justification (centred both ways).
constexpr int32_t kelvane_layout_flags = jtextlayout_flag_measure | jtextlayout_flag_clip;
constexpr int32_t kelvane_vcentred = jtextlayout_justify_vcentered;
constexpr int32_t kelvane_placeholder_justification =
    jtextlayout_justify_vcentered | jtextlayout_justify_hcentered;
// Hatch lines: width, spacing (4 * 2.5), alpha factor.
constexpr double kelvane_hatch_width = 4;
constexpr double kelvane_hatch_spacing = 4 * 2.5;
constexpr double kelvane_hatch_alpha = 0.4;

// Everything a layout decides; the shared sequence draws from it.
struct kelvane_face {
    double w, h;
    bool vertical;
    rect placeholder;
    int32_t placeholder_justification;
    rect label_background;
    double label_corner;
    rect label_square;
    rect label_text;
    point separator_from, separator_to;
    point arrow[3];
    rect swatch, checkbox, enumeration, single;
    rect number_row;   // the cells of a multi-number value, side by side
    double hatch_a;    // the hatch slope is hatch_a / hatch_b * 2
    double hatch_b;
    double hatch_x0_base; // the first line starts at hatch_x0_base - slope
    rect hatch_square;
    rect hatch_round;
};

// Width of the label text rectangle less the arrow's room when unlocked.
double kelvane_arrow_room(kelvane_instance *x) { return x->lock == 0 ? 9 : 0; }

kelvane_face kelvane_horizontal_face(kelvane_instance *x, double w, double h)
{
    double lw = kelvane_label_width(x, w);
    double r = x->rounded;
    kelvane_face f;
    f.w = w;
    f.h = h;
    f.vertical = false;
    f.placeholder = rect{lw + 5, 0, w - lw, h};
    f.placeholder_justification = kelvane_placeholder_justification;
    f.label_background = rect{0, 0, lw, h};
    f.label_corner = r;
    f.label_square = rect{lw - 10, 0, 10, h};
    f.label_text = rect{5, 0, lw - 10 - kelvane_arrow_room(x), h};
    f.separator_from = point{lw, 0};
    f.separator_to = point{lw, h};
    f.arrow[0] = point{lw - 9, h / 2 - 2};
    f.arrow[1] = point{lw - 3, h / 2 - 2};
    f.arrow[2] = point{lw - 6, h / 2 + 2};
    f.swatch = rect{lw + 5, 5, w - (lw + 10), h - 10};
    f.checkbox = rect{lw + 5, (h - 12) * 0.5, 12, 12};
    f.enumeration = rect{lw + 5, 0, w - lw - 5, h};
    f.single = rect{lw + 5, 0, w - (lw + 10), h};
    f.number_row = kelvane_number_row(x, w, h);
    f.hatch_a = w - lw - 10;
    f.hatch_b = h;
    f.hatch_x0_base = lw + 10;
    f.hatch_square = rect{lw, 0, 10, h};
    f.hatch_round = rect{lw, 0, w - lw, h};
    return f;
}

kelvane_face kelvane_vertical_face(kelvane_instance *x, double w, double h)
{
    double half = h * 0.5;
    double r = x->rounded;
    kelvane_face f;
    f.w = w;
    f.h = h;
    f.vertical = true;
    f.placeholder = rect{5, half, w - 5, half};
    f.placeholder_justification = kelvane_label_justification(x) | kelvane_vcentred;
    f.label_background = rect{0, 0, w, half};
    f.label_corner = 2 * r;
    f.label_square = rect{0, half - 10, w, 10};
    f.label_text = rect{5, 0, w - 10 - kelvane_arrow_room(x), half};
    f.separator_from = point{0, half};
    f.separator_to = point{w, half};
    f.arrow[0] = point{w - 9, half / 2 - 2};
    f.arrow[1] = point{w - 3, half / 2 - 2};
    f.arrow[2] = point{w - 6, half / 2 + 2};
    f.swatch = rect{5, half + 5, w - 10, half - 10};
    f.checkbox = rect{5, half + (half - 12) * 0.5, 12, 12};
    f.enumeration = rect{5, half, w - 5, half};
    f.single = rect{5, half, w, half};
    f.number_row = kelvane_number_row(x, w, h);
    f.hatch_a = w - 10;
    f.hatch_b = half;
    f.hatch_x0_base = 0;
    f.hatch_square = rect{0, half, w, 10};
    f.hatch_round = rect{0, half, w, half};
    return f;
}

// One line of text in a rectangle, in a colour.
void kelvane_draw_text(jgraphics *g, jtextlayout *layout, jfont *font, const char *text,
                       const rect *r, int32_t justification, const jrgba *colour)
{
    jtextlayout_settextcolor(layout, colour);
    jtextlayout_set(layout, text, font, r->x, r->y, r->width, r->height, justification,
                    kelvane_layout_flags);
    jtextlayout_draw(layout, g);
}

// The value by the first row of the value table that holds.
void kelvane_paint_value(kelvane_instance *x, jgraphics *g, const kelvane_text_tools *tools,
                         const kelvane_face &f, void *target, char dim)
{
    int32_t dm = x->displaymode;
    int32_t style = x->display_style;
    if (kelvane_automatic_is(x, style_color) || dm == displaymode_rgba || dm == displaymode_argb) {
        kelvane_paint_color_swatch(x, g, &f.swatch, target);
    } else if (kelvane_automatic_is(x, style_checkbox) || dm == displaymode_checkbox) {
        kelvane_paint_checkbox(x, g, &f.checkbox, target, dim);
    } else if (style == style_enum_value || style == style_enum_index) {
        kelvane_paint_menu_value(x, g, tools, &f.enumeration, target, dim);
    } else if (kelvane_automatic_is(x, style_int) || kelvane_automatic_is(x, style_float) ||
               dm == displaymode_int || dm == displaymode_float) {
        // Only its triangle: the text field shows the number.
        kelvane_paint_number_element(x, g, tools, &f.single, target, dim, -1);
    } else if (kelvane_is_multi_number(x)) {
        int32_t n = x->element_count;
        if (n <= 0)
            return;
        double c = f.number_row.width / n;
        for (int32_t i = 0; i < n; i++) {
            rect cell = {f.number_row.x + i * c, f.number_row.y, c, f.number_row.height};
            kelvane_paint_number_element(x, g, tools, &cell, target, dim, i);
        }
    }
    // Texts and symbols: the text field shows them.
}

// The label text: "None" before any choice while no target lists an
// attribute; the label when asked for and the attribute has one; else the
// name.
void kelvane_label_text(kelvane_instance *x, void *attribute, char *text)
{
    const char *chosen = x->attr->s_name;
    if (x->attr == gensym("nothing") && x->has_attributes == 0) {
        chosen = "None";
    } else if (x->attr_display != 0 && attribute != NULL) {
        symbol *label = object_attr_getsym(attribute, kelvane_symbols->s_label);
        if (label != NULL && label->s_name[0] != '\0')
            chosen = label->s_name;
    }
    strncpy_zero(text, chosen, kelvane_label_buffer_size);
}

// The hatch: slanted lines on an image of the box's size, shown through the
// value region. Skipped when the slope is not finite or the image cannot be
// made (a box of no height, or too large).
void kelvane_paint_hatch(kelvane_instance *x, jgraphics *g, const kelvane_face &f)
{
    if (!(f.hatch_b > 0))
        return;
    double d = f.hatch_a / f.hatch_b * 2;
    if (!isfinite(d))
        return;
    jsurface *surface = jgraphics_image_surface_create(
        jgraphics_format_argb32, kelvane_trunc_int32(f.w), kelvane_trunc_int32(f.h));
    if (surface == NULL)
        return;
    jgraphics *hatch = jgraphics_create(surface);
    jgraphics_set_source_rgba(hatch, x->bordercolor.red, x->bordercolor.green,
                              x->bordercolor.blue, x->bordercolor.alpha * kelvane_hatch_alpha);
    jgraphics_set_line_width(hatch, kelvane_hatch_width);
    // The image is at most 16384 wide, so this ends after a bounded count.
    for (double x0 = f.hatch_x0_base - d; x0 < f.w + d; x0 += kelvane_hatch_spacing) {
        jgraphics_move_to(hatch, x0, 0);
        jgraphics_rel_line_to(hatch, -d, f.h);
    }
    jgraphics_stroke(hatch);

    jgraphics_set_source_surface(g, surface, 0, 0);
    jgraphics_rectangle(g, f.hatch_square.x, f.hatch_square.y, f.hatch_square.width,
                        f.hatch_square.height);
    jgraphics_rectangle_rounded(g, f.hatch_round.x, f.hatch_round.y, f.hatch_round.width,
                                f.hatch_round.height, 2 * x->rounded, 2 * x->rounded);
    jgraphics_fill(g);
    jgraphics_destroy(hatch);
    jgraphics_surface_destroy(surface);
}

// The sequence both layouts run.
void kelvane_paint_face(kelvane_instance *x, jgraphics *g, const kelvane_face &f)
{
    jtextlayout *layout = jtextlayout_create();
    jfont *font = kelvane_box_font(x);
    kelvane_text_tools tools = {font, layout, jtextlayout_create()};
    char text[kelvane_label_buffer_size];
    bool label_dimmed = false;
    void *attribute = NULL;

    if (kelvane_targets_have_attr(x, x->attr)) {
        void *first = kelvane_first_target(x);
        attribute = object_attr_get(first, x->attr);
        // The painters take the low byte of the dim flag.
        char dim = (char)object_attr_getlong(attribute, kelvane_symbols->s_dim);
        if (!kelvane_passes_filter(x, x->attr))
            label_dimmed = true;
        kelvane_paint_value(x, g, &tools, f, first, dim);
    } else {
        label_dimmed = true;
        jrgba colour = x->textcolor;
        colour.alpha *= kelvane_dim_alpha;
        strncpy_zero(text, "---", sizeof text);
        kelvane_draw_text(g, layout, font, text, &f.placeholder, f.placeholder_justification,
                          &colour);
    }

    jgraphics_set_source_jrgba(g, &x->bgcolor2);
    jgraphics_rectangle_rounded(g, f.label_background.x, f.label_background.y,
                                f.label_background.width, f.label_background.height,
                                f.label_corner, f.label_corner);
    jgraphics_rectangle(g, f.label_square.x, f.label_square.y, f.label_square.width,
                        f.label_square.height);
    jgraphics_fill(g);

    jrgba label_colour = x->textcolor;
    if (label_dimmed)
        label_colour.alpha *= kelvane_dim_alpha;
    kelvane_label_text(x, attribute, text);
    kelvane_draw_text(g, layout, font, text, &f.label_text,
                      kelvane_label_justification(x) | kelvane_vcentred, &label_colour);

    jgraphics_set_source_jrgba(g, &x->bordercolor);
    jgraphics_set_line_width(g, 1);
    jgraphics_move_to(g, f.separator_from.x, f.separator_from.y);
    jgraphics_line_to(g, f.separator_to.x, f.separator_to.y);
    jgraphics_stroke(g);

    if (x->lock == 0) {
        jgraphics_set_source_jrgba(g, &x->arrowcolor);
        jgraphics_move_to(g, f.arrow[0].x, f.arrow[0].y);
        jgraphics_line_to(g, f.arrow[1].x, f.arrow[1].y);
        jgraphics_line_to(g, f.arrow[2].x, f.arrow[2].y);
        jgraphics_close_path(g);
        jgraphics_fill(g);
    }

    if (kelvane_targets_disagree(x))
        kelvane_paint_hatch(x, g, f);

    jtextlayout_destroy(tools.ellipsis);
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

} // namespace

void kelvane_paint(kelvane_instance *x, void *view)
{
    jgraphics *g = patcherview_get_jgraphics(view);
    rect r = {0, 0, 0, 0};
    jbox_get_rect_for_view(&x->box, view, &r);
    if (kelvane_is_vertical(x))
        kelvane_paint_vertical(x, g, &r);
    else
        kelvane_paint_horizontal(x, g, &r);
}

void kelvane_paint_horizontal(kelvane_instance *x, jgraphics *g, const rect *r)
{
    kelvane_paint_face(x, g, kelvane_horizontal_face(x, r->width, r->height));
}

void kelvane_paint_vertical(kelvane_instance *x, jgraphics *g, const rect *r)
{
    kelvane_paint_face(x, g, kelvane_vertical_face(x, r->width, r->height));
}

int32_t kelvane_label_justification(kelvane_instance *x)
{
    switch (x->align) {
    case 1: return jtextlayout_justify_hcentered;
    case 2: return jtextlayout_justify_right;
    default: return jtextlayout_justify_left;
    }
}

void kelvane_getdrawparams(kelvane_instance *x, void *view, box_drawparams *params)
{
    (void)view;
    params->d_cornersize = (float)x->rounded;
    params->d_borderthickness = 2.0f;
    params->d_bordercolor = x->bordercolor;
    params->d_boxfillcolor = x->bgcolor;
}
