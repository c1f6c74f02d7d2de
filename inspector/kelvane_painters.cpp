// kelvane: the value element painters (checkbox, colour swatch, enumeration
// text with its triangle, number element with its triangle) and the
// colour-value reader that the swatch and the picker share. Each draws the
// value as one target holds it into the rectangle the layout gives.
#include "kelvane.h"

#include <string.h>

namespace {

// Room of the number triangle left of a number's text, the triangle's width
// and the room the enumeration's triangle keeps at the right.
constexpr double kelvane_number_text_offset = 6 + 2.5;
constexpr double kelvane_triangle_width = 6;
constexpr double kelvane_menu_triangle_room = 9;

// Alpha factor of a dimmed value.
double kelvane_dim_factor(char dim) { return dim ? kelvane_dim_alpha : 1.0; }

// A colour with its alpha times the dim factor.
jrgba kelvane_dimmed(const jrgba &c, char dim)
{
    jrgba out = c;
    out.alpha *= kelvane_dim_factor(dim);
    return out;
}

// Draws text fitted (as kelvane_set_fitted has it) in the value's colour.
void kelvane_draw_value_text(kelvane_instance *x, jgraphics *g, const kelvane_text_tools *tools,
                             const char *text, const rect *r, double right, char dim)
{
    jtextlayout *shown = kelvane_set_fitted(x, tools, text, r, right);
    jrgba colour = kelvane_dimmed(x->textcolor, dim);
    jtextlayout_settextcolor(shown, &colour);
    jtextlayout_draw(shown, g);
}

// The text of the enumeration: by index, the entry of the attribute's
// "enumvals" at the target's index; by value, the whole value. NULL when
// there is none. The caller frees the text.
char *kelvane_menu_text(kelvane_instance *x, void *target)
{
    char *text = NULL;
    size_t length = 0;
    atom *atoms = NULL;
    int32_t count = 0;
    if (x->display_style == style_enum_index) {
        int32_t i = object_attr_getlong(target, x->attr);
        count = kelvane_get_atoms(object_attr_get(target, x->attr), kelvane_symbols->s_enumvals,
                                  &atoms);
        if (i >= 0 && i < count)
            atom_gettext(1, atoms + i, &length, &text, kelvane_gettext_flags);
    } else {
        count = kelvane_get_atoms(target, x->attr, &atoms);
        if (count > 0)
            atom_gettext(count, atoms, &length, &text, kelvane_gettext_flags);
    }
    if (atoms != NULL)
        sysmem_freeptr(atoms);
    return text;
}

} // namespace

void kelvane_paint_checkbox(kelvane_instance *x, jgraphics *g, const rect *r, void *target,
                            char dim)
{
    atom *atoms = NULL;
    int32_t count = kelvane_get_atoms(target, x->attr, &atoms);
    bool ticked = count > 0 && atom_getlong(atoms) != 0;
    if (atoms != NULL)
        sysmem_freeptr(atoms);

    jgraphics_set_line_width(g, 1);
    jgraphics_set_source_rgba(g, x->textcolor.red, x->textcolor.green, x->textcolor.blue,
                              x->textcolor.alpha * kelvane_dim_factor(dim));
    jgraphics_rectangle(g, r->x, r->y, r->width, r->height);
    jgraphics_stroke(g);
    if (ticked) {
        jgraphics_set_line_width(g, 2.5);
        jgraphics_move_to(g, r->x + 1, r->y + 7);
        jgraphics_line_to(g, r->x + 6, r->y + 10);
        jgraphics_line_to(g, r->x + 11, r->y + 2);
        jgraphics_stroke(g);
    }
}

