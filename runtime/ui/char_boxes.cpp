// The box of every character of a one-line layout, in one pass over its
// runs: each box is the one pango gives for the character's byte index
// (pango_layout_index_to_pos), which pango itself finds by walking the text
// from its start, so that asking it once per character costs the square of
// the text's length.
//
// pango places a character from its cluster: its leading edge at the
// cursor position at or before it, its trailing edge at the last character
// before the next cursor position, each measured along the run that holds
// the character. Inside the run that is the run's clusters, worked out here
// (RunPositions). An edge that lies in another run (a mark of another
// script than its base letter, shaped in a run of its own) is measured by
// pango's own routine for that run and index, which depends on nothing
// else: the few such indices of a run are measured once each.
#include "graphics_internal.h"

#include <hb-ot.h>

#include <algorithm>

namespace quarn::ui {
namespace {

// pango computes positions in int and lets a sum past its range wrap (a
// line of some hundred thousand characters does): these do the same, so
// that the answers stay pango's whatever the length.
int32_t wrapped(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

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

// The x of an edge that lies outside the run holding its character, from
// the run's left edge: pango's own routine on that run with that index
// (before the run or past its end), as pango_layout_index_to_pos asks it.
// Its answer depends on the run and the index alone, and the characters
// of a run whose edges lie outside share one or two indices: each is
// measured once.
class OutsideEdges {
public:
    OutsideEdges(PangoLayout *layout, const PangoLogAttr *attrs) : text_(pango_layout_get_text(layout)), attrs_(attrs) {}
    // The run that holds the characters asked for next, and the index of
    // its first character.
    void start_run(const PangoGlyphItem *run, size_t first_char) {
        run_ = run;
        first_char_ = first_char;
        known_.clear();
    }
    int32_t x(uint32_t byte, bool trailing) {
        for (const Known &k : known_)
            if (k.byte == byte && k.trailing == trailing)
                return k.x;
        int x = 0;
        PangoItem *item = run_->item;
        pango_glyph_string_index_to_x_full(run_->glyphs, const_cast<char *>(text_) + item->offset, item->length,
                                           &item->analysis, const_cast<PangoLogAttr *>(attrs_) + first_char_,
                                           static_cast<int>(byte) - item->offset, trailing, &x);
        if (known_.size() < 4)
            known_.push_back(Known{byte, trailing, x});
        return x;
    }

private:
    struct Known {
        uint32_t byte;
        bool trailing;
        int32_t x;
    };
    const char *text_;
    const PangoLogAttr *attrs_;
    const PangoGlyphItem *run_ = nullptr;
    size_t first_char_ = 0;
    std::vector<Known> known_;
};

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

} // namespace

const PangoLayoutLine *one_line(PangoLayout *layout) {
    return pango_layout_get_line_count(layout) == 1 ? pango_layout_get_line_readonly(layout, 0) : nullptr;
}

std::vector<LaidOutChar> character_boxes(PangoLayout *layout, const std::string &text) {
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

        OutsideEdges outside(layout, attrs);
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
            if (first >= n || out[first].byte != offset || end > n ||
                (end == n ? text.size() : out[end].byte) != offset + static_cast<uint32_t>(run->item->length)) {
                left = wrapped(left + pango_glyph_string_get_width(run->glyphs));
                continue; // not a run of whole characters: pango answers for them
            }
            RunPositions positions;
            const bool in_order = positions.build(run, out, first, count, attrs);
            outside.start_run(run, first);
            bool tabs = false;
            std::vector<size_t> measured_outside; // characters an edge of which lies in another run
            for (size_t k = first; k < end; ++k) {
                tabs = tabs || out[k].code == '\t';
                const bool lead_inside = in_order && lead[k] >= first;
                const bool trail_inside = in_order && trail[k] < end;
                const int32_t lead_x = lead_inside ? positions.x(lead[k], false)
                                                   : outside.x(out[lead[k]].byte, false);
                const int32_t trail_x = trail_inside ? positions.x(trail[k], true)
                                                     : outside.x(out[trail[k]].byte, true);
                const int32_t x = wrapped(int64_t{line_rect.x} + wrapped(left + lead_x));
                const int32_t right = wrapped(int64_t{line_rect.x} + wrapped(left + trail_x));
                out[k].box = PangoRectangle{x, run_rect.y, wrapped(int64_t{right} - x), run_rect.height};
                placed[k] = true;
                if (!lead_inside || !trail_inside)
                    measured_outside.push_back(k);
            }
            // Tab stretches have heights of their own, as pango gives them
            // for the characters it places inside the run.
            if (tabs && in_order) {
                tab_stretch_heights(run, run_rect, out, first, end);
                for (size_t k : measured_outside) {
                    out[k].box.y = run_rect.y;
                    out[k].box.height = run_rect.height;
                }
            }
            left = wrapped(left + pango_glyph_string_get_width(run->glyphs));
        }
    }
    for (size_t k = 0; k < n; ++k)
        if (!placed[k])
            pango_layout_index_to_pos(layout, static_cast<int>(out[k].byte), &out[k].box);
    return out;
}

rect char_rect(const LaidOutChar &c) {
    double x = static_cast<double>(c.box.x) / PANGO_SCALE, w = static_cast<double>(c.box.width) / PANGO_SCALE;
    if (w < 0) { // a right-to-left character: its box starts at its end
        x += w;
        w = -w;
    }
    return rect{x, static_cast<double>(c.box.y) / PANGO_SCALE, w, static_cast<double>(c.box.height) / PANGO_SCALE};
}

} // namespace quarn::ui
