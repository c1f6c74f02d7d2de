// The drawing records behind the opaque types of quarn_graphics.h, shared by
// the files that draw (graphics, fonts, text layout, the recording of a
// paint, the rendering of a box). Nothing here is seen by plug-ins.
#pragma once

#include "cairo_owners.h"
#include "internal.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

// An image surface. trace_number is its number in the recorded paint that
// made it (1, 2, ...), 0 for an image made outside a recording.
struct jsurface {
    quarn::ui::CairoSurface surface;
    int32_t trace_number = 0;
};

// A drawing context. A context that belongs to a recorded paint prints each
// call while that recording lasts: trace_id names the recording,
// trace_number is 0 for the paint's own context and N for one made on image
// N during the paint.
struct jgraphics {
    quarn::ui::CairoContext cr;
    uint64_t trace_id = 0;
    int32_t trace_number = 0;
};

// A font: its description and, once the font has measured a text, the
// layout it measures with (kept so that measuring costs no allocation).
struct jfont {
    quarn::ui::FontDescription description;
    quarn::ui::PangoLayoutOwner measure;
};

// One character of a laid-out text: where it starts in the text's bytes,
// its code point, and pango's box for it (pango units, from the text's
// top-left corner; a right-to-left character's width is negative).
struct LaidOutChar {
    uint32_t byte = 0;
    int32_t code = 0;
    PangoRectangle box{0, 0, 0, 0};
};

// A text layout: the text and how jtextlayout_set placed it. The text's
// characters are placed from the first: all of them, or those that fit. The
// placed characters' boxes are those of the whole text's line, except for a
// start of a text that runs right to left somewhere: that start is laid out
// and drawn alone, and its boxes are its own. What pango lays out is a
// piece: a start of the text, alone (text_layout.cpp says which).
struct jtextlayout {
    std::string text;                     // as given (made valid UTF-8)
    quarn::ui::FontDescription font;      // a copy of the font it was set with; null: nothing laid out
    rect box{0, 0, 0, 0};                 // the rectangle given to jtextlayout_set
    int32_t justification = 0;
    int32_t flags = 0;
    jrgba colour{0, 0, 0, 1};
    size_t length = 0;                    // the characters of text
    bool right_to_left = false;           // pango lays some of text out right to left
    size_t limit = 0;                     // the most characters one measured layout holds, once limit_known
    bool limit_known = false;
    quarn::ui::PangoLayoutOwner piece;    // text's first piece_chars characters laid out alone; null until needed
    size_t piece_chars = 0;
    std::vector<LaidOutChar> piece_boxes; // each of them in piece, once piece_boxes_known
    bool piece_boxes_known = false;
    bool measured_known = false;          // measured_count placed in measured_width (measuring flag),
    double measured_width = 0;            // measured with a piece of measured_piece characters
    size_t measured_count = 0;
    size_t measured_piece = 0;
    size_t count = 0;                     // the characters placed
    quarn::ui::PangoLayoutOwner cut;      // those alone, when fewer than all; made on first need
    std::vector<LaidOutChar> cut_boxes;   // each of them in cut, once cut_boxes_known (right_to_left only)
    bool cut_boxes_known = false;
    bool origin_known = false;            // origin_x, origin_y found (on first need)
    double origin_x = 0, origin_y = 0;    // top-left corner of the placed text, layout coordinates
};

