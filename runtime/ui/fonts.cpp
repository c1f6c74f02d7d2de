// Fonts and the measuring of text, on pango. Every font and layout of the
// host is made in one pango context whose font options are fixed (no
// hinting, metrics not rounded to pixels, glyph positions not rounded), so
// that a text measures the same on every run and in every build. Sizes are
// absolute, in pixels.
#include "box_internal.h"
#include "graphics_internal.h"
#include "ui_internal.h"

#include <cmath>
#include <new>

namespace quarn::ui {
namespace {

struct TextSystem {
    PangoFontMapOwner map;
    PangoContextOwner context;
};

// Made on first use; it lives as long as the host.
TextSystem &text_system() {
    static TextSystem *t = [] {
        auto *t = new TextSystem;
        t->map.reset(pango_cairo_font_map_new());
        t->context.reset(pango_font_map_create_context(t->map.get()));
        CairoFontOptions options(cairo_font_options_create());
        cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(t->context.get(), options.get());
        pango_context_set_round_glyph_positions(t->context.get(), FALSE);
        pango_context_set_base_dir(t->context.get(), PANGO_DIRECTION_LTR);
        return t;
    }();
    return *t;
}

// Fonts larger than this are refused (a font of any size draws, but a box
// font of thousands of pixels is a mistake).
constexpr double max_font_size = 4096;

} // namespace

PangoContext *text_context() { return text_system().context.get(); }

std::string valid_utf8(const char *text) {
    if (!text)
        return std::string();
    if (g_utf8_validate(text, -1, nullptr))
        return text;
    GlibText valid(g_utf8_make_valid(text, -1));
    return valid ? std::string(valid.get()) : std::string();
}

bool code_points(const std::string &text, std::vector<int32_t> *codes) {
    codes->clear();
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return false;
    for (const char *p = text.c_str(); *p; p = g_utf8_next_char(p))
        codes->push_back(static_cast<int32_t>(g_utf8_get_char(p)));
    return true;
}

PangoLayoutOwner new_text_layout(const PangoFontDescription *font, const std::string &text) {
    PangoLayoutOwner layout(pango_layout_new(text_context()));
    if (!layout)
        return layout;
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    pango_layout_set_width(layout.get(), -1);
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_NONE);
    pango_layout_set_font_description(layout.get(), font);
    set_layout_text(layout.get(), text);
    return layout;
}

} // namespace quarn::ui

using namespace quarn::ui;

jfont *jfont_create(const char *family, int32_t slant, int32_t weight, double size) {
    if (!std::isfinite(size) || size <= 0 || size > max_font_size)
        return nullptr;
    auto *f = new (std::nothrow) jfont;
    if (!f)
        return nullptr;
    f->description.reset(pango_font_description_new());
    std::string name = family && *family ? valid_utf8(family) : default_font_family;
    pango_font_description_set_family(f->description.get(), name.c_str());
    pango_font_description_set_style(f->description.get(),
                                     slant == jgraphics_font_slant_italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_weight(f->description.get(),
                                      weight == jgraphics_font_weight_bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(f->description.get(), size * PANGO_SCALE);
    return f;
}

void jfont_destroy(jfont *f) { delete f; }

void jfont_text_measure(jfont *f, const char *text, double *width, double *height) {
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    if (!f)
        return;
    // Out of memory: nothing measured.
    if (!quarn::guarded(false, [&] {
            std::string t = valid_utf8(text);
            if (!f->measure)
                f->measure = new_text_layout(f->description.get(), t);
            else
                set_layout_text(f->measure.get(), t);
            return true;
        }) ||
        !f->measure)
        return;
    PangoRectangle logical;
    pango_layout_get_extents(f->measure.get(), nullptr, &logical);
    if (width)
        *width = static_cast<double>(logical.width) / PANGO_SCALE;
    if (height)
        *height = static_cast<double>(logical.height) / PANGO_SCALE;
}
