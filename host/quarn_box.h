/* Quarn host interface: user-interface boxes, their text fields, the patcher
 * view, popup menus, the mouse cursor, captions and the colour picker.
 *
 * Model. A user-interface class is an ordinary class (class_new) on which
 * jbox_initclass is called before it is registered in the "box" namespace.
 * Its instance record begins with a box_header. The constructor allocates
 * the instance with object_alloc, then calls jbox_new with its creation
 * arguments (the box reads its rectangles and font from the saved state
 * among them), makes its inlets and outlets, applies its attributes and
 * calls jbox_ready last; the destructor calls jbox_free first. The host owns
 * the box's text field (jbox_get_textfield) and frees it with the box.
 *
 * Saved state: a class whose flags word has class_flag_saved_state gets the
 * box's saved state as a dictionary among its creation arguments
 * (object_dictionaryarg finds it; attr_dictionary_process applies it). The
 * dictionary belongs to the host and lives as long as the constructor runs.
 *
 * The host draws a box by asking "getdrawparams", filling the box's
 * rectangle in the fill colour with the corner size given, sending "paint",
 * then drawing the text field's text on top, inside the field's margins.
 * jbox_redraw only asks for that; the paint comes later, never inside the
 * call.
 *
 * Messages the host sends a user-interface box (bind each with
 * argtype_private; all are [ui]):
 *
 *   "paint"            (x, void *view)
 *   "getdrawparams"    (x, void *view, box_drawparams *params)
 *                      fill what the box wants; the host preset the rest.
 *   "oksize"           (x, rect *proposed) -> int32_t 0
 *                      may change proposed->width and ->height; the host
 *                      keeps the size the box leaves there. Sent whenever
 *                      the size is set: when the box is placed, from its
 *                      saved state, by the "patching_rect" attribute, and
 *                      by jbox_set_rect_for_sym.
 *   "patchlineupdate"  (x, void *cord, int32_t change, void *source,
 *                       int32_t outlet, void *destination, int32_t inlet)
 *                      -> int32_t; change is patchline_deleted or
 *                      patchline_added; sent to both ends of the cord.
 *   "notify"           (x, symbol *sender_name, symbol *message,
 *                       void *sender, void *data) -> int32_t
 *                      pass what the box does not handle to jbox_notify.
 *   "mousedown", "mousedrag", "mousedoubleclick", "mousemove", "mouseup",
 *   "mouseleave"       (x, void *view, point where, int32_t modifiers)
 *   "mousedragdelta"   (x, void *view, point movement, int32_t modifiers)
 *                      instead of "mousedrag" after jbox_set_mousedragdelta(x, 1)
 *   "focusgained", "focuslost" (x, void *view)
 *   "key"              (x, void *view, int32_t keycode, int32_t modifiers,
 *                       int32_t character) -> int32_t 1 when taken
 *                      while the box is not being edited.
 *   "keyfilter"        (x, void *view, int32_t *keycode, int32_t *modifiers,
 *                       int32_t *character) -> int32_t 1 to let the key
 *                      through to the text field; while it is edited.
 *   "enter"            (x) commit the edited text.
 *   "tostring"         (x, char *buffer, int32_t size) the box's value text.
 *   "getcaptioninfo"   (x, char *buffer, int32_t size, int32_t *a,
 *                       int32_t *b, int32_t *c, int32_t *d)
 *                      asked when the caption is shown; buffer holds
 *                      box_caption_size bytes.
 *   "assist"           (x, void *box, int32_t io, int32_t index,
 *                       char *buffer) buffer holds box_assist_size bytes.
 *
 * Messages a box sends the view (object_method on the view given to a
 * handler):
 *   "canvastoscreen"   (double x, double y, int32_t *screen_x,
 *                       int32_t *screen_y) screen position of a canvas point
 *   "insertboxtext"    (box_header *box, const char *text) start editing
 *                      the box's text field with that text
 *   "endeditbox"       (object_method_typed, no atoms) end the edit; an
 *                      edit ended by return or tab is committed with "enter"
 *
 * Messages a text field answers (object_method on jbox_get_textfield):
 *   "gettextptr"       (char **text, int32_t *size) its text, valid until it
 *                      next changes; the caller frees nothing
 *   "createfont"       () -> jfont * in the box's font; release it with
 *                      jfont_destroy
 *   s_settext          (const char *text) replaces its text
 * and has the char attributes "dontsave" and s_editable.
 */
