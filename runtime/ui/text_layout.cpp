// Text layouts on pango: one line of text in a rectangle, placed by the
// justification bits, never wrapped or ellipsized. With the measuring flag
// only the whole characters that fit the rectangle's width are placed (and
// drawn), counted from the first: in a text that runs left to right
// throughout, those whose right edges lie within the width where the whole
// text's line places them; in a text that runs right to left anywhere, the
// longest start whose own layout fits. With the clipping flag drawing stays
// inside the rectangle. Tabs are placed by the host (tab_stops.cpp).
//
// pango is never given more of a measured text than can show. A start of
// the text is laid out alone (a piece), twice as long each time, until it
// holds the characters that fit and some past them: what lies further on
// cannot move those (shaping reaches a few characters across a cut, and a
// text that runs left to right throughout is never reordered), so their
// places in the piece are their places in the whole text's line. A text
// that runs right to left somewhere is placed from starts laid out alone
// anyway; its piece only tells how wide its clusters are. One measured
// layout holds at most max_laid_out_chars characters and, in a text that
// runs right to left, at most max_direction_runs runs of one direction
// (pango's cost grows with the square of those): the characters past that
// count as not fitting. Whether a text runs right to left anywhere comes
// from the bidi classes of its characters, with no layout.
//
// A layout without the measuring flag places every character: it is laid
// out whole, on first need (to be drawn or to give a character's box).
// Setting the same text and font again keeps what was laid out; the same
// width measured again keeps the count.
#include "graphics_internal.h"
#include "ui_internal.h"

