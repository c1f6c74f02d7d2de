/* kelvane: the attribute inspector box, and kelvane_item, one entry of its
 * attribute menu. The records and the routines its sources share.
 *
 * Model. A kelvane box inspects one attribute (`attr`) of the objects its
 * outlet is corded to, its targets. The first target is the reference: its
 * attribute decides how the value is shown (the effective display style)
 * and is the value shown. Every value the box receives, or the user edits,
 * is written into the attribute of every target. The box never sends
 * anything out of its outlet.
 *
 * Ownership. The box owns its target list (not the targets: they are other
 * boxes of the patch, and the box is attached to each of them while it is
 * listed), its refresh queue element and its colour-picker proxy; the host
 * owns the box part and the text field. Fonts, text layouts, images, value
 * copies and texts are made and released inside the handler that needs
 * them; of the drawing only the width of "…" in the box font survives a
 * paint (a number, kept with the font it was measured in).
 *
 * Threads. The host calls everything here on its one calling thread, which
 * is also its user-interface thread ([calling thread] and [ui] are one). The
 * text refresh runs later from the host's queue, never inside the handler
 * that asked for it. No locks.
 */
#ifndef KELVANE_H
#define KELVANE_H

#include "quarn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records ------------------------------------------------------------ */

enum {
    kelvane_attrfilter_capacity = 64, /* names the "attrfilter" attribute holds */
    kelvane_label_buffer_size = 512,  /* label and placeholder texts */
    kelvane_number_buffer_size = 256, /* one number's text */
    kelvane_refresh_buffer_size = 512, /* the text field's number text */
    kelvane_gettext_flags = gettext_flags_display /* atom_gettext flags of every value text */
};

/* The width of "…" in a font, and the font (the box font's name, size,
 * slant and weight) it was measured in. */
typedef struct kelvane_ellipsis_measure {
    char measured;   /* 0: nothing measured yet */
    symbol *fontname;
    double fontsize;
    int32_t slant;
    int32_t weight;
    double width;
} kelvane_ellipsis_measure;

/* One kelvane box. Every field that holds an attribute bears its name and
 * has the storage its declaration gives the host, which reads and writes
 * these fields directly. */
typedef struct kelvane_instance {
    box_header box;           /* the host's part; its b_user word holds the instance */
    void *outlet;             /* the one outlet; its cords define the targets */
    symbol *attr;             /* "attr": the inspected attribute; "nothing": none chosen */
    int32_t lock;             /* "lock": nonzero keeps the attribute menu closed */
    void *targets;            /* the targets, in the order their cords were made; never twice */
    char has_attributes;      /* 1: some target listed an attribute at the last collection */
    int32_t orientation;      /* "orientation": 0 label left of the value, else label above it */
    char resize_guard;        /* 1 while the orientation setter resizes the box */
    int32_t align;            /* "align": label text 0 left, 1 centred, 2 right */
    int32_t displaymode;      /* "displaymode": 0 automatic, 1..8 a forced mode */
    int32_t attr_display;     /* "attr_display": the label column shows 0 the name, 1 the label */
    int32_t menu_display;     /* "menu_display": menu entries 0 label, 1 name, 2 both */
    symbol *attrfilter[kelvane_attrfilter_capacity]; /* "attrfilter": names the menu may offer */
    int32_t attrfilter_count; /* names held; at least 1 once set; "none" alone: no filter */
    int32_t element_count;    /* atoms of the inspected value as last found */
    int32_t element_index;    /* the number element edited, dragged or tabbed to; -1 none */
    double text_width;        /* "text_width": label column width of the horizontal layout */
    double saved_text_width;  /* the width a double click on a collapsed column restores */
    double separator_drag;    /* 1.0 when the last mouse press hit the separator */
    char caption_shown;       /* 1 while the caption shows */
    char showcaption;         /* "showcaption": nonzero lets the caption show */
    double drag_step;         /* value change per unit of vertical movement in a number drag */
    int32_t drag_decimals;    /* decimals of the float text; 0: the automatic text */
    int32_t saved_drag_decimals; /* what drag_decimals returns to when the button goes up */
    jrgba bordercolor;        /* "bordercolor": separator, swatch border, hatch */
    jrgba bgcolor;            /* "bgcolor": the face, and the background of number measuring */
    jrgba bgcolor2;           /* "bgcolor2": the label column */
    jrgba arrowcolor;         /* "arrowcolor": the menu arrows */
    jrgba textcolor;          /* "textcolor": label and value texts, checkbox */
    jrgba tricolor;           /* "tricolor": the number triangle */
    jrgba htricolor;          /* "htricolor": the number triangle with the focus */
    double rounded;           /* "rounded": corner radius, 0..20 */
    char has_focus;           /* 1 while the box has the keyboard focus */
    void *color_proxy;        /* the colour-picker proxy; may be NULL */
    void *refresh_qelem;      /* runs kelvane_refresh_text */
    int32_t display_style;    /* effective display style, kelvane_style */
    char picker_open;         /* 1 while a picker opened from this box shows */
    kelvane_ellipsis_measure ellipsis; /* "…" in the box font, for texts cut to fit */
} kelvane_instance;

