// The user-interface area's C++ view for quarn and the tests: the script's
// patcher view and what happens in it (mouse, focus, keys, menus, the colour
// picker), what a box shows (its text field, its draw parameters, its paint
// as an image or as a list of drawing calls) and its saved state. Nothing
// here is seen by plug-ins. Every call is [ui].
#pragma once

#include "internal.h"

#include <functional>
#include <string>
#include <vector>

namespace quarn::ui {

// ---- Transcript lines -------------------------------------------------------

// The shortest text that reads back as the same number (106, 4.5, 0.1,
// -14, 1e+20); negative zero is written 0.
std::string number_text(double value);
std::string number_text(float value);

// "TEXT" with its double quotes and backslashes escaped.
std::string quoted_text(const std::string &text);

// How the transcript names a box ("k1"): quarn names boxes by their script
// IDs; without a namer, or for a box it does not know, the class name.
void set_box_namer(std::function<std::string(void *box)> namer);
std::string box_name(void *box);
// Prints "NAME: TEXT" for the box.
void box_line(void *box, const std::string &text);

// The code points of a UTF-8 text; false when it is no UTF-8.
bool code_points(const std::string &text, std::vector<int32_t> *codes);

// ---- Boxes ------------------------------------------------------------------

// True for a live box of a user-interface class whose box part is set up
// (jbox_new was called and jbox_free not yet).
bool is_ui_box(void *x);

// ---- Events in the script's view --------------------------------------------

enum class Mouse { Down, Drag, Up, Move, Double, Leave };

// One mouse event at p (box coordinates). Down first ends another box's
// edit (committed), sends "mousedown", then starts an edit of the box's
// text field when the field is editable on click and p lies inside its
// margins. Drag sends "mousedrag" with p, or "mousedragdelta" with the
// movement since the last down or drag when the box asked for movements.
// Leave sends "mouseleave" at the last position.
void mouse(void *box, Mouse kind, point p, int32_t modifiers);
// Gives the keyboard focus to box ("focuslost" to the box that had it, then
// "focusgained"), or to none when box is null.
void focus(void *box);
// One key (a keycode_* code, or a character's code point as both code and
// character) to box: "keyfilter" while the box is being edited, and the key
// then edits the field's text when let through; "key" otherwise.
void key(void *box, int32_t code, int32_t character);
// The answer of the next popup menu, whatever its entries: an entry's index
// (given as it is, also outside the entries), or a dismissal. A popup with
// nothing queued is dismissed.
void queue_menu_answer(int32_t index);
void queue_menu_dismissal();

// Calls the callback of the box's colour proxy with the colour (null: the
// picker closes). False when the box made no colour proxy.
bool pick(void *box, const jrgba *colour);
// The colour the open picker shows (its own copy); false when none is open.
bool open_picker_colour(jrgba *colour);

// ---- What a box shows -------------------------------------------------------

struct TextFieldView {
    std::string text;
    double left = 0, top = 0, right = 0, bottom = 0;
    bool editable = false;
    jrgba colour{0, 0, 0, 1};
    // What the host draws of the text, when that differs from it: its start
    // and "…" when it does not fit, or the characters in view while an edit
    // scrolls it (see docs/user-interface.md).
    bool differs = false;
    std::string shows;
};
// False when the box has no text field.
bool text_field_view(void *box, TextFieldView *view);
// What the box writes into the draw parameters the host presets.
box_drawparams draw_parameters(void *box);
// Renders the box as the host shows it into an image of its size that
// nobody sees (what a queued redraw does). False when it went meanwhile.
bool paint_offscreen(void *box);
// Renders the box as the host shows it into a PNG of its size times scale;
// false with a diagnostic when it cannot.
bool paint_png(void *box, const std::string &path, double scale, std::string *error);
// Sends the box one "paint" into a recording context, printing each drawing
// call (see docs/user-interface.md).
void trace_paint(void *box);

// ---- Saved state ------------------------------------------------------------

// The box's saved state as one JSON object: "class", then every attribute
// marked "save" and the box attributes, in declaration order.
bool save_state(void *box, std::string *json, std::string *error);
// A new box made from such a text as the host makes one when it opens a
// saved patch; null with the reason when the text is no saved state or the
// class gives no box.
void *restore_state(const std::string &json, std::string *error);

} // namespace quarn::ui