#include <fribidi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace quarn::ui {
namespace {

using Levels = std::unique_ptr<guint8, Releaser<void, g_free>>;

// A new reference to a layout, owned.
PangoLayoutOwner shared(PangoLayout *layout) {
    return PangoLayoutOwner(layout ? static_cast<PangoLayout *>(g_object_ref(layout)) : nullptr);
}

// The direction of a paragraph of text as pango takes it: from its first
// strong character (an embedding or override counts), else the context's
// (left to right).
PangoDirection paragraph_direction(const std::string &text) {
    for (const char *p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        const FriBidiCharType type = fribidi_get_bidi_type(g_utf8_get_char(p));
        if (FRIBIDI_IS_STRONG(type))
            return FRIBIDI_IS_RTL(type) ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR;
    }
    return PANGO_DIRECTION_LTR;
}

// pango's bidi levels of the first `bytes` bytes of text, laid out as a
// paragraph of the whole text's direction; null when memory ran out.
Levels levels_of(const std::string &text, size_t bytes) {
    PangoDirection direction = paragraph_direction(text);
    return Levels(
        pango_log2vis_get_embedding_levels(text.data(), static_cast<int>(std::min<size_t>(bytes, INT32_MAX)), &direction));
}

// True when pango lays some of text out right to left. A right-to-left
// letter always is; embeddings and isolates (which can make other
// characters so) are left to pango's own levels.
bool runs_right_to_left(const std::string &text) {
    bool embeddings = false;
    for (const char *p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        const FriBidiCharType type = fribidi_get_bidi_type(g_utf8_get_char(p));
        if (type == FRIBIDI_TYPE_RTL || type == FRIBIDI_TYPE_AL)
            return true;
        embeddings = embeddings || type == FRIBIDI_TYPE_RLE || type == FRIBIDI_TYPE_RLO || type == FRIBIDI_TYPE_RLI ||
                     type == FRIBIDI_TYPE_FSI;
    }
    if (!embeddings)
        return false;
    const size_t bytes = std::min<size_t>(text.size(), INT32_MAX); // what pango takes at once
    const size_t n = static_cast<size_t>(g_utf8_strlen(text.data(), static_cast<gssize>(bytes)));
    Levels levels = levels_of(text, bytes);
    if (!levels)
        throw std::bad_alloc();
    return std::any_of(levels.get(), levels.get() + n, [](guint8 level) { return level % 2 == 1; });
}

// The most characters of l's text one measured layout holds, counted from
// the first.
size_t layout_limit(jtextlayout *l) {
    if (l->limit_known)
        return l->limit;
    size_t limit = std::min(l->length, max_laid_out_chars);
    if (l->right_to_left && limit > 0) {
        Levels levels = levels_of(l->text, bytes_of(l->text, limit));
        if (!levels)
            throw std::bad_alloc();
        size_t runs = 1;
        for (size_t i = 1; i < limit; ++i)
            if (levels.get()[i] != levels.get()[i - 1] && ++runs > max_direction_runs) {
                limit = i;
                break;
            }
    }
    l->limit = limit;
    l->limit_known = true;
    return limit;
}

// Lays out l's first `chars` characters alone as its piece, unless its
// piece holds them already. False when pango gave no layout. Throws
// std::bad_alloc.
bool lay_out_piece(jtextlayout *l, size_t chars) {
    if (l->piece && l->piece_chars == chars)
        return true;
    l->piece.reset();
    l->piece_boxes.clear();
    l->piece_boxes_known = false;
    l->piece = new_text_layout(l->font.get(), chars == l->length ? l->text : first_chars(l->text, chars));
    l->piece_chars = chars;
    return l->piece != nullptr;
}

// The boxes of the characters of l's piece. False when memory ran out.
bool know_piece_boxes(jtextlayout *l) {
    if (!l->piece)
        return false;
    if (!l->piece_boxes_known) {
        l->piece_boxes_known = true;
        if (!guarded(false, [&] {
                l->piece_boxes = character_boxes(l->piece.get(), l->piece_chars == l->length
                                                                    ? l->text
                                                                    : first_chars(l->text, l->piece_chars));
                return true;
            }))
            l->piece_boxes.clear();
    }
    return l->piece_boxes.size() == l->piece_chars;
}

// True when character k of l's piece is followed by enough cursor
// positions inside the piece that its end cannot have moved k.
bool settled(jtextlayout *l, size_t k) {
    int attr_count = 0;
    const PangoLogAttr *attrs = pango_layout_get_log_attrs_readonly(l->piece.get(), &attr_count);
    if (!attrs || static_cast<size_t>(attr_count) != l->piece_chars + 1)
        return false;
    size_t after = 0;
    for (size_t j = k + 1; j < l->piece_chars && after < end_effects; ++j)
        after += attrs[j].is_cursor_position;
    return after >= end_effects;
}

// How many characters from the first fit within width: each character's
// right edge lies within it.
size_t fitting(const std::vector<LaidOutChar> &chars, double width) {
    size_t n = 0;
    while (n < chars.size()) {
        rect r = char_rect(chars[n]);
        if (!(r.x + r.width <= width))
            break;
        ++n;
    }
    return n;
}

// True when every character's right edge lies within width without
// working out each box: the layout is one line, each character a cursor
// position and a cluster of its own (so pango puts each edge on a cluster
// boundary, between its run's two ends), no glyph advances leftwards (so
// every boundary lies between the line's two ends), and the whole line ends
// within width.
bool all_fit(PangoLayout *layout, double width) {
    int attr_count = 0;
    const PangoLogAttr *attrs = pango_layout_get_log_attrs_readonly(layout, &attr_count);
    const PangoLayoutLine *line = one_line(layout);
    if (!attrs || attr_count < 1 || !line)
        return false;
    for (int k = 0; k + 1 < attr_count; ++k)
        if (!attrs[k].is_cursor_position)
            return false;
    int64_t total = 0;
    int clusters = 0;
    for (const GSList *r = line->runs; r; r = r->next) {
        const auto *run = static_cast<const PangoGlyphItem *>(r->data);
        const PangoGlyphString *glyphs = run->glyphs;
        const bool rtl = run->item->analysis.level % 2;
        int previous = -1;
        for (int step = 0; step < glyphs->num_glyphs; ++step) {
            const int i = rtl ? glyphs->num_glyphs - 1 - step : step;
            if (glyphs->glyphs[i].geometry.width < 0 || glyphs->log_clusters[i] < previous)
                return false;
            total += glyphs->glyphs[i].geometry.width;
            if (glyphs->log_clusters[i] != previous)
                ++clusters;
            previous = glyphs->log_clusters[i];
        }
    }
    if (clusters != attr_count - 1)
        return false;
    LayoutIterOwner iter(pango_layout_get_iter(layout));
    PangoRectangle line_rect;
    pango_layout_iter_get_line_extents(iter.get(), nullptr, &line_rect);
    const int64_t right = line_rect.x + total;
    return right <= INT32_MAX && static_cast<double>(right) / PANGO_SCALE <= width;
}

// The sum of the advances of a layout's glyphs whose clusters start before
// byte `before` (all of them for SIZE_MAX), in pixels: how far its line
// reaches (pango's own extents count in int, which a line some million
// pixels long overruns).
double advances_before(PangoLayout *layout, size_t before) {
    int64_t total = 0;
    for (const GSList *l = pango_layout_get_lines_readonly(layout); l; l = l->next)
        for (const GSList *r = static_cast<const PangoLayoutLine *>(l->data)->runs; r; r = r->next) {
            const auto *run = static_cast<const PangoGlyphItem *>(r->data);
            const PangoGlyphString *glyphs = run->glyphs;
            for (int i = 0; i < glyphs->num_glyphs; ++i)
                if (static_cast<size_t>(run->item->offset) + static_cast<size_t>(glyphs->log_clusters[i]) < before)
                    total += glyphs->glyphs[i].geometry.width;
        }
    return static_cast<double>(total) / PANGO_SCALE;
}

double right_end(PangoLayout *layout) { return advances_before(layout, SIZE_MAX); }

// The layout of l's first k characters alone, when it fits the width (then
// kept as l's cut); false when it does not. Throws std::bad_alloc.
bool start_fits(jtextlayout *l, size_t k) {
    PangoLayoutOwner start = k == l->piece_chars ? shared(l->piece.get())
                                                  : new_text_layout(l->font.get(), first_chars(l->text, k));
    if (!start || !(right_end(start.get()) <= l->box.width))
        return false;
    l->cut = std::move(start);
    return true;
}

// How many characters from the first fit the width in a text that runs
// left to right throughout: those whose right edges lie within it, placed
// by a piece that settles them. Throws std::bad_alloc.
size_t measured_left_to_right(jtextlayout *l) {
    const size_t limit = layout_limit(l);
    for (size_t want = first_piece_chars;; want *= 2) {
        const size_t chars = std::min(want, limit);
        if (!lay_out_piece(l, chars))
            return 0;
        if (chars == l->length && !l->piece_boxes_known && all_fit(l->piece.get(), l->box.width))
            return chars;
        if (!know_piece_boxes(l))
            return 0;
        const size_t fit = fitting(l->piece_boxes, l->box.width);
        if (chars == limit || (fit < chars && settled(l, fit)))
            return fit;
    }
}

// How many characters from the first fit the width in a text that runs
// right to left somewhere: the longest start of the text whose own layout
// fits. Its characters do not lie in their order along the whole text's
// line (the first of a right-to-left text lies at its right end), so their
// places there say nothing of what fits; the start is laid out alone, as it
// is drawn. A piece's boxes tell where to look: a start is about as wide as
// the widths of its clusters, and shaping it alone changes only what lies
// next to its end, by less than an em; the longest start within that
// estimate is tried first, then each shorter one, and past a few failures
// the rest is halved. Throws std::bad_alloc.
size_t measured_right_to_left(jtextlayout *l) {
    const double width = l->box.width;
    const double em = static_cast<double>(pango_font_description_get_size(l->font.get())) / PANGO_SCALE;
    const size_t limit = layout_limit(l);
    auto fits = [&](size_t n) { return start_fits(l, n); };
    for (size_t want = first_piece_chars;; want *= 2) {
        const size_t chars = std::min(want, limit);
        if (!lay_out_piece(l, chars))
            return 0;
        const bool whole = chars == l->length;
        if (whole && right_end(l->piece.get()) <= width)
            return l->length;
        int attr_count = 0;
        const PangoLogAttr *attrs = pango_layout_get_log_attrs_readonly(l->piece.get(), &attr_count);
        if (!know_piece_boxes(l) || !attrs || static_cast<size_t>(attr_count) != chars + 1)
            return 0;
        double estimate = 0; // of the first k characters: each cluster's width once
        size_t k = 0;
        for (; k < chars; ++k) {
            if (attrs[k].is_cursor_position)
                estimate += char_rect(l->piece_boxes[k]).width;
            if (!(estimate <= width + em))
                break;
        }
        // The cut kept is the last start that fitted: the longest.
        if (whole)
            return longest_fitting(std::min(k, l->length - 1), fits);
        if ((k < chars && settled(l, k)) || chars == limit)
            return longest_fitting(k, fits);
    }
}

// Drops what was laid out and measured of l's text.
void forget_text(jtextlayout *l) {
    l->piece.reset();
    l->piece_chars = 0;
    l->piece_boxes.clear();
    l->piece_boxes_known = false;
    l->limit_known = false;
    l->measured_known = false;
}

// Takes l's text and font, keeping what was laid out when they are the
// same as before, and finds the characters placed: all of them, or with
// the measuring flag the first that fit the width. The characters' layout
// alone, when fewer, and their origin wait for first need: a caller that
// only counts them, or asks for their boxes from the top-left corner, never
// pays for a second layout of a left-to-right text. Throws std::bad_alloc.
void place(jtextlayout *l, const PangoFontDescription *font, std::string &&text) {
    if (!l->font || text != l->text || !pango_font_description_equal(font, l->font.get())) {
        forget_text(l);
        l->text = std::move(text);
        l->font.reset(pango_font_description_copy(font));
        l->length = static_cast<size_t>(g_utf8_strlen(l->text.data(), static_cast<gssize>(l->text.size())));
        l->right_to_left = runs_right_to_left(l->text);
    }
    l->count = l->length;
    if (!(l->flags & jtextlayout_flag_measure))
        return;
    if (l->measured_known && l->measured_width == l->box.width) {
        l->count = l->measured_count;
        return;
    }
    l->count = l->right_to_left ? measured_right_to_left(l) : measured_left_to_right(l);
    l->measured_known = true;
    l->measured_width = l->box.width;
    l->measured_count = l->count;
    l->measured_piece = l->piece_chars;
}

// l's whole text laid out as its piece. False when memory ran out.
bool know_whole(jtextlayout *l) {
    return l->font && guarded(false, [&] { return lay_out_piece(l, l->length); });
}

// The layout of the characters placed. Null when memory ran out.
PangoLayout *placed_layout(jtextlayout *l) {
    if (l->count == l->length)
        return know_whole(l) ? l->piece.get() : nullptr;
    if (!l->cut) {
        if (!guarded(false, [&] {
                l->cut = l->count == l->piece_chars
                             ? shared(l->piece.get())
                             : new_text_layout(l->font.get(), first_chars(l->text, l->count));
                return true;
            }))
            l->cut.reset();
    }
    return l->cut.get();
}

// The boxes of the characters placed: where the whole text's line places
// them, or, for a start of a text that runs right to left somewhere, where
// their own layout (the one drawn) places them. Null when memory ran out.
const std::vector<LaidOutChar> *placed_boxes(jtextlayout *l) {
    if (l->count == l->length && !know_whole(l))
        return nullptr;
    // A start of a left-to-right text: placed by the piece that measured it
    // (which another question of the layout may have replaced).
    if (l->count < l->length && !l->right_to_left &&
        !guarded(false, [&] { return lay_out_piece(l, l->measured_piece); }))
        return nullptr;
    if (l->count == l->length || !l->right_to_left)
        return know_piece_boxes(l) && l->piece_boxes.size() >= l->count ? &l->piece_boxes : nullptr;
    if (!l->cut_boxes_known) {
        l->cut_boxes_known = true;
        PangoLayout *cut = placed_layout(l);
        if (!cut || !guarded(false, [&] {
                l->cut_boxes = character_boxes(cut, first_chars(l->text, l->count));
                return true;
            }))
            l->cut_boxes.clear();
    }
    return l->cut_boxes.size() == l->count ? &l->cut_boxes : nullptr;
}

// Where the placed characters' top-left corner lies: found on first need,
// from their layout's size when the justification asks for it. False when
// memory ran out.
bool know_origin(jtextlayout *l) {
    if (l->origin_known)
        return true;
    const rect &r = l->box;
    double w = 0, h = 0;
    if (l->justification & (jtextlayout_justify_right | jtextlayout_justify_hcentered | jtextlayout_justify_vcentered |
                            jtextlayout_justify_bottom)) {
        PangoLayout *layout = placed_layout(l);
        if (!layout)
            return false;
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        w = static_cast<double>(logical.width) / PANGO_SCALE;
        h = static_cast<double>(logical.height) / PANGO_SCALE;
    }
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
    l->origin_known = true;
    return true;
}

// The box of placed character index, or false.
bool placed_box(jtextlayout *l, int32_t index, const LaidOutChar **c) {
    if (index < 0 || static_cast<size_t>(index) >= l->count)
        return false;
    const std::vector<LaidOutChar> *boxes = placed_boxes(l);
    if (!boxes)
        return false;
    *c = &(*boxes)[static_cast<size_t>(index)];
    return true;
}

} // namespace