#ifndef QUARN_BOX_H
#define QUARN_BOX_H

#include "quarn_graphics.h"
#include "quarn_types.h"

QUARN_EXTERN_C_BEGIN

/* Buffer sizes of the host's messages. */
enum {
    box_assist_size = 512,  /* "assist" */
    box_caption_size = 512  /* "getcaptioninfo" */
};

/* Class flag (class_record.c_flags): pass the box's saved state to the
 * constructor as a dictionary among its creation arguments. */
enum { class_flag_saved_state = 4 };

/* The 208-byte host part at the start of every user-interface box. */
typedef struct box_header {
    object_header b_ob;    /* 0: the header of every object */
    void *b_host;          /* 16: the host's own record of the box */
    int32_t b_flags;       /* 24: the flags given to jbox_new */
    int32_t b_reserved0;   /* 28 */
    char b_reserved1[64];  /* 32: the host's (the box's two rectangles) */
    void *b_user;          /* 96: left for the box's own use; the host never reads it */
    char b_reserved2[104]; /* 104: the host's (the box's font) */
} box_header;

#ifdef __cplusplus
static_assert(sizeof(box_header) == 208, "the box part is 208 bytes");
static_assert(offsetof(box_header, b_user) == 96, "the box's own word is at byte 96");
#else
_Static_assert(sizeof(box_header) == 208, "the box part is 208 bytes");
_Static_assert(offsetof(box_header, b_user) == 96, "the box's own word is at byte 96");
#endif

/* What "getdrawparams" fills: how the host draws the box's face before
 * "paint" (its fill) and after it (its border). */
typedef struct box_drawparams {
    int32_t d_flags;          /* the host's; leave as given */
    int32_t d_reserved;       /* the host's; leave as given */
    float d_cornersize;       /* corner size of the face's rounded rectangle */
    float d_borderthickness;  /* width of the border line */
    jrgba d_bordercolor;
    jrgba d_boxfillcolor;
} box_drawparams;

/* Flags of jbox_initclass. Every user-interface class gets the box
 * attributes "patching_rect", "presentation_rect", "fontname", "fontsize"
 * and "fontface"; the host reads no other bit. */
enum {
    jbox_class_textfield = 0x800 /* every box of the class has a text field */
};

/* "patchlineupdate" changes. */
enum {
    patchline_deleted = 0,
    patchline_added = 1
};

/* Key codes of "key" and "keyfilter"; a typed character comes with its own
 * code as both key code and character. */
enum {
    keycode_escape = -3,
    keycode_return = -4,
    keycode_tab = -5,
    keycode_delete = -6,
    keycode_backspace = -7,
    keycode_up = -9,
    keycode_down = -10
};

/* Modifier bits of the mouse and key messages. */
enum {
    modifier_command = 1,
    modifier_shift = 2,
    modifier_control = 4,
    modifier_option = 8
};

/* Cursor codes of jmouse_setcursor. */
enum {
    cursor_arrow = 1,
    cursor_ibeam = 2,
    cursor_crosshair = 3,
    cursor_copy = 4,
    cursor_pointing_hand = 5,
    cursor_dragging_hand = 6,
    cursor_resize_updown = 7,
    cursor_resize_leftright = 8
};

/* ---- The class -------------------------------------------------------- */

/* [calling thread] Makes c a user-interface class (class_is_ui then gives
 * 1) with the box attributes and, for jbox_class_textfield, a text field in
 * every box. Call before class_register. */
QUARN_API quarn_err jbox_initclass(class_record *c, int32_t flags);

/* ---- The box ---------------------------------------------------------- */

/* [calling thread] Sets up the box part: rectangles and font from the saved
 * state among the arguments (or the class's defaults), the text field. */
QUARN_API quarn_err jbox_new(box_header *b, int32_t flags, int32_t argc, atom *argv);
/* [calling thread] The box is complete: the host sends "oksize" with its
 * size and draws it. */
QUARN_API void jbox_ready(box_header *b);
/* [calling thread] Releases the box part: its text field, a pending edit,
 * the focus, the caption, the queued redraw. The memory is freed by the
 * host afterwards. */
QUARN_API void jbox_free(box_header *b);
/* [ui] Asks for a paint; the paint follows later, never inside the call. */
QUARN_API void jbox_redraw(box_header *b);
/* [calling thread] The host's own handling of a notification the box does
 * not take itself; returns what "notify" should return. */