/* One entry of the attribute menu: an attribute name and how many targets
 * offer it. Made for one menu, freed with the list that holds it. */
typedef struct kelvane_item_instance {
    object_header ob;
    int32_t count; /* targets offering the name: 1 when made, +1 per "inc" */
    symbol *name;  /* "name": the attribute's name */
    symbol *label; /* "label": its label, or its name when it has none */
} kelvane_item_instance;

/* Dimming multiplies a colour's alpha by this (dim value texts and
 * elements, a label or placeholder shown for no value). */
static const double kelvane_dim_alpha = 0.5;

/* Effective display styles (display_style). */
typedef enum kelvane_style {
    style_text = 0,        /* the whole value as text in the text field */
    style_symbol = 1,      /* one symbol, shown and typed as text */
    style_checkbox = 2,
    style_color = 3,       /* a swatch; a click opens the picker */
    style_enum_value = 4,  /* enumeration, a choice written as its value */
    style_enum_index = 5,  /* enumeration, a choice written as its index */
    style_int = 6,         /* one integer number element */
    style_float = 7,       /* one float number element */
    style_multi_int = 8,   /* element_count integer elements */
    style_multi_float = 9  /* element_count float elements */
} kelvane_style;

/* Values of "displaymode". */
enum {
    displaymode_automatic = 0,
    displaymode_int = 1,
    displaymode_float = 2,
    displaymode_multi_int = 3,
    displaymode_multi_float = 4,
    displaymode_list = 5,
    displaymode_rgba = 6,
    displaymode_argb = 7,
    displaymode_checkbox = 8
};

/* ---- Globals, written by main only ------------------------------------- */

extern class_record *kelvane_class;
extern class_record *kelvane_item_class;
extern common_symbols_table *kelvane_symbols;
extern symbol *kelvane_sym_hidefromquickref;
extern symbol *kelvane_sym_tostring;
extern symbol *kelvane_sym_item;
extern symbol *kelvane_sym_createfont;
extern symbol *kelvane_sym_attr;
extern symbol *kelvane_sym_gettextptr;
extern symbol *kelvane_sym_insertboxtext;
extern symbol *kelvane_sym_endeditbox;

/* ---- Lifecycle and setters (kelvane_lifecycle.cpp) ---------------------- */

void *kelvane_new(symbol *s, int16_t argc, atom *argv);
void kelvane_free(kelvane_instance *x);
void kelvane_assist(kelvane_instance *x, void *box, int32_t io, int32_t index, char *text);
int32_t kelvane_oksize(kelvane_instance *x, rect *proposed);
int32_t kelvane_orientation_set(kelvane_instance *x, void *attribute, int32_t argc, atom *argv);
int32_t kelvane_attr_set(kelvane_instance *x, void *attribute, int32_t argc, atom *argv);
int32_t kelvane_displaymode_set(kelvane_instance *x, void *attribute, int32_t argc, atom *argv);
int32_t kelvane_attrfilter_set(kelvane_instance *x, void *attribute, int32_t argc, atom *argv);
int32_t kelvane_text_width_set(kelvane_instance *x, void *attribute, int32_t argc, atom *argv);
int32_t kelvane_rounded_set(kelvane_instance *x, void *attribute, int32_t argc, atom *argv);
/* The host's colour setter, then the value text's colour. */
int32_t kelvane_textcolor_set(kelvane_instance *x, void *attribute, int32_t argc, atom *argv);

