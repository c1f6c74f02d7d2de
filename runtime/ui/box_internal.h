// The host's record of a user-interface box, shared by the files of the
// area (box part, text field, view, rendering, saved state).
//
// A box's part lives in two places: its rectangles and font in the reserved
// bytes of its box_header (the box attributes read and write them there, as
// every attribute is stored in its object), and everything else in a
// BoxState that jbox_new makes and b_host points to. jbox_free releases the
// BoxState and everything it holds; so does the host after the class's
// destructor when the plug-in never called jbox_free.
#pragma once

#include "internal.h"

#include <string>
#include <vector>

namespace quarn::ui {

// Where the host keeps the box attributes inside box_header.
constexpr size_t box_patching_rect_offset = 32;      // rect
constexpr size_t box_presentation_rect_offset = 64;  // rect
constexpr size_t box_fontname_offset = 104;          // symbol *
constexpr size_t box_fontsize_offset = 112;          // double
constexpr size_t box_fontface_offset = 120;          // int32_t: bit 1 bold, bit 2 italic
static_assert(box_patching_rect_offset >= offsetof(box_header, b_reserved1) &&
                  box_presentation_rect_offset + sizeof(rect) <= offsetof(box_header, b_user),
              "the rectangles lie in b_reserved1");
static_assert(box_fontname_offset >= offsetof(box_header, b_reserved2) &&
                  box_fontface_offset + sizeof(int32_t) <= sizeof(box_header),
              "the font lies in b_reserved2");

// The host's defaults for a box whose class and saved state say nothing.
constexpr const char *default_font_family = "DejaVu Sans";
constexpr double default_font_size = 12; // DejaVu Sans: "M" measures 13.97 px high, so lines are 20 high
constexpr rect default_box_rect{0, 0, 100, 20};

struct BoxState {
    box_header *box = nullptr;
    uint32_t handle = 0;
    void *field = nullptr;          // its text field, or null when the class has none
    void *redraw = nullptr;         // queue element of the next paint
    bool drag_delta = false;        // drags are reported as movements
    bool sizing = false;            // an "oksize" is under way
    bool painting = false;          // a "paint" is under way: it satisfies a redraw asked meanwhile
    bool caption_shown = false;
    point last_mouse{0, 0};         // the last down or drag, for movements
};

// The state of a live box whose box part is set up, else null.
BoxState *box_state(void *x);

rect box_rect(const box_header *b, symbol *which);
void set_box_rect_field(box_header *b, symbol *which, const rect &r);
symbol *box_fontname(const box_header *b);
double box_fontsize(const box_header *b);
int32_t box_fontface(const box_header *b);
// A new font of the box's font; the caller releases it with jfont_destroy.
jfont *box_font_new(const box_header *b);

// The "default" (else "defaultname") value of a class attribute; empty when
// it has none. Throws std::bad_alloc.
std::vector<atom> attribute_default(void *attribute);

// Sends a message the host sends boxes (bound private or not) with its
// arguments in their real types; *bound says whether the box has it.
intptr_t send_to_box(void *x, symbol *message, const std::vector<ArgValue> &args, bool *bound = nullptr);

// ---- The view (view.cpp) ----------------------------------------------------

// The script's patcher view, made on first use.
void *script_view();
// During a paint: the context of the paint under way (made by render.cpp).
struct PaintScope {
    explicit PaintScope(jgraphics *g);
    ~PaintScope();
    PaintScope(const PaintScope &) = delete;
    PaintScope &operator=(const PaintScope &) = delete;

private:
    jgraphics *previous_;
};
// The box whose event the host is delivering (named in menu lines).
struct EventScope {
    explicit EventScope(void *box);
    ~EventScope();
    EventScope(const EventScope &) = delete;
    EventScope &operator=(const EventScope &) = delete;

private:
    void *previous_;
};
// Everything the view holds of a box that goes: its edit (not committed),
// the focus, its open caption. Nothing is sent to the box.
void view_forget_box(void *x);
// True while the box's text field is being edited.
bool view_is_editing(void *x);

// ---- The text field (textfield.cpp) -----------------------------------------

void *textfield_new(box_header *box);
const std::string *textfield_text(void *field);
void textfield_replace_text(void *field, const std::string &text);
bool textfield_editonclick(void *field);
bool textfield_editable(void *field);
bool textfield_wants(void *field, int32_t keycode); // return and tab reach "keyfilter"
bool textfield_autoscroll(void *field);
rect textfield_text_rect(void *field, const rect &box);

// ---- What the text field shows (field_view.cpp) ------------------------------

// A box's field text laid out as the host shows it now: whole, cut with
// "…" (at rest), or scrolled to its end (while edited with autoscroll on).
// Nothing when the box has no field or an empty text.
class FieldView {
public:
    explicit FieldView(void *box);
    ~FieldView();
    FieldView(const FieldView &) = delete;
    FieldView &operator=(const FieldView &) = delete;

    // Draws it into the box's context g (origin at the box's top-left).
    void draw(jgraphics *g) const;
    // True when what shows differs from the field's text; shows() then
    // gives the characters drawn whole, "…" included.
    bool differs() const { return differs_; }
    const std::string &shows() const { return shows_; }

private:
    void set(const char *text, double scroll, int32_t flags);
    bool cut_fits(const std::string &text, size_t k);
    // While edited: the part of the valid text laid out (all of it, or a
    // piece at its start or end that places the characters in view as the
    // whole line does); the layout then holds what it last tried.
    std::string edited_piece(const std::string &text, bool autoscroll);
    // True when a character of the layout (the first, *past) ends right of
    // the rectangle and enough of the text follows it to settle its place.
    bool overflows(size_t *past);
    // The character of the layout whose left edge lies leftmost at or right
    // of needed (from the rectangle's left edge), which scroll_ is set to
    // (needed itself when none does).
    size_t first_in_view(double needed);
    double width_of_ellipsis();
    void lay_out_at_rest(const std::string &text);
    void lay_out_edited(const std::string &text, bool autoscroll);

    jfont *font_ = nullptr;
    jtextlayout *layout_ = nullptr; // as drawn
    rect where_{0, 0, 0, 0};        // the field's rectangle in the box
    double scroll_ = 0;             // the text starts this far left of where_
    jrgba colour_{0, 0, 0, 1};
    bool differs_ = false;
    std::string shows_;
};

// ---- Drawing the box (render.cpp) -------------------------------------------

// The queued paint of a box (jbox_redraw sets it).
void *redraw_element_new(box_header *box);

// ---- Colours (colour.cpp) ---------------------------------------------------

// The host's colour of that name; false for a name it has none of.
bool host_colour(symbol *name, jrgba *colour);
// The host colour that attribute of class c follows by default
// (class_parameter_register_default_color); false when it follows none.
bool class_default_colour(ClassInfo *c, symbol *attribute, jrgba *colour);

// ---- Colour picker (colour_picker.cpp) --------------------------------------

// Closes the picker when a proxy owned by x has it open; no callback.
void picker_forget_owner(void *x);

} // namespace quarn::ui
