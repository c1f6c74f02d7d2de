// Drawing a box as the host shows it: its face in the fill colour and corner
// size of "getdrawparams", then its "paint", then its text field's text
// inside the field's margins, then its border. A queued redraw paints the
// box this way into an image nobody sees (so every paint a script causes
// runs); "paint" into a PNG shows it; a recorded paint sends "paint" alone
// and prints its drawing calls.
#include "box_internal.h"
#include "graphics_internal.h"
#include "ui_internal.h"

#include <algorithm>
#include <cmath>

namespace quarn::ui {
namespace {

// What the host presets before it asks "getdrawparams".
constexpr box_drawparams preset_drawparams{0, 0, 0.0f, 1.0f, {0.4, 0.4, 0.4, 1}, {1, 1, 1, 1}};
// The largest image a queued redraw paints into (the part of a larger box
// beyond it is not drawn: nobody sees that image).
constexpr int32_t max_redraw_side = 2048;
constexpr int32_t max_png_side = 16384;

struct Image {
    CairoSurface surface;
    jgraphics g;
};

bool make_image(Image &image, int32_t width, int32_t height) {
    image.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(image.surface.get()) != CAIRO_STATUS_SUCCESS)
        return false;
    image.g.cr.reset(cairo_create(image.surface.get()));
    return cairo_status(image.g.cr.get()) == CAIRO_STATUS_SUCCESS;
}

rect patching_rect(BoxState *s) { return box_rect(s->box, common_symbols_gettable()->s_patching_rect); }

// Draws box x as the host shows it into g, whose origin is the box's
// top-left corner. False when the box went while it was drawn.
bool render(void *x, jgraphics *g) {
    BoxState *s = box_state(x);
    if (!s)
        return false;
    const uint32_t handle = s->handle;
    rect r = patching_rect(s);
    box_drawparams p = draw_parameters(x);
    if (!still_alive(x, handle) || !(s = box_state(x)))
        return false;
    jgraphics_rectangle_rounded(g, 0, 0, r.width, r.height, p.d_cornersize, p.d_cornersize);
    jgraphics_set_source_jrgba(g, &p.d_boxfillcolor);
    jgraphics_fill(g);
    {
        PaintScope paint(g);
        cairo_save(g->cr.get());
        s->painting = true;
        send_to_box(x, gensym("paint"), {ArgValue::pointer(script_view())});
        if (!still_alive(x, handle) || !(s = box_state(x)))
            return false;
        s->painting = false;
        cairo_restore(g->cr.get());
        cairo_new_path(g->cr.get());
    }
    if (s->field)
        FieldView(x).draw(g);
    double t = p.d_borderthickness;
    if (t > 0 && std::isfinite(t)) {
        jgraphics_set_line_width(g, t);
        jgraphics_rectangle_rounded(g, t / 2, t / 2, r.width - t, r.height - t, p.d_cornersize, p.d_cornersize);
        jgraphics_set_source_jrgba(g, &p.d_bordercolor);
        jgraphics_stroke(g);
    }
    return true;
}

int32_t pixels(double size, int32_t limit) {
    double n = std::ceil(size);
    return n > 0 ? static_cast<int32_t>(std::min<double>(n, limit)) : 0;
}

// An image of the box's size (at least a pixel, at most max_redraw_side a
// side).
bool make_box_image(Image &image, BoxState *s) {
    rect r = patching_rect(s);
    return make_image(image, std::max(1, pixels(r.width, max_redraw_side)),
                      std::max(1, pixels(r.height, max_redraw_side)));
}

void redraw_routine(void *x) { paint_offscreen(x); }

} // namespace

void *redraw_element_new(box_header *box) { return qelem_new(box, QUARN_METHOD(redraw_routine)); }

bool paint_offscreen(void *box) {
    BoxState *s = box_state(box);
    Image image;
    return s && make_box_image(image, s) && render(box, &image.g);
}

box_drawparams draw_parameters(void *box) {
    box_drawparams p = preset_drawparams;
    if (box_state(box))
        send_to_box(box, gensym("getdrawparams"), {ArgValue::pointer(script_view()), ArgValue::pointer(&p)});
    return p;
}

bool paint_png(void *box, const std::string &path, double scale, std::string *error) {
    BoxState *s = box_state(box);
    if (!s)
        return false;
    rect r = patching_rect(s);
    double w = std::ceil(r.width * scale), h = std::ceil(r.height * scale);
    if (!(w >= 1 && h >= 1)) {
        *error = "box " + box_name(box) + " has no size to paint";
        return false;
    }
    if (w > max_png_side || h > max_png_side) {
        *error = "box " + box_name(box) + " is too large to paint (more than " + std::to_string(max_png_side) +
                 " pixels a side)";
        return false;
    }
    Image image;
    if (!make_image(image, static_cast<int32_t>(w), static_cast<int32_t>(h))) {
        *error = "box " + box_name(box) + " cannot be painted (out of memory)";
        return false;
    }
    cairo_scale(image.g.cr.get(), scale, scale);
    if (!render(box, &image.g)) {
        *error = "box " + box_name(box) + " went while it was painted";
        return false;
    }
    cairo_surface_flush(image.surface.get());
    cairo_status_t status = cairo_surface_write_to_png(image.surface.get(), path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        *error = "cannot write " + path + " (" + cairo_status_to_string(status) + ")";
        return false;
    }
    return true;
}

void trace_paint(void *box) {
    BoxState *s = box_state(box);
    Image image;
    if (!s || !make_box_image(image, s))
        return;
    TraceScope trace(box);
    image.g.trace_id = trace.id();
    PaintScope paint(&image.g);
    send_to_box(box, gensym("paint"), {ArgValue::pointer(script_view())});
}

} // namespace quarn::ui
