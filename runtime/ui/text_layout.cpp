// Text layouts on pango: one line of text in a rectangle, placed by the
// justification bits, never wrapped or ellipsized. With the measuring flag
// only the whole characters that fit the rectangle's width are placed (and
// drawn), counted from the first: in a left-to-right text those the whole
// line places within the width, in a text that runs right to left anywhere
// the longest start whose own layout fits. With the clipping flag drawing
// stays inside the rectangle. Tabs are placed by the host (tab_stops.cpp).
//
// The characters' boxes are pango's own answer for each character
// (pango_layout_index_to_pos), found for all of them in one pass over the
// layout's runs: asked one index at a time, pango walks the text from its
// start for every character, which makes a whole text cost the square of
// its length. They are worked out only when someone needs them: the
// measuring flag (to know what fits), or a plug-in asking for characters.
//
// A layout set costs one pango layout of its whole text, and none when it
// is set again with the same text and font (another rectangle,
// justification or flags only place it anew). The characters that fit, when
// fewer, get a layout of their own on first need: to be drawn, or to be
// placed by their size (any justification but left and top); in a text
// that runs right to left, the search lays the starts it tries out at once.
#include "graphics_internal.h"
#include "ui_internal.h"

#include <hb-ot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace quarn::ui {
namespace {

using LayoutIterOwner = std::unique_ptr<PangoLayoutIter, Releaser<PangoLayoutIter, pango_layout_iter_free>>;

// pango computes positions in int and lets a sum past its range wrap (a
// line of some hundred thousand characters does): these do the same, so
// that the answers stay pango's whatever the length.
int32_t wrapped(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// pango's answer for one character, asked on its own (linear in the index):
// for what the one pass does not place.
PangoRectangle position_of_index(PangoLayout *layout, uint32_t byte) {
    PangoRectangle pos;
    pango_layout_index_to_pos(layout, static_cast<int>(byte), &pos);
    return pos;
}

// The layout's line when it has one only, as new_text_layout makes them;
// null otherwise.
const PangoLayoutLine *one_line(PangoLayout *layout) {
    return pango_layout_get_line_count(layout) == 1 ? pango_layout_get_line_readonly(layout, 0) : nullptr;
}

// One cluster of a run (characters shaped together), as
// pango_glyph_string_index_to_x_full sees it for an index inside it.
struct Cluster {
    int32_t start_x = 0;      // the x of the cluster's logical start, from the run's left edge
    int32_t end_x = 0;        // the x of the next cluster's start (the run's logical end for the last)
    int32_t first_glyph = 0;  // its glyphs, lowest and highest index
    int32_t last_glyph = 0;
    int32_t cursor_chars = 0; // its characters that are cursor positions
};

// The x of each character's leading and trailing edge along one run, as
// pango_glyph_string_index_to_x_full gives them one index at a time: from
// the cluster's two ends, shared out between its cursor positions, or from
// the font's ligature carets inside a ligature.
class RunPositions {
public:
    // The characters first .. first + count - 1 are the run's; attrs are the
    // layout's (one per character). False when the run's clusters are not
    // in the order shaping gives (the caller then asks pango itself).
    bool build(const PangoGlyphItem *run, const std::vector<LaidOutChar> &chars, size_t first, size_t count,
               const PangoLogAttr *attrs);
    // x of character k (one of the run's) from the run's left edge.
    int32_t x(size_t k, bool trailing) const;

private:
    bool caret(const Cluster &c, int32_t offset, int32_t *x) const;

    const PangoGlyphItem *run_ = nullptr;
    size_t first_ = 0;
    bool rtl_ = false;
    std::vector<Cluster> clusters_;
    std::vector<int32_t> cluster_of_;     // per character of the run
    std::vector<int32_t> cursors_before_; // cursor positions before it in its cluster
};

bool RunPositions::build(const PangoGlyphItem *run, const std::vector<LaidOutChar> &chars, size_t first, size_t count,
                         const PangoLogAttr *attrs) {
    run_ = run;
    first_ = first;
    rtl_ = run->item->analysis.level % 2;
    const PangoGlyphString *glyphs = run->glyphs;
    const int32_t n = glyphs->num_glyphs;
    if (n == 0)
        return true; // every x is 0
    const int32_t length = run->item->length;
    // Clusters in logical order: glyph 0 first left to right, the last
    // glyph first right to left. Their starts rise from 0 and stay inside
    // the run; pango's search relies on that too.
    int64_t width = 0;
    if (rtl_)
        for (int32_t i = 0; i < n; ++i)
            width += glyphs->glyphs[i].geometry.width;
    int32_t previous = -1;
    std::vector<int32_t> starts;
    for (int32_t step = 0; step < n; ++step) {
        const int32_t i = rtl_ ? n - 1 - step : step;
        const int32_t start = glyphs->log_clusters[i];
        if (start != previous) {
            if (start < previous || start >= length || (previous < 0 && start != 0))
                return false;
            Cluster c;
            c.start_x = wrapped(width);
            c.first_glyph = c.last_glyph = i;
            clusters_.push_back(c);
            starts.push_back(start);
            previous = start;
        }
        Cluster &c = clusters_.back();
        c.first_glyph = std::min(c.first_glyph, i);
        c.last_glyph = std::max(c.last_glyph, i);
        width += rtl_ ? -int64_t{glyphs->glyphs[i].geometry.width} : glyphs->glyphs[i].geometry.width;
    }
    for (size_t c = 0; c + 1 < clusters_.size(); ++c)
        clusters_[c].end_x = clusters_[c + 1].start_x;
    clusters_.back().end_x = rtl_ ? 0 : wrapped(width);

    // Each character into its cluster; a cluster that starts inside a
    // character is not what shaping makes.
    cluster_of_.resize(count);
    cursors_before_.resize(count);
    size_t c = 0;
    const uint32_t offset = static_cast<uint32_t>(run->item->offset);
    for (size_t k = 0; k < count; ++k) {
        const int64_t byte = int64_t{chars[first + k].byte} - offset;
        for (; c + 1 < starts.size() && starts[c + 1] <= byte; ++c)
            if (starts[c + 1] != byte)
                return false;
        cluster_of_[k] = static_cast<int32_t>(c);
        cursors_before_[k] = clusters_[c].cursor_chars;
        if (attrs[first + k].is_cursor_position)
            ++clusters_[c].cursor_chars;
    }
    return c + 1 == starts.size();
}

int32_t RunPositions::x(size_t k, bool trailing) const {
    if (clusters_.empty())
        return 0;
    const Cluster &c = clusters_[static_cast<size_t>(cluster_of_[k - first_])];
    const int32_t chars = c.cursor_chars;
    int32_t offset = cursors_before_[k - first_];
    if (trailing)
        offset = std::min(offset + 1, chars);
    if (chars == 0)
        return c.start_x;
    int32_t at_caret;
    if (offset > 0 && offset < chars && caret(c, offset, &at_caret))
        return at_caret;
    return wrapped(int64_t{chars - offset} * c.start_x + int64_t{offset} * c.end_x) / chars;
}

// A ligature caret inside the cluster's one spacing glyph, from the font.
bool RunPositions::caret(const Cluster &c, int32_t offset, int32_t *x) const {
    PangoFont *font = run_->item->analysis.font;
    if (!font)
        return false;
    hb_font_t *hb = pango_font_get_hb_font(font);
    const PangoGlyphString *glyphs = run_->glyphs;
    int32_t glyph = c.first_glyph;
    if (c.first_glyph != c.last_glyph) {
        hb_face_t *face = hb_font_get_face(hb);
        glyph = -1;
        for (int32_t i = c.first_glyph; i <= c.last_glyph; ++i) {
            if (hb_ot_layout_get_glyph_class(face, glyphs->glyphs[i].glyph) == HB_OT_LAYOUT_GLYPH_CLASS_MARK)
                continue;
            if (glyph != -1)
                return false; // more than one spacing glyph
            glyph = i;
        }
        if (glyph == -1)
            return false;
    }
    hb_position_t position = 0;
    unsigned int wanted = 1;
    unsigned int carets = hb_ot_layout_get_ligature_carets(hb, rtl_ ? HB_DIRECTION_RTL : HB_DIRECTION_LTR,
                                                           glyphs->glyphs[glyph].glyph,
                                                           static_cast<unsigned int>(offset - 1), &wanted, &position);
    if (wanted == 0 || carets == 0)
        return false;
    *x = wrapped(int64_t{rtl_ ? c.end_x : c.start_x} + position + glyphs->glyphs[glyph].geometry.x_offset);
    return true;
}

// The tops and heights of the characters first .. end - 1 of a run that
// holds tabs, whose boxes so far have the run's extents (run_rect, from the
// layout's top-left corner). pango makes each tab an item of its own, so a
// tab and each stretch between tabs has the height of its own glyphs, not of
// the run the host's placeholders share (set_layout_text).
void tab_stretch_heights(const PangoGlyphItem *run, const PangoRectangle &run_rect, std::vector<LaidOutChar> &chars,
                         size_t first, size_t end) {
    PangoGlyphString *glyphs = run->glyphs;
    PangoFont *font = run->item->analysis.font;
    const int32_t n = glyphs->num_glyphs;
    PangoRectangle whole;
    pango_glyph_string_extents(glyphs, font, nullptr, &whole);
    const int64_t baseline = int64_t{run_rect.y} - whole.y;
    const bool rtl = run->item->analysis.level % 2;
    const uint32_t offset = static_cast<uint32_t>(run->item->offset);
    size_t k = first; // the first character of the stretch
    int32_t step = 0; // glyphs in logical order
    while (k < end) {
        const bool tab = chars[k].code == '\t';
        size_t stop = k + 1; // the stretch's end: after the tab, or before the next tab
        if (!tab)
            while (stop < end && chars[stop].code != '\t')
                ++stop;
        const uint32_t end_byte = stop < chars.size() ? chars[stop].byte : UINT32_MAX;
        const int32_t from = step;
        while (step < n && offset + static_cast<uint32_t>(glyphs->log_clusters[rtl ? n - 1 - step : step]) < end_byte)
            ++step;
        if (step > from) {
            PangoRectangle logical;
            pango_glyph_string_extents_range(glyphs, rtl ? n - step : from, rtl ? n - from : step, font, nullptr,
                                             &logical);
            for (size_t c = k; c < stop; ++c) {
                chars[c].box.y = wrapped(baseline + logical.y);
                chars[c].box.height = logical.height;
            }
        }
        k = stop;
    }
}

// The characters of the text, each with pango's box for its byte index
// (pango units, from the layout's top-left corner). Throws std::bad_alloc.
std::vector<LaidOutChar> characters(PangoLayout *layout, const std::string &text) {
    std::vector<LaidOutChar> out;
    for (const char *p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        LaidOutChar c;
        c.byte = static_cast<uint32_t>(p - text.c_str());
        c.code = static_cast<int32_t>(g_utf8_get_char(p));
        out.push_back(c);
    }
    const size_t n = out.size();
    std::vector<bool> placed(n, false);
    int attr_count = 0;
    const PangoLogAttr *attrs = pango_layout_get_log_attrs_readonly(layout, &attr_count);
    const PangoLayoutLine *line = one_line(layout);
    // The pass covers a layout of one line holding the whole text, as
    // new_text_layout makes them; pango answers for anything else.
    if (n && attrs && static_cast<size_t>(attr_count) == n + 1 && line && line->start_index == 0 &&
        static_cast<size_t>(line->length) == text.size()) {
        // pango takes a character's leading edge at the cursor position at
        // or before it, its trailing edge at the last character before the
        // next cursor position.
        std::vector<uint32_t> lead(n), trail(n);
        for (size_t k = 0; k < n; ++k)
            lead[k] = attrs[k].is_cursor_position || k == 0 ? static_cast<uint32_t>(k) : lead[k - 1];
        for (size_t k = n; k-- > 0;)
            trail[k] = k + 1 < n && !attrs[k + 1].is_cursor_position ? trail[k + 1] : static_cast<uint32_t>(k);

        LayoutIterOwner iter(pango_layout_get_iter(layout));
        PangoRectangle line_rect;
        pango_layout_iter_get_line_extents(iter.get(), nullptr, &line_rect);
        int64_t left = 0; // of the run, from the line's start: the widths of the runs before it
        for (bool more = true; more; more = pango_layout_iter_next_run(iter.get())) {
            const PangoGlyphItem *run = pango_layout_iter_get_run_readonly(iter.get());
            if (!run)
                break;
            PangoRectangle run_rect;
            pango_layout_iter_get_run_extents(iter.get(), nullptr, &run_rect);
            const uint32_t offset = static_cast<uint32_t>(run->item->offset);
            const size_t first = static_cast<size_t>(
                std::lower_bound(out.begin(), out.end(), offset,
                                 [](const LaidOutChar &c, uint32_t byte) { return c.byte < byte; }) -
                out.begin());
            const size_t count = static_cast<size_t>(std::max(run->item->num_chars, 0));
            const size_t end = first + count;
            RunPositions positions;
            if (first < n && out[first].byte == offset && end <= n &&
                (end == n ? text.size() : out[end].byte) == offset + static_cast<uint32_t>(run->item->length) &&
                positions.build(run, out, first, count, attrs)) {
                bool tabs = false;
                for (size_t k = first; k < end; ++k) {
                    tabs = tabs || out[k].code == '\t';
                    if (lead[k] < first || trail[k] >= end)
                        continue; // an edge in another run: pango answers
                    int32_t x = wrapped(int64_t{line_rect.x} + wrapped(left + positions.x(lead[k], false)));
                    int32_t right = wrapped(int64_t{line_rect.x} + wrapped(left + positions.x(trail[k], true)));
                    out[k].box = PangoRectangle{x, run_rect.y, wrapped(int64_t{right} - x), run_rect.height};
                    placed[k] = true;
                }
                if (tabs)
                    tab_stretch_heights(run, run_rect, out, first, end);
            }
            left = wrapped(left + pango_glyph_string_get_width(run->glyphs));
        }
    }
    for (size_t k = 0; k < n; ++k)
        if (!placed[k])
            out[k].box = position_of_index(layout, out[k].byte);
    return out;
}

// A character's box in pixels, from the text's top-left corner.
rect char_rect(const LaidOutChar &c) {
    double x = static_cast<double>(c.box.x) / PANGO_SCALE, w = static_cast<double>(c.box.width) / PANGO_SCALE;
    if (w < 0) { // a right-to-left character: its box starts at its end
        x += w;
        w = -w;
    }
    return rect{x, static_cast<double>(c.box.y) / PANGO_SCALE, w, static_cast<double>(c.box.height) / PANGO_SCALE};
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

// The boxes of every character of l's text in its whole layout, worked out
// on first demand. False (no boxes) when memory ran out.
bool know_boxes(jtextlayout *l) {
    if (!l->boxes_known) {
        l->boxes_known = true;
        if (!guarded(false, [&] {
                l->boxes = characters(l->whole.get(), l->text);
                return true;
            }))
            l->boxes.clear();
    }
    return l->boxes.size() == l->length;
}

// True when some of the layout's text runs right to left.
bool has_right_to_left_run(PangoLayout *layout) {
    const PangoLayoutLine *line = one_line(layout);
    if (!line)
        return true; // not one line: no order of boxes to rely on either
    for (const GSList *r = line->runs; r; r = r->next)
        if (static_cast<const PangoGlyphItem *>(r->data)->item->analysis.level % 2)
            return true;
    return false;
}

// The right end of a layout's line, in pixels from its left end: the sum
// of its advances (pango's own extents count in int, which a line some
// million pixels long overruns).
double right_end(PangoLayout *layout) {
    int64_t total = 0;
    for (const GSList *l = pango_layout_get_lines_readonly(layout); l; l = l->next)
        for (const GSList *r = static_cast<const PangoLayoutLine *>(l->data)->runs; r; r = r->next) {
            const PangoGlyphString *glyphs = static_cast<const PangoGlyphItem *>(r->data)->glyphs;
            for (int i = 0; i < glyphs->num_glyphs; ++i)
                total += glyphs->glyphs[i].geometry.width;
        }
    return static_cast<double>(total) / PANGO_SCALE;
}

// The bytes of l's first k characters, fewer than all: where character k
// starts (its boxes are known when k > 0).
size_t start_bytes(const jtextlayout *l, size_t k) { return k == 0 ? 0 : l->boxes[k].byte; }

// The layout of l's first k characters alone, when it fits the width (then
// kept as l's cut); false when it does not. Throws std::bad_alloc.
bool start_fits(jtextlayout *l, size_t k) {
    PangoLayoutOwner start = new_text_layout(l->font.get(), l->text.substr(0, start_bytes(l, k)));
    if (!start || !(right_end(start.get()) <= l->box.width))
        return false;
    l->cut = std::move(start);
    return true;
}

// How many characters from the first fit the width in a text that runs
// right to left somewhere: the longest start of the text whose own layout
// fits. Its characters do not lie in their order along the whole text's
// line (the first of a right-to-left text lies at its right end), so their
// places there say nothing of what fits; the start is laid out alone, as it
// is drawn. The whole text's boxes tell where to look: a start is about as
// wide as the widths of its clusters, and shaping it alone changes only
// what lies next to its end, by less than an em; the longest start within
// that estimate is tried first, then each shorter one, and past a few
// failures the rest is halved. Throws std::bad_alloc.
size_t longest_fitting_start(jtextlayout *l) {
    const double width = l->box.width;
    if (right_end(l->whole.get()) <= width)
        return l->length;
    int attr_count = 0;
    const PangoLogAttr *attrs = pango_layout_get_log_attrs_readonly(l->whole.get(), &attr_count);
    if (!know_boxes(l) || !attrs || static_cast<size_t>(attr_count) != l->length + 1)
        return 0;
    const double em = static_cast<double>(pango_font_description_get_size(l->font.get())) / PANGO_SCALE;
    double estimate = 0; // of the first k characters: each cluster's width once
    size_t k = 0;
    for (; k < l->length; ++k) {
        if (attrs[k].is_cursor_position)
            estimate += char_rect(l->boxes[k]).width;
        if (!(estimate <= width + em))
            break;
    }
    // The whole text does not fit. The cut kept is the last start that
    // fitted: the longest.
    return longest_fitting(std::min(k, l->length - 1), [&](size_t n) { return start_fits(l, n); });
}

// Lays l's text out, or keeps the layout it has when l was last set with
// the same text and font (only the rectangle, justification or flags
// differ), and finds the characters placed: all of them, or with the
// measuring flag the first that fit the width: in a text that runs left to
// right throughout, those whose right edges lie within the width where the
// whole text's line places them; in any other, the longest start whose own
// layout fits (and which is then laid out already). The characters' layout
// alone, when fewer, and their origin wait for first need: a caller that
// only counts them, or asks for their boxes from the top-left corner, never
// pays for a second layout of a left-to-right text. Throws std::bad_alloc.
void place(jtextlayout *l, const PangoFontDescription *font, std::string &&text) {
    if (!l->whole || text != l->text || !pango_font_description_equal(font, l->font.get())) {
        l->whole.reset();
        l->boxes.clear();
        l->boxes_known = false;
        l->text = std::move(text);
        l->font.reset(pango_font_description_copy(font));
        l->length = static_cast<size_t>(g_utf8_strlen(l->text.data(), static_cast<gssize>(l->text.size())));
        l->whole = new_text_layout(l->font.get(), l->text);
        if (!l->whole)
            return;
        l->right_to_left = has_right_to_left_run(l->whole.get());
    }
    l->count = l->length;
    if (!(l->flags & jtextlayout_flag_measure))
        return;
    if (l->right_to_left)
        l->count = longest_fitting_start(l);
    else if (l->boxes_known || !all_fit(l->whole.get(), l->box.width))
        l->count = know_boxes(l) ? fitting(l->boxes, l->box.width) : 0;
}

// The layout of the characters placed. Null when memory ran out.
PangoLayout *placed_layout(jtextlayout *l) {
    if (l->count == l->length)
        return l->whole.get();
    if (!l->cut) {
        if (!guarded(false, [&] {
                l->cut = new_text_layout(l->font.get(), l->text.substr(0, start_bytes(l, l->count)));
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
    if (l->count == l->length || !l->right_to_left)
        return know_boxes(l) ? &l->boxes : nullptr;
    if (!l->cut_boxes_known) {
        l->cut_boxes_known = true;
        PangoLayout *cut = placed_layout(l);
        if (!cut || !guarded(false, [&] {
                l->cut_boxes = characters(cut, l->text.substr(0, start_bytes(l, l->count)));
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

bool cluster_boundary(jtextlayout *l, size_t k) {
    if (!l || !l->whole || k > l->length)
        return false;
    int attr_count = 0;
    const PangoLogAttr *attrs = pango_layout_get_log_attrs_readonly(l->whole.get(), &attr_count);
    return k == 0 || k == l->length || (attrs && k < static_cast<size_t>(attr_count) && attrs[k].is_cursor_position);
}

double whole_width(jtextlayout *l) { return l && l->whole ? right_end(l->whole.get()) : 0; }

double end_caret(jtextlayout *l) {
    if (!l || !l->whole)
        return 0;
    PangoRectangle strong;
    pango_layout_get_cursor_pos(l->whole.get(), static_cast<int>(l->text.size()), &strong, nullptr);
    return static_cast<double>(strong.x) / PANGO_SCALE;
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
                l->whole.reset();
            }
            return true;
        })) { // out of memory: nothing placed
        l->whole.reset();
        l->font.reset();
    }
    if (!l->whole) {
        l->boxes.clear();
        l->boxes_known = true;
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