size_t bytes_of(const std::string &text, size_t k) {
    return static_cast<size_t>(g_utf8_offset_to_pointer(text.c_str(), static_cast<glong>(k)) - text.c_str());
}

std::string first_chars(const std::string &text, size_t k) { return text.substr(0, bytes_of(text, k)); }

bool cluster_boundary(jtextlayout *l, size_t k) {
    if (!l || !l->font || k > l->length)
        return false;
    if (k == 0 || k == l->length)
        return true;
    if (!l->piece || k >= l->piece_chars)
        return false;
    int attr_count = 0;
    const PangoLogAttr *attrs = pango_layout_get_log_attrs_readonly(l->piece.get(), &attr_count);
    return attrs && k < static_cast<size_t>(attr_count) && attrs[k].is_cursor_position;
}

double whole_width(jtextlayout *l) { return l && know_whole(l) ? right_end(l->piece.get()) : 0; }

bool whole_fits(jtextlayout *l, double width) {
    if (!l || !l->font)
        return false;
    return guarded(false, [&] {
        const size_t limit = layout_limit(l);
        for (size_t want = first_piece_chars;; want *= 2) {
            const size_t chars = std::min(want, limit);
            if (!lay_out_piece(l, chars))
                return false;
            if (chars == l->length)
                return right_end(l->piece.get()) <= width;
            if (chars == limit)
                return false; // the characters past the limit count as not fitting
            // What the piece's settled characters reach: the whole line
            // reaches at least as far.
            int attr_count = 0;
            const PangoLogAttr *attrs = pango_layout_get_log_attrs_readonly(l->piece.get(), &attr_count);
            if (!attrs || static_cast<size_t>(attr_count) != chars + 1)
                return false;
            size_t k = chars, after = 0;
            while (k > 0 && after < end_effects)
                after += attrs[--k].is_cursor_position;
            if (advances_before(l->piece.get(), bytes_of(l->text, k)) > width)
                return false;
        }
    });
}

