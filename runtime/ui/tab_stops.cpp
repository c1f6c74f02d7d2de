// Tabs in the host's one-line text layouts.
//
// pango places a tab itself by summing the advances of everything before it
// on the line, again for every tab (on a line with no width set), so a line
// of n characters and t tabs costs n * t; and with no tab array its search
// for the next stop counts in int, which a line some million pixels long
// overruns, asking a null tab array for stops (a critical warning each time)
// until the count comes round. So pango never sees a tab here: each is laid
// out as a placeholder of the same kind (a control character and a segment
// separator, so the text's clusters and direction runs stay the same), and
// one pass over the line then gives each placeholder the advance pango's own
// rule gives a tab: to the first stop, every tab width from the line's start
// (eight spaces of the font), that lies at least a space width past
// everything before the tab in logical order.
#include "graphics_internal.h"

#include <algorithm>
#include <vector>

namespace quarn::ui {
namespace {

// U+001F INFORMATION SEPARATOR ONE: like the tab a control character (a
// cluster of its own, no font of its own) and a segment separator.
constexpr char placeholder = '\x1f';

// pango's tab width for the layout's font: the advance of a tab at the
// start of a line, which pango makes one whole tab width.
int32_t tab_width_of(PangoLayout *layout) {
    static FontDescription font; // of the last width worked out
    static int32_t width = 0;
    const PangoFontDescription *wanted = pango_layout_get_font_description(layout);
    if (font && wanted && pango_font_description_equal(font.get(), wanted))
        return width;
    PangoLayoutOwner probe(pango_layout_new(pango_layout_get_context(layout)));
    pango_layout_set_font_description(probe.get(), wanted);
    pango_layout_set_text(probe.get(), "\t", 1);
    const PangoLayoutLine *line = pango_layout_get_line_readonly(probe.get(), 0);
    const auto *run = line && line->runs ? static_cast<const PangoGlyphItem *>(line->runs->data) : nullptr;
    width = run && run->glyphs->num_glyphs > 0 ? run->glyphs->glyphs[0].geometry.width : 0;
    font.reset(wanted ? pango_font_description_copy(wanted) : nullptr);
    return width;
}

// a / b rounded toward minus infinity, for b > 0.
int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

// Gives each placeholder glyph of the layout's line (those standing for a
// tab of text) a tab's advance. Throws std::bad_alloc.
void place_tabs(PangoLayout *layout, const std::string &text) {
    const int64_t tab = tab_width_of(layout);
    if (tab <= 0)
        return;
    const int64_t space = tab / 8;
    // Glyphs may be changed through this line (pango then no longer keeps
    // its extents but works them out on each request).
    PangoLayoutLine *line = pango_layout_get_line(layout, 0);
    if (!line)
        return;
    std::vector<PangoGlyphItem *> runs; // in logical order
    for (GSList *r = line->runs; r; r = r->next)
        runs.push_back(static_cast<PangoGlyphItem *>(r->data));
    std::sort(runs.begin(), runs.end(),
              [](const PangoGlyphItem *a, const PangoGlyphItem *b) { return a->item->offset < b->item->offset; });
    int64_t before = 0; // the advances of everything before, in logical order
    int64_t stop = 0;   // the stop the last tab went to: later tabs go further
    for (PangoGlyphItem *run : runs) {
        PangoGlyphString *glyphs = run->glyphs;
        const bool rtl = run->item->analysis.level % 2;
        int32_t previous_cluster = -1;
        for (int32_t step = 0; step < glyphs->num_glyphs; ++step) {
            const int32_t i = rtl ? glyphs->num_glyphs - 1 - step : step;
            PangoGlyphInfo &g = glyphs->glyphs[i];
            const int32_t cluster = glyphs->log_clusters[i];
            const size_t byte = static_cast<size_t>(run->item->offset) + static_cast<size_t>(cluster);
            // The first glyph of a tab's cluster (a mark after the tab may
            // have joined it, and keeps its own glyph).
            if (cluster != previous_cluster && byte < text.size() && text[byte] == '\t') {
                stop = std::max(stop, floor_div(before + space - 1, tab) + 1);
                g.glyph = PANGO_GLYPH_EMPTY;
                g.geometry.width = static_cast<int32_t>(stop * tab - before);
                g.geometry.x_offset = 0;
                g.geometry.y_offset = 0;
            }
            previous_cluster = cluster;
            before += g.geometry.width;
        }
    }
}

} // namespace

void set_layout_text(PangoLayout *layout, const std::string &text) {
    if (text.find('\t') == std::string::npos) {
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        return;
    }
    std::string shown = text;
    std::replace(shown.begin(), shown.end(), '\t', placeholder);
    pango_layout_set_text(layout, shown.data(), static_cast<int>(shown.size()));
    place_tabs(layout, text);
}

} // namespace quarn::ui