namespace quarn::ui {

// ---- Text ------------------------------------------------------------------

// The context every font and layout is made in: one font map with fixed
// font options (no hinting, no rounded metrics), so that a text measures and
// draws the same on every run.
PangoContext *text_context();
// A new one-line layout of text in that font: never wrapped, never
// ellipsized, line breaks shown as characters, tabs to the next stop (every
// eight spaces). Null when out of memory; throws std::bad_alloc.
PangoLayoutOwner new_text_layout(const PangoFontDescription *font, const std::string &text);
// Sets text into such a layout (tab_stops.cpp): a tab is placed as pango
// places it, in time linear in the text's length. Throws std::bad_alloc.
void set_layout_text(PangoLayout *layout, const std::string &text);
// The text as pango accepts it: invalid UTF-8 sequences become U+FFFD.
std::string valid_utf8(const char *text);
// Byte count of the first k characters of a valid UTF-8 text (k at most its
// length), and those characters.
size_t bytes_of(const std::string &text, size_t k);
std::string first_chars(const std::string &text, size_t k);
// The layout's line when it has one only, as new_text_layout makes them;
// null otherwise.
const PangoLayoutLine *one_line(PangoLayout *layout);
// Pieces of a text (starts or ends of it laid out alone): the first one
// tried, in characters, and the cursor positions next to a character that
// settle its place in a piece (shaping changes only what lies next to a
// piece's ends).
constexpr size_t first_piece_chars = 64;
constexpr size_t end_effects = 8;
// True when the text of a layout that was set may be cut after its first k
// characters without splitting a cluster (a character and the marks on it,
// an emoji sequence): at a cursor position, its start or its end.
bool cluster_boundary(jtextlayout *l, size_t k);
// How far the whole text of a layout that was set reaches, in pixels from
// its left end (its line's logical width), whatever the characters placed.
// Lays the whole text out: for texts known to be short.
double whole_width(jtextlayout *l);
// True when the whole text of a layout that was set reaches no further
// than width, found from pieces of it: a text longer than one measured
// layout holds (laid_out_limit) counts as not fitting.
bool whole_fits(jtextlayout *l, double width);
// The most characters of the text of a layout that was set that one
// measured layout holds: all of them, at most max_laid_out_chars, and in a
// text that runs right to left at most max_direction_runs runs of one
// direction. 0 when memory ran out.
size_t laid_out_limit(jtextlayout *l);
constexpr size_t max_laid_out_chars = 4096;
constexpr size_t max_direction_runs = 2048;
// True when pango takes a paragraph of text as running right to left (its
// first strong character does).
bool paragraph_right_to_left(const std::string &text);
// Where a caret after the whole text of a layout that was set lies, in
// pixels from the text's left end: its right end in a left-to-right
// paragraph, its left end in a right-to-left one.
double end_caret(jtextlayout *l);

// The characters of a one-line layout of text, each with pango's box for its
// byte index (pango units, from the layout's top-left corner), found in one
// pass over the layout's runs (char_boxes.cpp). Throws std::bad_alloc.
std::vector<LaidOutChar> character_boxes(PangoLayout *layout, const std::string &text);
// A character's box in pixels, from the text's top-left corner.
rect char_rect(const LaidOutChar &c);

// The largest k in 1 .. most for which fits(k) holds, 0 when none does;
// fits holds for every k below one it holds for. The longest is most often
// the answer or close to it, so the longest few are tried one by one, and
// past them the rest is halved. The last k fits held for is the answer,
// though a k tried after it may have failed: what a caller keeps from a try
// that held is the answer's, what it keeps from the last try may not be.
template <class Fits> size_t longest_fitting(size_t most, Fits fits) {
    constexpr size_t one_by_one = 8;
    size_t k = most;
    for (size_t tried = 0; k > 0 && tried < one_by_one; ++tried, --k)
        if (fits(k))
            return k;
    size_t fitted = 0, failed = k + 1; // the answer lies in fitted .. failed - 1
    while (failed - fitted > 1) {
        const size_t middle = fitted + (failed - fitted) / 2;
        (fits(middle) ? fitted : failed) = middle;
    }
    return fitted;
}

// ---- Recording a paint ------------------------------------------------------

// A recorded paint of box: while it lasts, the contexts that belong to it
// (the one made with its id, and those made on images during it) print
// their calls as lines of the box. One at a time.
class TraceScope {
public:
    explicit TraceScope(void *box);
    ~TraceScope();
    TraceScope(const TraceScope &) = delete;
    TraceScope &operator=(const TraceScope &) = delete;
    uint64_t id() const;
};

// The recording under way (its id, 0 when none), and the numbering of the
// images made during it.
uint64_t active_trace();
int32_t next_trace_image();
// Prints one drawing call of g when g belongs to the recording under way:
// "ID: draw NAME ARG..." ("draw@N" for a context on image N).
void trace_call(const jgraphics *g, const char *name, std::initializer_list<double> args);
void trace_text(const jgraphics *g, const std::string &args);
// True when g's calls are printed: a caller builds a call's text only then.
inline bool traced(const jgraphics *g) { return g && g->trace_id && g->trace_id == active_trace(); }

} // namespace quarn::ui