QUARN_API quarn_err jbox_notify(box_header *b, symbol *sender_name, symbol *message, void *sender,
                                void *data);

/* [ui] The box's text field (a host object), or NULL when the class has
 * none. It lives as long as the box. */
QUARN_API void *jbox_get_textfield(box_header *b);

/* [ui] The box's font. */
QUARN_API symbol *jbox_get_fontname(box_header *b);
QUARN_API int32_t jbox_get_font_slant(box_header *b);  /* jgraphics_font_slant_* */
QUARN_API int32_t jbox_get_font_weight(box_header *b); /* jgraphics_font_weight_* */
QUARN_API double jbox_get_fontsize(box_header *b);

/* [ui] The box's rectangle as the view shows it (its patching rectangle). */
QUARN_API quarn_err jbox_get_rect_for_view(box_header *b, void *view, rect *r);
/* [ui] One of the box's rectangles by name: s_patching_rect or
 * s_presentation_rect. Setting one sends "oksize" and keeps the size the
 * box answers; r is then updated to what was kept. */
QUARN_API quarn_err jbox_get_rect_for_sym(box_header *b, symbol *which, rect *r);
QUARN_API quarn_err jbox_set_rect_for_sym(box_header *b, symbol *which, rect *r);

/* [ui] 1: the drag that follows is reported with "mousedragdelta" (the
 * movement since the last event); 0: with "mousedrag" (positions). */
QUARN_API void jbox_set_mousedragdelta(box_header *b, int32_t on);

/* [ui] Shows the box's caption (the host asks "getcaptioninfo" for its text)
 * or hides it. */
QUARN_API void jbox_show_caption(box_header *b);
QUARN_API void jbox_hide_caption(box_header *b);

/* ---- The text field --------------------------------------------------- */

/* [ui] Settings of a text field (each 0 or 1). editonclick: a click inside
 * the margins starts an edit; noactivate: the field never takes the focus
 * by itself; wordwrap; wantsreturn and wantstab: those keys reach
 * "keyfilter" instead of ending the edit by themselves; autoscroll. */
QUARN_API void textfield_set_editonclick(void *field, int32_t on);
QUARN_API void textfield_set_noactivate(void *field, int32_t on);
QUARN_API void textfield_set_wordwrap(void *field, int32_t on);
QUARN_API void textfield_set_wantsreturn(void *field, int32_t on);
QUARN_API void textfield_set_wantstab(void *field, int32_t on);
QUARN_API void textfield_set_autoscroll(void *field, int32_t on);
/* [ui] The field's text lies in the box's rectangle less these margins. */
QUARN_API void textfield_set_textmargins(void *field, double left, double top, double right,
                                         double bottom);
QUARN_API void textfield_get_textmargins(void *field, double *left, double *top, double *right,
                                         double *bottom);
QUARN_API void textfield_set_textcolor(void *field, const jrgba *c);
QUARN_API void textfield_get_textcolor(void *field, jrgba *c);

/* ---- The view --------------------------------------------------------- */

/* [ui] During "paint": the context of the paint under way, origin at the
 * box's top-left corner. Otherwise a context for measuring only. The host
 * owns it: never destroy it. */
QUARN_API jgraphics *patcherview_get_jgraphics(void *view);

/* ---- Menus, cursor, colour picker ------------------------------------- */

/* [ui] Pops up a menu of count entries at the screen position (x, y) and
 * waits for the user: the index of the chosen entry, or -1 when the menu
 * was dismissed. */
QUARN_API int32_t jmenu_proxy_popup(int32_t count, symbol **entries, void *view, int32_t x,
                                    int32_t y);

/* [ui] Sets the mouse cursor over the view (cursor_* codes). */
QUARN_API void jmouse_setcursor(void *view, box_header *b, int32_t code);

/* The colour picker proxy: object_new(gensym("nobox"), gensym("colorproxy"),
 * callback, owner). Sending it s_openpicker with a jrgba * opens the picker
 * with that colour (the proxy copies it; the caller's jrgba may go away).
 * Every colour picked is passed to callback(owner, proxy, &colour); when
 * the picker closes, callback(owner, proxy, NULL). Freeing the proxy closes
 * its picker without a call. [ui] */
typedef void (*colorproxy_callback)(void *owner, void *proxy, const jrgba *c);

QUARN_EXTERN_C_END

#endif