/* ---- Targets and notifications (kelvane_targets.cpp) -------------------- */

int32_t kelvane_patchlineupdate(kelvane_instance *x, void *cord, int32_t change, void *source,
                                int32_t outlet, void *destination, int32_t inlet);
int32_t kelvane_notify(kelvane_instance *x, symbol *sender_name, symbol *message, void *sender,
                       void *data);
void kelvane_int(kelvane_instance *x, int32_t value);
void kelvane_float(kelvane_instance *x, double value);
void kelvane_list(kelvane_instance *x, symbol *s, int32_t argc, atom *argv);
void kelvane_anything(kelvane_instance *x, symbol *s, int32_t argc, atom *argv);
/* 1 when added, 0 when it was listed already (a console line says so). */
int kelvane_add_target(kelvane_instance *x, void *object);
/* 1 when it was listed and is removed (and detached), else 0. */
int kelvane_remove_target(kelvane_instance *x, void *object);
/* The colour proxy's callback: a picked colour, or NULL when it closed. */
void kelvane_color_picked(kelvane_instance *x, void *proxy, const jrgba *colour);
/* Sets `attr` of every target, first to last, to the atoms (the caller
 * keeps them); the targets' answers are not looked at. */
void kelvane_set_all_targets(kelvane_instance *x, int32_t argc, atom *argv);
/* The first target, or NULL. */
void *kelvane_first_target(kelvane_instance *x);
/* The values of an attribute of object (a target's value, or an attribute
 * object's attribute-attribute such as "enumvals"): their count and a new
 * array in *atoms that the caller frees with sysmem_freeptr; 0 and NULL when
 * there are none (object NULL included). */
int32_t kelvane_get_atoms(void *object, symbol *name, atom **atoms);

/* ---- Display style (kelvane_style.cpp) ---------------------------------- */

/* Sets display_style and element_count from displaymode or the first
 * target's attribute, and sets the text field up for the style. */
void kelvane_resolve_style(kelvane_instance *x);
/* True when two or more targets hold values that differ (count, types,
 * values; a NaN equals nothing). */
int kelvane_targets_disagree(kelvane_instance *x);
/* Gives the text field the colour of the value text: textcolor, at half
 * alpha when the first target's attribute is dim (any_mode 0: only in the
 * Automatic display mode, as the style resolution has it; 1: in every mode,
 * as an attribute-display notification has it). */
void kelvane_apply_text_colour(kelvane_instance *x, int any_mode);

/* ---- Queries and text geometry (kelvane_geometry.cpp) ------------------- */

/* True when there is a target and every target has the attribute. */
int kelvane_targets_have_attr(kelvane_instance *x, symbol *name);
/* True when the name passes attrfilter ("none" alone passes every name). */
int kelvane_passes_filter(kelvane_instance *x, symbol *name);
/* The value is edited through the text field. */
int kelvane_is_text_editable(kelvane_instance *x);
/* The value is a row of number elements. */
int kelvane_is_multi_number(kelvane_instance *x);
/* The value is shown as one or more number elements. */
int kelvane_is_number(kelvane_instance *x);
/* Automatic mode with that effective style. */
int kelvane_automatic_is(kelvane_instance *x, int32_t style);
/* Queues the text refresh when the value is text-editable. */
void kelvane_schedule_text_refresh(kelvane_instance *x);
/* A new font of the box's font; release it with jfont_destroy. */
jfont *kelvane_box_font(kelvane_instance *x);
/* Height of one text line (two in the vertical layout), at least 10. */
double kelvane_line_height(kelvane_instance *x);
/* The vertical layout: any nonzero orientation. */
int kelvane_is_vertical(kelvane_instance *x);
/* The label column's width as drawn in a box w wide (horizontal layout):
 * text_width, but never more than w - 12. */