double end_caret(jtextlayout *l) {
    if (!l || !know_whole(l))
        return 0;
    PangoRectangle strong;
    pango_layout_get_cursor_pos(l->piece.get(), static_cast<int>(l->text.size()), &strong, nullptr);
    return static_cast<double>(strong.x) / PANGO_SCALE;
}

bool paragraph_right_to_left(const std::string &text) { return paragraph_direction(text) == PANGO_DIRECTION_RTL; }

size_t laid_out_limit(jtextlayout *l) {
    if (!l || !l->font)
        return 0;
    return guarded(size_t{0}, [&] { return layout_limit(l); });
}

} // namespace quarn::ui

using namespace quarn;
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
    l->box = rect{x, y, width, height};
    l->justification = justification;
    l->flags = flags;
    l->cut.reset();
    l->cut_boxes.clear();
    l->cut_boxes_known = false;
    l->count = 0;
    l->origin_known = false;
    if (!guarded(false, [&] {
            if (font) {
                place(l, font->description.get(), valid_utf8(text));
            } else { // nothing to lay it out with: no characters
                l->text = valid_utf8(text);
                l->font.reset();
            }
            return true;
        })) // out of memory: nothing placed
        l->font.reset();
    if (!l->font) {
        forget_text(l);
        l->length = 0;
        l->count = 0;
    }
}

