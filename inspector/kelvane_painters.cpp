// kelvane: the value element painters (checkbox, colour swatch, enumeration
// text with its triangle, number element with its triangle) and the
// colour-value reader that the swatch and the picker share. Each draws the
// value as one target holds it into the rectangle the layout gives.
#include "kelvane.h"

#include <string.h>

namespace {

constexpr int32_t kelvane_value_justification =
    jtextlayout_justify_vcentered | jtextlayout_justify_left;
constexpr int32_t kelvane_value_layout_flags = jtextlayout_flag_measure | jtextlayout_flag_clip;

// Room of the number triangle left of a number's text, the triangle's width
// and the room the enumeration's triangle keeps at the right.
constexpr double kelvane_number_text_offset = 6 + 2.5;
constexpr double kelvane_triangle_width = 6;
constexpr double kelvane_menu_triangle_room = 9;
// The ellipsis that ends a text cut to fit, in UTF-8, and its byte count.
constexpr char kelvane_ellipsis[] = "\xe2\x80\xa6";
constexpr size_t kelvane_ellipsis_size = sizeof kelvane_ellipsis - 1;

// Alpha factor of a dimmed value.
double kelvane_dim_factor(char dim) { return dim ? kelvane_dim_alpha : 1.0; }

// A colour with its alpha times the dim factor.
jrgba kelvane_dimmed(const jrgba &c, char dim)
{
    jrgba out = c;
    out.alpha *= kelvane_dim_factor(dim);
    return out;
}

// Byte count of the first k characters of a UTF-8 text (all of it when it
// has fewer), and the count of its characters.
size_t kelvane_utf8_prefix(const char *text, int32_t k)
{
    size_t at = 0;
    for (int32_t i = 0; i < k && text[at] != '\0'; i++) {
        at++;
        while ((text[at] & 0xc0) == 0x80)
            at++;
    }
    return at;
}

int32_t kelvane_utf8_count(const char *text)
{
    int32_t n = 0;
    for (const char *p = text; *p != '\0'; p++)
        n += (*p & 0xc0) != 0x80;
    return n;
}

// The layout shows all `count` characters of its text, and none ends right
// of `right` (in a left-to-right text the last is the rightmost; in one that
// runs right to left somewhere, any may be).
bool kelvane_shows_whole(jtextlayout *layout, int32_t count, double right)
{
    int32_t n = jtextlayout_getnumchars(layout);
    if (n != count)
        return false;
    for (int32_t i = 0; i < n; i++) {
        rect box = {0, 0, 0, 0};
        if (jtextlayout_getcharbox(layout, i, &box) != err_none || !(box.x + box.width <= right))
            return false;
    }
    return true;
}

// The width of "…" in font, which is the box font of x: measured once for
// each box font.
double kelvane_ellipsis_width(kelvane_instance *x, jfont *font)
{
    kelvane_ellipsis_measure now = {1,
                                    jbox_get_fontname(&x->box),
                                    jbox_get_fontsize(&x->box),
                                    jbox_get_font_slant(&x->box),
                                    jbox_get_font_weight(&x->box),
                                    0};
    kelvane_ellipsis_measure *m = &x->ellipsis;
    if (!m->measured || m->fontname != now.fontname || m->fontsize != now.fontsize ||
        m->slant != now.slant || m->weight != now.weight) {
        // The layout's width of the one character: its advance.
        jfont_text_measure(font, kelvane_ellipsis, &now.width, NULL);
        *m = now;
    }
    return m->width;
}

// How far a text cut after k characters and followed by "…" may end past
// where the whole text's layout ends its first k characters plus the width
// of "…" alone, as a share of that width. Shaping the shorter text changes
// only the pair across the cut (a kerning pair, a ligature split), which
// moves the end by a fraction of a character: a cut whose estimate
// overshoots the room by more than this share of "…" cannot fit.
constexpr double kelvane_cut_slack = 0.25;

// Lays text out in r as a value shows: left-justified, centred vertically,
// measured and clipped.
void kelvane_set_value_layout(jtextlayout *layout, jfont *font, const char *text, const rect *r)
{
    jtextlayout_set(layout, text, font, r->x, r->y, r->width, r->height,
                    kelvane_value_justification, kelvane_value_layout_flags);
}

// Where the search for the cut of text, laid out in layout as a value and
// showing `most` or more characters, starts: the most characters, of the
// `most` that may stay, that leave room for "…" before `limit`, as the
// layout of the whole text places them (1 .. most; 0 when not even one
// does). When the layout places its characters out of order (a text of
// both writing directions) their boxes tell nothing: the search starts at
// `most`.
int32_t kelvane_first_cut(kelvane_instance *x, jtextlayout *layout, jfont *font,
                          const char *text, const rect *r, int32_t most, double limit)
{
    if (most <= 0)
        return 0;
    // The same text from the top: the host keeps its layout and gives the
    // boxes without laying out the characters shown alone (which a
    // vertical centring would measure).
    jtextlayout_set(layout, text, font, r->x, r->y, r->width, r->height, jtextlayout_justify_left,
                    kelvane_value_layout_flags);
    double ellipsis = kelvane_ellipsis_width(x, font);
    limit += kelvane_cut_slack * ellipsis;
    int32_t first = 0;
    rect previous = {0, 0, 0, 0};
    for (int32_t k = 1; k <= most; k++) {
        rect box = {0, 0, 0, 0};
        if (jtextlayout_getcharbox(layout, k - 1, &box) != err_none)
            return most;
        if (k > 1 && (box.x < previous.x || box.x + box.width < previous.x + previous.width))
            return most;
        if (box.x + box.width + ellipsis <= limit)
            first = k;
        previous = box;
    }
    return first;
}

// Lays out in layout (as a value) the first k characters of text followed
// by "…", for k from `first` down to 1, until one shows whole and ends at or
// left of `right`. text has `length` bytes and more than `first`
// characters; cut has room for text and "…". False when none does.
bool kelvane_set_cut(jtextlayout *layout, jfont *font, const char *text, size_t length, char *cut,
                     int32_t first, const rect *r, double right)
{
    memcpy(cut, text, length + 1);
    for (int32_t k = first; k > 0; k--) {
        // The first k characters stay as they were: only what follows them
        // is overwritten, within the room for the ellipsis.
        memcpy(cut + kelvane_utf8_prefix(cut, k), kelvane_ellipsis, kelvane_ellipsis_size + 1);
        kelvane_set_value_layout(layout, font, cut, r);
        if (kelvane_shows_whole(layout, k + 1, right)) // (k characters and "…")
            return true;
    }
    return false;
}

// Lays text out in r as a value so that it ends at or left of `right`:
// whole when it fits; else as many of its characters as fit followed by
// "…", so that a cut number never reads as another number; or "…" alone, as
// much of it as the room shows. Returns the layout that shows it: the
// tools' value layout, or their ellipsis layout for "…" alone; it keeps a
// copy of what it shows and text stays as it is. The cut is searched from
// the most characters that may fit down, each candidate laid out in turn;
// the whole text's layout tells where to start, which skips the candidates
// that cannot fit.
jtextlayout *kelvane_set_fitted(kelvane_instance *x, const kelvane_text_tools *tools,
                                const char *text, const rect *r, double right)
{
    jtextlayout *layout = tools->value;
    kelvane_set_value_layout(layout, tools->font, text, r);
    int32_t total = kelvane_utf8_count(text);
    if (kelvane_shows_whole(layout, total, right))
        return layout;
    int32_t shown = jtextlayout_getnumchars(layout);
    // Every character of the cut text ends within the layout's width
    // (measured from r->x) and at or left of `right`.
    double limit = right < r->x + r->width ? right : r->x + r->width;
    int32_t k = kelvane_first_cut(x, layout, tools->font, text, r,
                                  shown < total ? shown : total - 1, limit);
    if (k > 0) {
        size_t length = strlen(text);
        char *cut = (char *)sysmem_newptr(length + kelvane_ellipsis_size + 1);
        if (cut == NULL) {
            // The whole characters that fit, placed as the value is.
            kelvane_set_value_layout(layout, tools->font, text, r);
            return layout;
        }
        bool fits = kelvane_set_cut(layout, tools->font, text, length, cut, k, r, right);
        sysmem_freeptr(cut);
        if (fits)
            return layout;
    }
    // Not measured: an ellipsis wider than the room still shows its start,
    // so that a value never looks like none.
    double room = right - r->x < r->width ? right - r->x : r->width;
    jtextlayout_set(tools->ellipsis, kelvane_ellipsis, tools->font, r->x, r->y,
                    room > 0 ? room : 0, r->height, kelvane_value_justification,
                    jtextlayout_flag_clip);
    return tools->ellipsis;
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