double kelvane_label_width(kelvane_instance *x, double w);
/* The label and value rectangles of a box of that size, as drawn. */
void kelvane_layout_rects(kelvane_instance *x, const rect *box, rect *label, rect *value);
/* The row of number elements as drawn in a box w by h: element i of n is
 * the cell (row.x + i * row.width / n, row.y, row.width / n, row.height). */
rect kelvane_number_row(kelvane_instance *x, double w, double h);
/* The number element under a press at px in a box of that size: 0 to
 * element_count - 1, or -1 when the press is on no cell (or there is none). */
int32_t kelvane_element_at(kelvane_instance *x, const rect *box, double px);
/* Places the text field over the value, the single number or the edited
 * element, where they are drawn. */
void kelvane_update_text_margins(kelvane_instance *x);
/* v converted toward zero to 32 bits, clamped to the 32-bit range (NaN: 0). */
int32_t kelvane_trunc_int32(double v);

/* ---- Float text (kelvane_format.cpp) ------------------------------------ */

/* The text of a double: decimals -1 automatic ("%f" less trailing zeros),
 * 0 none and a point, n exactly n; "inf", "-inf", "nan" whole. size >= 5. */
void kelvane_format_float(double value, char *buffer, int32_t decimals, int32_t size);
/* Nonzero for a NaN or an infinity. */
int kelvane_is_nonfinite(double value);

/* ---- Value text (kelvane_value_text.cpp) -------------------------------- */

/* The whole value of the first target as a new text in *text (the caller
 * presets it to NULL and frees it with sysmem_freeptr), or NULL. */
void kelvane_value_text(kelvane_instance *x, char **text);
void kelvane_tostring(kelvane_instance *x, char *buffer, int32_t size);
/* The text field shows the current value text: the number (or the edited
 * element) in the number displays, else the whole value, never cut; empty
 * when there is no target. */
void kelvane_show_value_text(kelvane_instance *x);
/* The queue routine: the current text into the text field, then a redraw. */
void kelvane_refresh_text(kelvane_instance *x);
/* The display-state tests the text and the keyboard share. */
int kelvane_is_single_float(kelvane_instance *x);
int kelvane_is_multi_float(kelvane_instance *x);
int kelvane_is_multi_int(kelvane_instance *x);

/* ---- The face (kelvane_paint.cpp) --------------------------------------- */

void kelvane_paint(kelvane_instance *x, void *view);
void kelvane_paint_horizontal(kelvane_instance *x, jgraphics *g, const rect *r);
void kelvane_paint_vertical(kelvane_instance *x, jgraphics *g, const rect *r);
/* The horizontal justification bit of "align" (left for any other value). */
int32_t kelvane_label_justification(kelvane_instance *x);
void kelvane_getdrawparams(kelvane_instance *x, void *view, box_drawparams *params);

/* ---- Value element painters (kelvane_painters.cpp) ---------------------- */

/* What the value painters lay their texts out with, made and released by
 * the paint that passes them: the box font, a layout for a value's text and
 * one for "…" shown alone. Every cell that shows "…" alone sets that one
 * again with the same text and font, which the host lays out only once. */
typedef struct kelvane_text_tools {
    jfont *font;
    jtextlayout *value;
    jtextlayout *ellipsis;
} kelvane_text_tools;

/* ---- A value's text fitted to its room (kelvane_fit.cpp) ---------------- */

/* Lays text out in r as a value so that it ends at or left of `right`:
 * whole when it fits; else as many of its characters as fit followed by
 * "…", so that a cut number never reads as another number; or "…" alone, as
 * much of it as the room shows. Returns the layout that shows it: the
 * tools' value layout, or their ellipsis layout for "…" alone; text stays as
 * it is. Its characters are those the host draws (see below). */
jtextlayout *kelvane_set_fitted(kelvane_instance *x, const kelvane_text_tools *tools,
                                const char *text, const rect *r, double right);
/* The host draws each byte of a text that starts no valid UTF-8 sequence
 * (a character below U+110000, no surrogate, in its shortest form) as
 * U+FFFD. The size of text with those replaced, without the NUL; and the
 * text with them replaced into valid, which has room for that and a NUL. */