void jtextlayout_settextcolor(jtextlayout *l, const jrgba *c) {
    if (l && c)
        l->colour = *c;
}

void jtextlayout_draw(jtextlayout *l, jgraphics *g) {
    if (!l || !g || !l->font)
        return;
    if (traced(g)) {
        // A trace line that finds no memory is lost (and counted), never
        // thrown through the box's paint.
        guarded(false, [&] {
            char numbers[48];
            std::snprintf(numbers, sizeof numbers, " 0x%x %d ", static_cast<unsigned>(l->justification),
                          static_cast<int>(l->flags));
            trace_text(g, number_text(l->box.x) + " " + number_text(l->box.y) + " " + number_text(l->box.width) +
                              " " + number_text(l->box.height) + numbers + number_text(l->colour.red) + " " +
                              number_text(l->colour.green) + " " + number_text(l->colour.blue) + " " +
                              number_text(l->colour.alpha) + " " + quoted_text(l->text));
            return true;
        });
    }
    PangoLayout *layout = placed_layout(l);
    if (!layout || !know_origin(l))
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
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    cairo_new_path(cr);
    if (path && path->status == CAIRO_STATUS_SUCCESS)
        cairo_append_path(cr, path.get());
}

int32_t jtextlayout_getnumchars(jtextlayout *l) {
    // Counted when placed: the boxes are worked out only when asked for.
    return l ? static_cast<int32_t>(std::min<size_t>(l->count, INT32_MAX)) : 0;
}

int32_t jtextlayout_getchar(jtextlayout *l, int32_t index) {
    const LaidOutChar *c = nullptr;
    return l && placed_box(l, index, &c) ? c->code : -1;
}

quarn_err jtextlayout_getcharbox(jtextlayout *l, int32_t index, rect *box) {
    if (!l || !box)
        return err_invalid_ptr;
    const LaidOutChar *c = nullptr;
    if (!placed_box(l, index, &c) || !know_origin(l))
        return err_bad_argument;
    rect r = char_rect(*c);
    *box = rect{l->origin_x + r.x, l->origin_y + r.y, r.width, r.height};
    return err_none;
}
