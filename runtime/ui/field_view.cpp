// What a box's text field shows, and its drawing. The host draws the field's
// text on one line in the box font, inside the field's rectangle (the box
// less the field's margins), left aligned and centred vertically, clipped to
// that rectangle, in the field's colour. A text that fits shows whole. One
// that does not:
// - while the field is not being edited, shows its longest start that fits
//   followed by "…" (or "…" alone, as much of it as the rectangle holds),
//   cut between whole clusters, so that it never reads as another text (a
//   cut number as another number);
// - while it is being edited with autoscroll on, moves left by whole
//   characters (to a character's left edge), as far as it takes to bring
//   its end, where typing adds, into view;
// - while it is being edited with autoscroll off, shows from its start.
// pango is given only what can show: the whole text when it fits, starts of
// it to find the cut, and while it is edited the part of it in view (its
// start, or with autoscroll its end), with enough of the text around it to
// place it as the whole line does. A text longer than one layout holds
// (laid_out_limit) shows, while edited, as the part of that length at its
// start or at the end being typed.
#include "box_internal.h"
#include "graphics_internal.h"
#include "ui_internal.h"

#include <algorithm>
#include <new>
#include <vector>

namespace quarn::ui {
namespace {

constexpr char ellipsis[] = "\xe2\x80\xa6";
constexpr int32_t field_justification = jtextlayout_justify_left | jtextlayout_justify_vcentered;
// How far a character may pass the rectangle's edge and still count as in
// view: rounding in the sums that place it, nothing a pixel would show.
constexpr double edge_tolerance = 1e-9;

// How far a start followed by "…" may end past where the whole text's line
// ends its last character plus the width of "…", as a share of that width.
constexpr double cut_slack = 0.25;

bool regional_indicator(gunichar c) { return c >= 0x1f1e6 && c <= 0x1f1ff; }

// Where a piece that ends a valid UTF-8 text and starts at byte `from` may
// start instead (at or before it) so that it is not cut between the two
// halves of a flag: regional indicators pair from the first of a run of
// them, in the cursor positions and in shaping alike.
size_t paired_start(const std::string &text, size_t from) {
    const char *t = text.c_str();
    size_t indicators = 0;
    for (const char *p = t + from; p > t; ++indicators) {
        p = g_utf8_prev_char(p);
        if (!regional_indicator(g_utf8_get_char(p)))
            break;
    }
    return indicators % 2 ? static_cast<size_t>(g_utf8_prev_char(t + from) - t) : from;
}

// Where a piece that ends the text, wanted from byte `from`, starts so that
// it lays its characters out as the whole line does: not inside a flag and,
// when a tab lies in it, right after a tab (a tab goes to a stop counted
// from the line's start) or at the text's start.
size_t end_piece_start(const std::string &text, size_t from) {
    from = paired_start(text, from);
    if (text.find('\t', from) == std::string::npos)
        return from;
    const size_t tab = from == 0 ? std::string::npos : text.rfind('\t', from - 1);
    return tab == std::string::npos ? 0 : tab + 1;
}

// The characters from byte `from` of a valid UTF-8 text.
size_t chars_from(const std::string &text, size_t from) {
    return static_cast<size_t>(g_utf8_strlen(text.c_str() + from, static_cast<gssize>(text.size() - from)));
}

} // namespace

FieldView::FieldView(void *box) {
    BoxState *s = box_state(box);
    const std::string *text = s ? textfield_text(s->field) : nullptr;
    if (!text || text->empty())
        return;
    font_ = box_font_new(s->box);
    layout_ = jtextlayout_create();
    if (!font_ || !layout_)
        return;
    where_ = textfield_text_rect(s->field, box_rect(s->box, common_symbols_gettable()->s_patching_rect));
    textfield_get_textcolor(s->field, &colour_);
    const bool edited = view_is_editing(box), autoscroll = textfield_autoscroll(s->field);
    if (!guarded(false, [&] {
            if (edited)
                lay_out_edited(*text, autoscroll);
            else
                lay_out_at_rest(*text);
            return true;
        })) { // out of memory: as much of the text's start as one layout holds, or nothing
        scroll_ = 0;
        differs_ = false;
        shows_.clear();
        if (!guarded(false, [&] {
                const std::string valid = valid_utf8(text->c_str());
                const size_t length = static_cast<size_t>(g_utf8_strlen(valid.data(), static_cast<gssize>(valid.size())));
                set(first_chars(valid, std::min(length, max_laid_out_chars)).c_str(), 0, jtextlayout_flag_clip);
                return true;
            }))
            set("", 0, jtextlayout_flag_clip);
    }
}

FieldView::~FieldView() {
    jtextlayout_destroy(layout_);
    jfont_destroy(font_);
}

void FieldView::set(const char *text, double scroll, int32_t flags) {
    jtextlayout_set(layout_, text, font_, where_.x - scroll, where_.y, where_.width + scroll, where_.height,
                    field_justification, flags);
}

bool FieldView::cut_fits(const std::string &text, size_t k) {
    std::string cut = first_chars(text, k) + ellipsis;
    // A text that runs right to left has all of its characters placed only
    // when its whole line fits: a cut whose line is too wide is told so
    // without the measuring set's search for its longest start that fits.
    // (In a left-to-right text the measuring set looks at each character's
    // right edge, which in a cluster of several characters may end short of
    // the line's end.) The layout keeps the line for the measuring set.
    set(cut.c_str(), 0, jtextlayout_flag_clip);
    if (layout_->right_to_left && whole_width(layout_) > where_.width)
        return false;
    set(cut.c_str(), 0, jtextlayout_flag_measure | jtextlayout_flag_clip);
    if (static_cast<size_t>(jtextlayout_getnumchars(layout_)) != k + 1)
        return false;
    shows_ = std::move(cut);
    return true;
}

double FieldView::width_of_ellipsis() {
    // Measured once for each font: most fields of a patch share one.
    static FontDescription font;
    static double width = 0;
    const PangoFontDescription *now = font_->description.get();
    if (!font || !pango_font_description_equal(font.get(), now)) {
        jfont_text_measure(font_, ellipsis, &width, nullptr);
        font.reset(pango_font_description_copy(now));
    }
    return width;
}

void FieldView::lay_out_at_rest(const std::string &given) {
    // The whole text first: it fits when its line ends within the width.
    set(given.c_str(), 0, jtextlayout_flag_clip);
    if (!layout_->font)
        throw std::bad_alloc(); // the layout found no memory for the text
    if (whole_fits(layout_, where_.width))
        return;
    differs_ = true;
    const std::string text = layout_->text; // made valid UTF-8
    const size_t length = layout_->length;
    // How many of its characters fit, from those of a start of it that
    // does not fit whole (shaping changes only what lies next to its end):
    // the room holds far fewer characters than a long text has.
    size_t fit = 0;
    for (size_t most = 64;; most *= 4) {
        const bool all = most >= length;
        set(all ? text.c_str() : first_chars(text, most).c_str(), 0,
            jtextlayout_flag_measure | jtextlayout_flag_clip);
        fit = static_cast<size_t>(jtextlayout_getnumchars(layout_));
        if (all || fit + end_effects < most)
            break;
    }
    // The starts that may be cut, between clusters: of the characters that
    // fit at most, since one followed by "…" fits only when it fits alone.
    std::vector<size_t> starts;
    for (size_t k = 1; k <= std::min(fit, length - 1); ++k)
        if (cluster_boundary(layout_, k))
            starts.push_back(k);
    // The longest first. In a left-to-right text the line's boxes tell
    // where to begin: the starts whose last character leaves no room for "…"
    // cannot fit (shaping the start alone changes only the pair across its
    // end, by a fraction of a character).
    size_t fails = starts.size(); // starts from here on do not fit
    if (!layout_->right_to_left) {
        const double ellipsis_width = width_of_ellipsis();
        const double room = where_.x + where_.width - ellipsis_width + cut_slack * ellipsis_width;
        while (fails > 0) {
            rect last;
            if (jtextlayout_getcharbox(layout_, static_cast<int32_t>(starts[fails - 1] - 1), &last) == err_none &&
                last.x + last.width <= room)
                break;
            --fails;
        }
    }
    size_t last_tried = 0;
    const size_t fitted = longest_fitting(fails, [&](size_t n) {
        last_tried = n;
        return cut_fits(text, starts[n - 1]);
    });
    if (fitted > 0) {
        if (last_tried != fitted) // the layout holds a cut that did not fit
            cut_fits(text, starts[fitted - 1]);
        return;
    }
    // "…" alone, as much of it as the rectangle holds.
    shows_ = ellipsis;
    set(ellipsis, 0, jtextlayout_flag_clip);
}

bool FieldView::overflows(size_t *past) {
    const size_t n = static_cast<size_t>(jtextlayout_getnumchars(layout_));
    for (size_t i = 0; i < n; ++i) {
        rect box;
        if (jtextlayout_getcharbox(layout_, static_cast<int32_t>(i), &box) != err_none)
            return false;
        if (box.x + box.width > where_.x + where_.width + edge_tolerance) {
            size_t after = 0;
            for (size_t j = i + 1; j < n && after < end_effects; ++j)
                after += cluster_boundary(layout_, j);
            *past = i;
            return after >= end_effects;
        }
    }
    return false;
}

std::string FieldView::edited_piece(const std::string &text, bool autoscroll) {
    const size_t length = layout_->length;
    if (layout_->right_to_left) {
        // Its characters move along the whole line: the whole text, when
        // one layout may hold it.
        if (length <= max_laid_out_chars)
            return text;
        // The part at the end being typed (a right-to-left paragraph's end
        // lies at its left, where it starts to show).
        if (autoscroll || paragraph_right_to_left(text))
            return text.substr(paired_start(text, bytes_of(text, length - max_laid_out_chars)));
        return first_chars(text, max_laid_out_chars);
    }
    // A text that runs left to right throughout: a piece places the
    // characters it settles where the whole line does. Its start, until a
    // settled character passes the room's right edge.
    size_t chars = 0;
    for (size_t want = first_piece_chars;; want *= 2) {
        chars = std::min({want, length, max_laid_out_chars});
        if (chars == length)
            return text;
        const std::string start = first_chars(text, chars);
        set(start.c_str(), 0, jtextlayout_flag_clip);
        size_t past = 0;
        if (chars == max_laid_out_chars || overflows(&past)) {
            if (!autoscroll)
                return start;
            break;
        }
    }
    // With autoscroll the end comes into view, from the leftmost character
    // that brings it there: the end, until that character is settled. A
    // piece longer than one layout holds is cut to that length (then its
    // tabs may lie elsewhere than in the whole line).
    for (size_t want = first_piece_chars;; want *= 2) {
        const size_t wanted = std::min({want, length, max_laid_out_chars});
        if (wanted == length)
            return text;
        size_t from = end_piece_start(text, bytes_of(text, length - wanted));
        const size_t chars = chars_from(text, from);
        if (chars == length)
            return text;
        const bool cut = chars > max_laid_out_chars;
        if (cut)
            from = paired_start(text, bytes_of(text, length - max_laid_out_chars));
        const std::string end = text.substr(from);
        set(end.c_str(), 0, jtextlayout_flag_clip);
        if (cut || wanted == max_laid_out_chars)
            return end;
        const size_t first = first_in_view(end_caret(layout_) - where_.width);
        size_t before = 0;
        for (size_t j = 1; j <= first && before < end_effects; ++j)
            before += cluster_boundary(layout_, j);
        if (before >= end_effects)
            return end;
    }
}

size_t FieldView::first_in_view(double needed) {
    const int32_t n = jtextlayout_getnumchars(layout_);
    double scroll = -1;
    size_t first = 0;
    for (int32_t i = 0; i < n; ++i) {
        rect box;
        if (jtextlayout_getcharbox(layout_, i, &box) != err_none)
            continue;
        double x = box.x - where_.x;
        if (x >= needed - edge_tolerance && (scroll < 0 || x < scroll)) {
            scroll = x;
            first = static_cast<size_t>(i);
        }
    }
    scroll_ = scroll < 0 ? needed : scroll;
    return first;
}

void FieldView::lay_out_edited(const std::string &given, bool autoscroll) {
    set(given.c_str(), 0, jtextlayout_flag_clip); // what the text is: nothing is laid out yet
    if (!layout_->font)
        throw std::bad_alloc(); // the layout found no memory for the text
    const std::string text = layout_->text;        // made valid UTF-8
    const std::string piece = edited_piece(text, autoscroll);
    scroll_ = 0;
    set(piece.c_str(), 0, jtextlayout_flag_clip);
    const int32_t n = jtextlayout_getnumchars(layout_);
    // The typed end: right of the rectangle only in a left-to-right text.
    const double end = end_caret(layout_);
    if (autoscroll && end > where_.width + edge_tolerance) {
        // The leftmost character's left edge that brings the end into view.
        first_in_view(end - where_.width);
        set(piece.c_str(), scroll_, jtextlayout_flag_clip);
    }
    // The characters in view whole, in their order in the text.
    std::string in_view;
    for (int32_t i = 0; i < n; ++i) {
        rect box;
        if (jtextlayout_getcharbox(layout_, i, &box) == err_none && box.x >= where_.x - edge_tolerance &&
            box.x + box.width <= where_.x + where_.width + edge_tolerance) {
            char bytes[8];
            in_view.append(bytes, static_cast<size_t>(g_unichar_to_utf8(
                                      static_cast<gunichar>(jtextlayout_getchar(layout_, i)), bytes)));
        }
    }
    differs_ = in_view != text;
    if (differs_)
        shows_ = std::move(in_view);
}

void FieldView::draw(jgraphics *g) const {
    if (!layout_ || !font_ || !g)
        return;
    jtextlayout_settextcolor(layout_, &colour_);
    if (!(scroll_ > 0)) { // the layout clips to the rectangle itself
        jtextlayout_draw(layout_, g);
        return;
    }
    // A scrolled text is laid out from left of the rectangle: only what
    // lies inside it shows.
    cairo_t *cr = g->cr.get();
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, where_.x, where_.y, where_.width, where_.height);
    cairo_clip(cr);
    jtextlayout_draw(layout_, g);
    cairo_restore(cr);
}

} // namespace quarn::ui