size_t kelvane_utf8_valid_size(const char *text);
void kelvane_utf8_make_valid(const char *text, char *valid);

/* dim nonzero draws the value at half alpha; index -1 is a single number. */
void kelvane_paint_checkbox(kelvane_instance *x, jgraphics *g, const rect *r, void *target,
                            char dim);
/* The target's value as a colour into *colour; in "Color (ARGB)" mode a
 * value of any count but four leaves *colour as it was. */
void kelvane_get_color_value(kelvane_instance *x, void *target, jrgba *colour);
void kelvane_paint_color_swatch(kelvane_instance *x, jgraphics *g, const rect *r, void *target);
void kelvane_paint_menu_value(kelvane_instance *x, jgraphics *g, const kelvane_text_tools *tools,
                              const rect *r, void *target, char dim);
void kelvane_paint_number_element(kelvane_instance *x, jgraphics *g,
                                  const kelvane_text_tools *tools, const rect *r, void *target,
                                  char dim, int32_t index);

/* ---- Mouse, focus and caption (kelvane_mouse.cpp) ---------------------- */

void kelvane_getcaptioninfo(kelvane_instance *x, char *buffer, int32_t size, int32_t *a,
                            int32_t *b, int32_t *c, int32_t *d);
void kelvane_mousedown(kelvane_instance *x, void *view, point where, int32_t modifiers);
void kelvane_mousedrag(kelvane_instance *x, void *view, point where, int32_t modifiers);
void kelvane_mousedragdelta(kelvane_instance *x, void *view, point movement, int32_t modifiers);
void kelvane_mouseup(kelvane_instance *x, void *view, point where, int32_t modifiers);
void kelvane_mouseleave(kelvane_instance *x, void *view, point where, int32_t modifiers);
void kelvane_mousemove(kelvane_instance *x, void *view, point where, int32_t modifiers);
void kelvane_mousedoubleclick(kelvane_instance *x, void *view, point where, int32_t modifiers);
void kelvane_focusgained(kelvane_instance *x, void *view);
void kelvane_focuslost(kelvane_instance *x, void *view);
/* Shows (show nonzero) or hides the caption, as "showcaption" allows. */
void kelvane_set_caption(kelvane_instance *x, int show);

/* ---- Keyboard and text entry (kelvane_keyboard.cpp) --------------------- */

int32_t kelvane_key(kelvane_instance *x, void *view, int32_t keycode, int32_t modifiers,
                    int32_t character);
int32_t kelvane_keyfilter(kelvane_instance *x, void *view, int32_t *keycode, int32_t *modifiers,
                          int32_t *character);
void kelvane_enter(kelvane_instance *x);
/* A new layout of the number's text as the text field shows it (cut or
 * shortened to what fits), in box coordinates, or NULL. Release it with
 * jtextlayout_destroy. */
jtextlayout *kelvane_number_layout(kelvane_instance *x, void *view, double value);

/* ---- Attribute menu (kelvane_menu.cpp) ---------------------------------- */

void *kelvane_item_new(symbol *s, int16_t argc, atom *argv);
void kelvane_item_free(kelvane_item_instance *item);
void kelvane_item_inc(kelvane_item_instance *item);
/* linklist_findfirst match: 1 when the item's name is `wanted`. */
int32_t kelvane_item_match_name(void *item, void *wanted);
/* Appends one record per collected name to list (or only counts, list
 * NULL) and recomputes has_attributes. */
void kelvane_collect_attributes(kelvane_instance *x, int skip_ui_only, int require_settable,
                                void *list);
void kelvane_collect_for_first(kelvane_instance *x, void *list);
/* The label click: pops up the attributes every target offers at the mouse
 * and makes the choice the box's "attr". box is the box's rectangle in the
 * view. */
void kelvane_attribute_menu(kelvane_instance *x, void *view, point where, const rect *box);
/* The screen position of a point of the box, for a popup. */
void kelvane_screen_point(void *view, const rect *box, point where, int32_t *px, int32_t *py);

#ifdef __cplusplus
}
#endif

#endif
