// Owner types for the cairo, pango and glib objects of the user-interface
// area: each releases its object once, when it goes; none can be copied.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>

namespace quarn::ui {

template <typename T, void (*Release)(T *)>
struct Releaser {
    void operator()(T *p) const {
        if (p)
            Release(p);
    }
};

// glib objects are released with g_object_unref, which takes a gpointer.
struct GObjectReleaser {
    void operator()(void *p) const {
        if (p)
            g_object_unref(p);
    }
};

using CairoSurface = std::unique_ptr<cairo_surface_t, Releaser<cairo_surface_t, cairo_surface_destroy>>;
using CairoContext = std::unique_ptr<cairo_t, Releaser<cairo_t, cairo_destroy>>;
using CairoPath = std::unique_ptr<cairo_path_t, Releaser<cairo_path_t, cairo_path_destroy>>;
using CairoFontOptions =
    std::unique_ptr<cairo_font_options_t, Releaser<cairo_font_options_t, cairo_font_options_destroy>>;
using FontDescription =
    std::unique_ptr<PangoFontDescription, Releaser<PangoFontDescription, pango_font_description_free>>;
using PangoLayoutOwner = std::unique_ptr<PangoLayout, GObjectReleaser>;
using PangoContextOwner = std::unique_ptr<PangoContext, GObjectReleaser>;
using PangoFontMapOwner = std::unique_ptr<PangoFontMap, GObjectReleaser>;
using LayoutIterOwner = std::unique_ptr<PangoLayoutIter, Releaser<PangoLayoutIter, pango_layout_iter_free>>;
// A text glib made (g_utf8_make_valid and the like).
using GlibText = std::unique_ptr<char, Releaser<void, g_free>>;

} // namespace quarn::ui