void kelvane_get_color_value(kelvane_instance *x, void *target, jrgba *colour)
{
    if (x->displaymode != displaymode_argb) {
        object_attr_getjrgba(target, x->attr, colour);
        return;
    }
    // "Color (ARGB)": alpha, red, green, blue, each 0..255. Any other count
    // leaves the colour as the caller set it.
    atom *atoms = NULL;
    int32_t count = kelvane_get_atoms(target, x->attr, &atoms);
    if (count == 4) {
        colour->alpha = atom_getfloat(atoms + 0) / 255;
        colour->red = atom_getfloat(atoms + 1) / 255;
        colour->green = atom_getfloat(atoms + 2) / 255;
        colour->blue = atom_getfloat(atoms + 3) / 255;
    }
    if (atoms != NULL)
        sysmem_freeptr(atoms);
}

void kelvane_paint_color_swatch(kelvane_instance *x, jgraphics *g, const rect *r, void *target)
{
    // Opaque black unless the value gives a colour.
    jrgba colour = {0, 0, 0, 1};
    kelvane_get_color_value(x, target, &colour);
    jgraphics_set_source_jrgba(g, &colour);
    jgraphics_rectangle_rounded(g, r->x, r->y, r->width, r->height, x->rounded * 0.5,
                                x->rounded * 0.5);
    jgraphics_fill_preserve(g);
    jgraphics_set_line_width(g, x->picker_open ? 1.5 : 0.5);
    jgraphics_set_source_jrgba(g, &x->bordercolor);
    jgraphics_stroke(g);
}

void kelvane_paint_menu_value(kelvane_instance *x, jgraphics *g, const kelvane_text_tools *tools,
                              const rect *r, void *target, char dim)
{
    char *text = kelvane_menu_text(x, target);
    if (text != NULL) {
        // Left of the triangle, cut with "…" when it does not fit there.
        rect where = {r->x, r->y, r->width - kelvane_menu_triangle_room, r->height};
        kelvane_draw_value_text(x, g, tools, text, &where, where.x + where.width, dim);

        jgraphics_set_source_rgba(g, x->arrowcolor.red, x->arrowcolor.green, x->arrowcolor.blue,
                                  x->arrowcolor.alpha * kelvane_dim_factor(dim));
        jgraphics_move_to(g, r->x + r->width - 9, r->y + r->height / 2 - 2);
        jgraphics_line_to(g, r->x + r->width - 3, r->y + r->height / 2 - 2);
        jgraphics_line_to(g, r->x + r->width - 6, r->y + r->height / 2 + 2);
        jgraphics_close_path(g);
        jgraphics_fill(g);
        sysmem_freeptr(text);
    }
}

void kelvane_paint_number_element(kelvane_instance *x, jgraphics *g,
                                  const kelvane_text_tools *tools, const rect *r, void *target,
                                  char dim, int32_t index)
{
    double top = r->y + (r->height - 12) / 2;

    // A single number and the element being edited: the text field shows
    // the text.
    if (index != -1 && index != x->element_index) {
        atom *atoms = NULL;
        int32_t count = kelvane_get_atoms(target, x->attr, &atoms);
        if (index >= 0 && index < count) {
            char text[kelvane_number_buffer_size];
            if (x->displaymode == displaymode_multi_int || x->display_style == style_multi_int)
                snprintf_zero(text, sizeof text, "%d", (int)atom_getlong(atoms + index));
            else
                kelvane_format_float(atom_getfloat(atoms + index), text, -1, sizeof text);
            // Right of the triangle; the text ends within the cell, before
            // the next cell's triangle.
            rect where = {r->x + kelvane_number_text_offset, r->y,
                          r->width - kelvane_triangle_width, r->height};
            kelvane_draw_value_text(x, g, tools, text, &where, r->x + r->width, dim);
        }
        if (atoms != NULL)
            sysmem_freeptr(atoms);
    }

    jgraphics_move_to(g, r->x, top);
    jgraphics_line_to(g, r->x + kelvane_triangle_width, top + 6);
    jgraphics_line_to(g, r->x, top + 12);
    jgraphics_close_path(g);
    bool highlighted = x->has_focus && (index == -1 || index == x->element_index);
    jgraphics_set_source_jrgba(g, highlighted ? &x->htricolor : &x->tricolor);
    jgraphics_fill(g);
}
