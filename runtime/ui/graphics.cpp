// Drawing contexts and image surfaces on cairo: paths, colours, fills and
// strokes. Every call takes a NULL context or surface and does nothing; a
// context in a recorded paint also prints the call (trace.cpp).
#include "graphics_internal.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace quarn::ui {
namespace {

// The largest image side the host makes (a box 16384 pixels wide is no box).
constexpr int32_t max_image_side = 16384;

cairo_t *cr_of(jgraphics *g) { return g ? g->cr.get() : nullptr; }

// A quarter ellipse from angle a to angle b around (cx, cy) with radii rx,
// ry, added to the path.
void elliptic_arc(cairo_t *cr, double cx, double cy, double rx, double ry, double a, double b) {
    // The transform is undone before anything else is drawn, yet the arc keeps its elliptical
    // shape, because cairo stores path points in device space when they are added; later strokes
    // are not scaled by rx and ry. cairo_arc also adds a line from any current point to where the
    // arc starts.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a, b);
    cairo_restore(cr);
}

} // namespace
} // namespace quarn::ui

using namespace quarn::ui;

// Rectangles with negative width or height are normalised first. Edges are half-open: for r = {10,
// 10, -5, 5}, x = 5 is inside and x = 10 is outside. A zero side, or a NaN anywhere, gives 0.
int jgraphics_ptinrect(point p, rect r) {
    double x0 = std::min(r.x, r.x + r.width), x1 = std::max(r.x, r.x + r.width);
    double y0 = std::min(r.y, r.y + r.height), y1 = std::max(r.y, r.y + r.height);
    return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1;
}

// Only ARGB32 with both sides from 1 to max_image_side is accepted; everything else returns NULL.
jsurface *jgraphics_image_surface_create(int32_t format, int32_t width, int32_t height) {
    if (format != jgraphics_format_argb32 || width <= 0 || height <= 0 || width > max_image_side ||
        height > max_image_side)
        return nullptr;
    CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    // A failed cairo_image_surface_create returns an error surface, not NULL, so its status is
    // checked. The owner releases that surface on every early return.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    auto *s = new (std::nothrow) jsurface;
    if (!s)
        return nullptr;
    s->surface = std::move(surface);
    // A surface made outside a paint gets its number later, from the first context created on it
    // during a paint.
    if (active_trace())
        s->trace_number = next_trace_image();
    return s;
}

void jgraphics_surface_destroy(jsurface *s) { delete s; }

jgraphics *jgraphics_create(jsurface *s) {
    if (!s)
        return nullptr;
    CairoContext cr(cairo_create(s->surface.get()));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    auto *g = new (std::nothrow) jgraphics;
    if (!g)
        return nullptr;
    g->cr = std::move(cr);
    // The context keeps the trace id together with its image's number, so traced calls name the
    // image they draw into.
    if (uint64_t trace = active_trace()) {
        if (!s->trace_number) // an image made before the paint
            s->trace_number = next_trace_image();
        g->trace_id = trace;
        g->trace_number = s->trace_number;
    }
    return g;
}

void jgraphics_destroy(jgraphics *g) { delete g; }

void jgraphics_set_source_jrgba(jgraphics *g, const jrgba *c) {
    if (!g || !c)
        return;
    trace_call(g, "color", {c->red, c->green, c->blue, c->alpha});
    cairo_set_source_rgba(cr_of(g), c->red, c->green, c->blue, c->alpha);
}

void jgraphics_set_source_rgba(jgraphics *g, double red, double green, double blue, double alpha) {
    if (!g)
        return;
    trace_call(g, "color", {red, green, blue, alpha});
    cairo_set_source_rgba(cr_of(g), red, green, blue, alpha);
}

void jgraphics_set_source_surface(jgraphics *g, jsurface *s, double x, double y) {
    if (!g || !s)
        return;
    trace_call(g, "source_surface", {static_cast<double>(s->trace_number), x, y});
    cairo_set_source_surface(cr_of(g), s->surface.get(), x, y);
}

