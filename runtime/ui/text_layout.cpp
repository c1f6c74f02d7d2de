// Text layouts on pango: one line of text in a rectangle, placed by the
// justification bits, never wrapped or ellipsized. With the measuring flag
// only the whole characters that fit the rectangle's width are placed (and
// drawn); with the clipping flag drawing stays inside the rectangle.
#include "graphics_internal.h"
#include "ui_internal.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace quarn::ui {
namespace {

// Each character of the layout's text with its box, from the text's
// top-left corner.
std::vector<LaidOutChar> characters(PangoLayout *layout, const std::string &text) {
    std::vector<LaidOutChar> out;
    for (const char *p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        LaidOutChar c;
        c.byte = static_cast<size_t>(p - text.c_str());
        c.code = static_cast<int32_t>(g_utf8_get_char(p));
        PangoRectangle pos;
        pango_layout_index_to_pos(layout, static_cast<int>(c.byte), &pos);
        double x = static_cast<double>(pos.x) / PANGO_SCALE, w = static_cast<double>(pos.width) / PANGO_SCALE;
        if (w < 0) { // a right-to-left character: its box starts at its end
            x += w;
            w = -w;
        }
        c.x = x;
        c.width = w;
        c.y = static_cast<double>(pos.y) / PANGO_SCALE;
        c.height = static_cast<double>(pos.height) / PANGO_SCALE;
        out.push_back(c);
    }
    return out;
}

// How many characters from the first fit within width: each character's
// right edge lies within it.
size_t fitting(const std::vector<LaidOutChar> &chars, double width) {
    size_t n = 0;
    while (n < chars.size() && chars[n].x + chars[n].width <= width)
        ++n;
    return n;
}

void place(jtextlayout *l) {
    l->chars.clear();
    l->layout = new_text_layout(l->font.get(), l->text);
    if (!l->layout)
        return;
    l->chars = characters(l->layout.get(), l->text);
    if ((l->flags & jtextlayout_flag_measure) && !l->chars.empty()) {
        size_t n = fitting(l->chars, l->box.width);
        if (n < l->chars.size()) {
            size_t bytes = l->chars[n].byte;
            l->chars.resize(n);
            l->layout = new_text_layout(l->font.get(), l->text.substr(0, bytes));
            if (!l->layout) {
                l->chars.clear();
                return;
            }
        }
    }
    PangoRectangle logical;
    pango_layout_get_extents(l->layout.get(), nullptr, &logical);
    double w = static_cast<double>(logical.width) / PANGO_SCALE;
    double h = static_cast<double>(logical.height) / PANGO_SCALE;
    const rect &r = l->box;
    if (l->justification & jtextlayout_justify_right)
        l->origin_x = r.x + r.width - w;
    else if (l->justification & jtextlayout_justify_hcentered)
        l->origin_x = r.x + (r.width - w) / 2;
    else
        l->origin_x = r.x;
    if (l->justification & jtextlayout_justify_vcentered)
        l->origin_y = r.y + (r.height - h) / 2;
    else if (l->justification & jtextlayout_justify_bottom)
        l->origin_y = r.y + r.height - h;
    else
        l->origin_y = r.y;
}

} // namespace
} // namespace quarn::ui

using namespace quarn::ui;

jtextlayout *jtextlayout_create(void) { return new (std::nothrow) jtextlayout; }

jtextlayout *jtextlayout_withbgcolor(jgraphics *g, const jrgba *) {
    // The background changes nothing in how this host measures text.
    return g ? jtextlayout_create() : nullptr;
}

void jtextlayout_destroy(jtextlayout *l) { delete l; }

void jtextlayout_set(jtextlayout *l, const char *text, jfont *font, double x, double y, double width,
                     double height, int32_t justification, int32_t flags) {
    if (!l)
        return;
    l->text = valid_utf8(text);
    l->box = rect{x, y, width, height};
    l->justification = justification;
    l->flags = flags;
    l->layout.reset();
    l->chars.clear();
    if (!font) { // nothing to lay it out with: no characters
        l->font.reset();
        return;
    }
    l->font.reset(pango_font_description_copy(font->description.get()));
    place(l);
}

void jtextlayout_settextcolor(jtextlayout *l, const jrgba *c) {
    if (l && c)
        l->colour = *c;
}

void jtextlayout_draw(jtextlayout *l, jgraphics *g) {
    if (!l || !g || !l->font)
        return;
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, " 0x%x %d ", static_cast<unsigned>(l->justification),
                  static_cast<int>(l->flags));
    trace_text(g, number_text(l->box.x) + " " + number_text(l->box.y) + " " + number_text(l->box.width) + " " +
                      number_text(l->box.height) + numbers + number_text(l->colour.red) + " " +
                      number_text(l->colour.green) + " " + number_text(l->colour.blue) + " " +
                      number_text(l->colour.alpha) + " " + quoted_text(l->text));
    if (!l->layout)
        return;
    cairo_t *cr = g->cr.get();
    // The text is no part of the path being built: keep that path.
    CairoPath path(cairo_has_current_point(cr) ? cairo_copy_path(cr) : nullptr);
    cairo_save(cr);
    if (l->flags & jtextlayout_flag_clip) {
        cairo_new_path(cr);
        cairo_rectangle(cr, l->box.x, l->box.y, l->box.width, l->box.height);
        cairo_clip(cr);
    }
    cairo_set_source_rgba(cr, l->colour.red, l->colour.green, l->colour.blue, l->colour.alpha);
    cairo_move_to(cr, l->origin_x, l->origin_y);
    pango_cairo_show_layout(cr, l->layout.get());
    cairo_restore(cr);
    cairo_new_path(cr);
    if (path && path->status == CAIRO_STATUS_SUCCESS)
        cairo_append_path(cr, path.get());
}

int32_t jtextlayout_getnumchars(jtextlayout *l) { return l ? static_cast<int32_t>(l->chars.size()) : 0; }

int32_t jtextlayout_getchar(jtextlayout *l, int32_t index) {
    if (!l || index < 0 || static_cast<size_t>(index) >= l->chars.size())
        return -1;
    return l->chars[static_cast<size_t>(index)].code;
}

quarn_err jtextlayout_getcharbox(jtextlayout *l, int32_t index, rect *box) {
    if (!l || !box)
        return err_invalid_ptr;
    if (index < 0 || static_cast<size_t>(index) >= l->chars.size())
        return err_bad_argument;
    const LaidOutChar &c = l->chars[static_cast<size_t>(index)];
    *box = rect{l->origin_x + c.x, l->origin_y + c.y, c.width, c.height};
    return err_none;
}