void jgraphics_set_line_width(jgraphics *g, double width) {
    if (!g)
        return;
    trace_call(g, "set_line_width", {width});
    // The trace records the width as given. For cairo, a non-finite width leaves the current width
    // unchanged, and a negative one becomes 0 (-2 draws as 0).
    if (std::isfinite(width))
        cairo_set_line_width(cr_of(g), width > 0 ? width : 0);
}

void jgraphics_move_to(jgraphics *g, double x, double y) {
    if (!g)
        return;
    trace_call(g, "move_to", {x, y});
    cairo_move_to(cr_of(g), x, y);
}

void jgraphics_line_to(jgraphics *g, double x, double y) {
    if (!g)
        return;
    trace_call(g, "line_to", {x, y});
    cairo_line_to(cr_of(g), x, y);
}

void jgraphics_rel_line_to(jgraphics *g, double dx, double dy) {
    if (!g)
        return;
    trace_call(g, "rel_line_to", {dx, dy});
    // Relative to nothing is relative to the origin (cairo would stop
    // drawing altogether).
    if (cairo_has_current_point(cr_of(g)))
        cairo_rel_line_to(cr_of(g), dx, dy);
    else
        cairo_line_to(cr_of(g), dx, dy);
}

void jgraphics_close_path(jgraphics *g) {
    if (!g)
        return;
    trace_call(g, "close_path", {});
    cairo_close_path(cr_of(g));
}

void jgraphics_rectangle(jgraphics *g, double x, double y, double width, double height) {
    if (!g)
        return;
    trace_call(g, "rectangle", {x, y, width, height});
    cairo_rectangle(cr_of(g), x, y, width, height);
}

void jgraphics_rectangle_rounded(jgraphics *g, double x, double y, double width, double height, double ovalwidth,
                                 double ovalheight) {
    if (!g)
        return;
    trace_call(g, "rectangle_rounded", {x, y, width, height, ovalwidth, ovalheight});
    cairo_t *cr = cr_of(g);
    // Negative sizes are flipped to a top-left origin before the corner centres are placed: x =
    // 10, width = -4 becomes x = 6, width = 4.
    if (width < 0) {
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
    // Each radius is at most half its side: ovalwidth 20 on width 8 gives rx = 4, so the two arcs
    // meet and the top and bottom sides have no length.
    double rx = std::min(ovalwidth, width) / 2, ry = std::min(ovalheight, height) / 2;
    if (!(rx > 0) || !(ry > 0)) { // also NaN
        cairo_rectangle(cr, x, y, width, height);
        return;
    }
    // Starting a new sub-path stops the first arc from being joined by a line to the previous
    // current point.
    cairo_new_sub_path(cr);
    // The corners go clockwise from the top right. The line cairo_arc adds before each arc draws a
    // straight side. close_path draws the top side, from the last arc's end at (x + rx, y) back to
    // the first arc's start.
    elliptic_arc(cr, x + width - rx, y + ry, rx, ry, -M_PI / 2, 0);
    elliptic_arc(cr, x + width - rx, y + height - ry, rx, ry, 0, M_PI / 2);
    elliptic_arc(cr, x + rx, y + height - ry, rx, ry, M_PI / 2, M_PI);
    elliptic_arc(cr, x + rx, y + ry, rx, ry, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void jgraphics_fill(jgraphics *g) {
    if (!g)
        return;
    trace_call(g, "fill", {});
    // cairo_fill clears the path. The preserve variants keep it, for example so a fill can be
    // followed by a stroke of the same outline.
    cairo_fill(cr_of(g));
}

void jgraphics_fill_preserve(jgraphics *g) {
    if (!g)
        return;
    trace_call(g, "fill_preserve", {});
    cairo_fill_preserve(cr_of(g));
}

void jgraphics_stroke(jgraphics *g) {
    if (!g)
        return;
    trace_call(g, "stroke", {});
    cairo_stroke(cr_of(g));
}

void jgraphics_stroke_preserve(jgraphics *g) {
    if (!g)
        return;
    trace_call(g, "stroke_preserve", {});
    cairo_stroke_preserve(cr_of(g));
}
