// The class "uitest" of the test plug-in: a small user-interface box that
// makes each call of the host's user-interface part and reports what it got,
// so that the layer is tested on its own.
//
// Its face: the background in "bgcolor", a swatch in "color" at the left, a
// line, the label "ui" and a hatched image at the right; its text field
// (value text) between them. A mouse press does what "onclick" names: none,
// menu (pops up "entries"), picker (opens the colour picker with "color"),
// drag (asks for movements), caption, cursor (sets "cursor"), edit (starts
// an edit) or free (frees the box). Typing "~" into its field frees it too. It listens to the objects its outlet feeds and reports
// their notifications. Typed characters start an edit; return and tab commit
// it, escape cancels it and puts "value" back. User messages call the text
// and string helpers and report their results.
#include "quarn.h"
#include "test_classes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Per-box state. The first member is the box header, so the host can treat the instance as a box;
// the fields after it are filled by the attributes that uitest_setup declares.
struct uitest_instance {
    box_header box;
    void *outlet;
    void *proxy;
    symbol *onclick;
    // Up to 8 menu entries set through the "entries" array attribute; entries_count holds how many
    // are valid, and only that many are handed to the popup.
    symbol *entries[8];
    int32_t entries_count;
    jrgba color;
    jrgba bgcolor;
    int32_t cursor;
    symbol *value;
    // Mirrors the "clickedit" attribute. uitest_clickedit_set stores it as 0 or 1 and passes it on
    // to the text field.
    char clickedit;
};

// Set once by uitest_setup after registration. uitest_new allocates from it, so setup must run
// before any box is made.
class_record *uitest_class;

common_symbols_table *cs() { return common_symbols_gettable(); }

box_header *box(uitest_instance *x) { return &x->box; }

// v toward zero as a 32-bit integer, held to the int32_t range (NaN: 0): a
// box placed or sized beyond that range converts without overflow.
int32_t to_int32(double v) {
    // NaN is tested first because clamping NaN would leave NaN, and casting that to an integer is
    // undefined.
    if (std::isnan(v))
        return 0;
    // Truncation comes before the clamp, so -2.7 gives -2 and 3e10 gives INT32_MAX.
    return static_cast<int32_t>(std::clamp(std::trunc(v), double{INT32_MIN}, double{INT32_MAX}));
}

jfont *box_font(uitest_instance *x) {
    // The caller owns the returned font and must destroy it. Every use in this file destroys it in
    // the same function.
    return jfont_create(jbox_get_fontname(box(x))->s_name, jbox_get_font_slant(box(x)),
                        jbox_get_font_weight(box(x)), jbox_get_fontsize(box(x)));
}

void uitest_picked(uitest_instance *x, void *, const jrgba *c) {
    // A null colour is how the proxy reports that the picker closed without a choice.
    if (!c) {
        object_post(x, "picker closed");
        return;
    }
    object_post(x, "picked %g %g %g %g", c->red, c->green, c->blue, c->alpha);
    atom a[4];
    // The colour goes through the "color" attribute, not into x->color directly, so the setter
    // that setup installs does the store.
    jrgba_to_atoms(c, a);
    object_attr_setvalueof(x, gensym("color"), 4, a);
}

void show_value(uitest_instance *x) {
    // Writes the stored symbol into the text field. Called when "value" changes and when escape
    // cancels an edit.
    object_method(jbox_get_textfield(box(x)), cs()->s_settext, x->value->s_name);
}

int32_t uitest_value_set(uitest_instance *x, void *, int32_t argc, atom *argv) {
    // Empty input leaves both the field and the stored value as they were.
    if (argc > 0 && argv) {
        x->value = atom_getsym(argv);
        show_value(x);
    }
    return 0;
}

int32_t uitest_clickedit_set(uitest_instance *x, void *, int32_t argc, atom *argv) {
    if (argc > 0 && argv) {
        // Any nonzero number becomes 1, so 5 and 1 are stored the same way.
        x->clickedit = static_cast<char>(atom_getlong(argv) != 0);
        textfield_set_editonclick(jbox_get_textfield(box(x)), x->clickedit);
    }
    return 0;
}

void *uitest_new(symbol *, int16_t argc, atom *argv) {
    // The saved attributes arrive as a dictionary among the creation arguments. Without one no
    // instance is made.
    dictionary *state = object_dictionaryarg(argc, argv);
    if (!state) {
        error("uitest: no saved state among the arguments");
        return nullptr;
    }
    auto *x = static_cast<uitest_instance *>(object_alloc(uitest_class));
    if (!x)
        return nullptr;
    // Sets the box up before its text field is fetched just below.
    jbox_new(box(x), 0, argc, argv);
    x->box.b_user = x;
    x->outlet = outlet_new(x, nullptr);
    void *field = jbox_get_textfield(box(x));
    // Margins of 16 left and 44 right keep typed text clear of the painted parts. With the default
    // width of 150, text ends at 106, where paint draws its line.
    textfield_set_textmargins(field, 16, 2, 44, 2);
    textfield_set_wantsreturn(field, 1);
    // The proxy calls uitest_picked with x when the colour picker answers. It must exist before
    // mousedown can send it openpicker.
    x->proxy = object_new(cs()->s_nobox, gensym("colorproxy"), uitest_picked, x);
    // Attributes are applied only after the field and proxy exist, because the "value" and
    // "clickedit" setters reach into the text field.
    attr_dictionary_process(x, state);
    // Marks the box ready only after its attributes are set.
    jbox_ready(box(x));
    return x;
}

void uitest_free(uitest_instance *x) {
    // Tears down the box part first, then frees the proxy, which is null if its creation failed.
    jbox_free(box(x));
    if (x->proxy)
        object_free(x->proxy);
}

void uitest_paint(uitest_instance *x, void *view) {
    rect r;
    // r is in view coordinates, but drawing starts at 0,0. Only r.width and r.height are used, as
    // the box's own extent.
    jbox_get_rect_for_view(box(x), view, &r);
    jgraphics *g = patcherview_get_jgraphics(view);
    jgraphics_set_source_jrgba(g, &x->bgcolor);
    // A rounded background with corner radius 8, filled with bgcolor.
    jgraphics_rectangle_rounded(g, 0, 0, r.width, r.height, 8, 8);
    jgraphics_fill(g);
    jgraphics_set_source_jrgba(g, &x->color);
    // The swatch is 10 wide at x 2, inset 2 from the top and bottom. It stays within the 16-pixel
    // left margin.
    jgraphics_rectangle(g, 2, 2, 10, r.height - 4);
    jgraphics_fill(g);
    jgraphics_set_source_rgba(g, 0, 0, 0, 0.5);
    jgraphics_set_line_width(g, 1);
    // A slanted stroke from (106,0) to (102,20) marks where the text margin ends on a box 150
    // wide.
    jgraphics_move_to(g, 106, 0);
    jgraphics_rel_line_to(g, -4, 20);
    jgraphics_stroke(g);
    jfont *font = box_font(x);
    jtextlayout *label = jtextlayout_create();
    jrgba black{0, 0, 0, 1};
    jtextlayout_settextcolor(label, &black);
    // The label is placed at x 108 with width 18, and it is clipped so it cannot spill over the
    // hatch that starts at 128.
    jtextlayout_set(label, "ui", font, 108, 0, 18, r.height, jtextlayout_justify_left | jtextlayout_justify_vcentered,
                    jtextlayout_flag_measure | jtextlayout_flag_clip);
    jtextlayout_draw(label, g);
    jtextlayout_destroy(label);
    jfont_destroy(font);
    // A hatch drawn into an image of its own, then painted through a clip.
    jsurface *s = jgraphics_image_surface_create(jgraphics_format_argb32, to_int32(r.width), to_int32(r.height));
    jgraphics *h = jgraphics_create(s);
    jgraphics_set_source_rgba(h, 0, 0, 0, 0.4);
    jgraphics_set_line_width(h, 4);
    // A 4-wide stroke from (136,0) to (132,20), drawn on the image rather than on the view.
    jgraphics_move_to(h, 136, 0);
    jgraphics_rel_line_to(h, -4, 20);
    jgraphics_stroke(h);
    jgraphics_set_source_surface(g, s, 0, 0);
    // Only the strip from 128 to 148 is filled with the image as source, so only that part of the
    // stroke shows.
    jgraphics_rectangle(g, 128, 0, 20, r.height);
    jgraphics_fill(g);
    // The context on the surface is destroyed before the surface itself.
    jgraphics_destroy(h);
    jgraphics_surface_destroy(s);
}

void uitest_getdrawparams(uitest_instance *x, void *, box_drawparams *p) {
    // The border takes the swatch colour and the fill takes bgcolor, so both attributes show in
    // the host's own frame as well.
    p->d_cornersize = 4;
    p->d_borderthickness = 1.5f;
    p->d_bordercolor = x->color;
    p->d_boxfillcolor = x->bgcolor;
}

int32_t uitest_oksize(uitest_instance *x, rect *r) {
    jfont *font = box_font(x);
    double w = 0, h = 0;
    // The height of "M" in the box font sets the single-line height.
    jfont_text_measure(font, "M", &w, &h);
    jfont_destroy(font);
    // The 0.0001 tolerance keeps a measured 13.00001 at 13 rather than 14. A height of 13.2 gives
    // 14, plus 6 padding, for 20.
    double line = std::ceil(h - 0.0001) + 6;
    // The width is only raised to at least 10. The height is always forced to one line, whatever
    // was asked.
    double width = std::max(r->width, 10.0);
    object_post(x, "oksize %g %g -> %g %g", r->width, r->height, width, line);
    r->width = width;
    r->height = line;
    return 0;
}

int32_t uitest_patchlineupdate(uitest_instance *x, void *, int32_t change, void *source, int32_t outlet,
                               void *destination, int32_t inlet) {
    // Cords that touch this box are named "me"; other ends are named by their class name.
    object_post(x, "cord %s from %s outlet %d to %s inlet %d", change ? "made" : "deleted",
                source == x ? "me" : object_classname(source)->s_name, static_cast<int>(outlet),
                destination == x ? "me" : object_classname(destination)->s_name, static_cast<int>(inlet));
    // Like an inspector: hear of the attribute changes of what the outlet feeds.
    if (source == x && destination != x) {
        // Attaching makes the downstream object's notifications reach uitest_notify. Detaching on
        // deletion stops them.
        if (change)
            object_attach_byptr(x, destination);
        else
            object_detach_byptr(x, destination);
    }
    return 0;
}

int32_t uitest_notify(uitest_instance *x, symbol *sender_name, symbol *message, void *sender, void *data) {
    // When data is present it is asked for its name, such as the attribute that changed. "-" is
    // posted when there is no name.
    symbol *name = data ? static_cast<symbol *>(object_method(data, gensym("getname"))) : nullptr;
    object_post(x, "notify %s %s", message->s_name, name ? name->s_name : "-");
    // After reporting, the notification still goes to the box's default handling.
    return jbox_notify(box(x), sender_name, message, sender, data);
}

void uitest_mousedown(uitest_instance *x, void *view, point p, int32_t modifiers) {
    object_post(x, "mousedown %g %g %d", p.x, p.y, static_cast<int>(modifiers));
    // onclick is compared against symbols, and an unknown name does nothing beyond the post. For
    // "free", no member of x is used after object_free.
    symbol *what = x->onclick;
    if (what == gensym("menu")) {
        int32_t sx = 0, sy = 0;
        // Gets the screen position of the canvas origin. Adding the box origin and the click point
        // gives a screen point: sx 100, r.x 20 and p.x 5 give 125.
        object_method(view, gensym("canvastoscreen"), 0.0, 0.0, &sx, &sy);
        rect r;
        jbox_get_rect_for_view(box(x), view, &r);
        int32_t chosen =
            jmenu_proxy_popup(x->entries_count, x->entries, view, to_int32(sx + r.x + p.x), to_int32(sy + r.y + p.y));
        object_post(x, "menu answered %d", static_cast<int>(chosen));
    } else if (what == gensym("picker")) {
        // A local copy is handed to the picker, so nothing is written into x->color except through
        // uitest_picked.
        jrgba local = x->color; // the picker copies it
        object_method(x->proxy, cs()->s_openpicker, &local);
    } else if (what == gensym("drag")) {
        // Turns on delta reporting, so drags reach uitest_mousedragdelta. uitest_mouseup turns it
        // off again.
        jbox_set_mousedragdelta(box(x), 1);
    } else if (what == gensym("caption")) {
        jbox_show_caption(box(x));
    } else if (what == gensym("cursor")) {
        jmouse_setcursor(view, box(x), x->cursor);
    } else if (what == gensym("edit")) {
        // Starts an edit of this box in the view, with "typed" as the inserted text.
        object_method(view, gensym("insertboxtext"), x, "typed");
    } else if (what == gensym("free")) {
        object_free(x); // the host must not touch the box afterwards
    }
}

void uitest_mousedrag(uitest_instance *x, void *, point p, int32_t modifiers) {
    object_post(x, "mousedrag %g %g %d", p.x, p.y, static_cast<int>(modifiers));
}

void uitest_mousedragdelta(uitest_instance *x, void *, point p, int32_t modifiers) {
    object_post(x, "mousedragdelta %g %g %d", p.x, p.y, static_cast<int>(modifiers));
}

void uitest_mouseup(uitest_instance *x, void *, point p, int32_t) {
    object_post(x, "mouseup %g %g", p.x, p.y);
    // Delta mode is cleared on every release, whether or not a drag enabled it.
    jbox_set_mousedragdelta(box(x), 0);
}

void uitest_mousemove(uitest_instance *x, void *view, point p, int32_t) {
    object_post(x, "mousemove %g %g", p.x, p.y);
    // Over the swatch strip (x below 16, the left text margin) the "cursor" attribute applies;
    // elsewhere the arrow is shown.
    jmouse_setcursor(view, box(x), p.x < 16 ? x->cursor : cursor_arrow);
    if (x->onclick == gensym("caption"))
        jbox_show_caption(box(x));
}

void uitest_mouseleave(uitest_instance *x, void *view, point, int32_t) {
    object_post(x, "mouseleave");
    // On leaving, the cursor and the caption are both reset, undoing what mousemove may have set.
    jmouse_setcursor(view, box(x), cursor_arrow);
    jbox_hide_caption(box(x));
}

void uitest_mousedoubleclick(uitest_instance *x, void *, point p, int32_t) {
    object_post(x, "mousedoubleclick %g %g", p.x, p.y);
}

void uitest_focusgained(uitest_instance *x, void *) { object_post(x, "focusgained"); }
void uitest_focuslost(uitest_instance *x, void *) { object_post(x, "focuslost"); }

int32_t uitest_key(uitest_instance *x, void *view, int32_t code, int32_t, int32_t character) {
    object_post(x, "key %d %d", static_cast<int>(code), static_cast<int>(character));
    // Only printable ASCII (32 to 126) is inserted into the box. Other keys return 0 and are not
    // inserted.
    if (character < 32 || character > 126)
        return 0;
    char text[2] = {static_cast<char>(character), 0};
    // The character becomes a one-character, zero-terminated string, so typing starts an edit with
    // that character.
    object_method(view, gensym("insertboxtext"), x, text);
    return 1;
}

int32_t uitest_keyfilter(uitest_instance *x, void *view, int32_t *code, int32_t *, int32_t *character) {
    object_post(x, "keyfilter %d %d", static_cast<int>(*code), static_cast<int>(*character));
    // Returns at once after freeing, so nothing below touches x.
    if (*character == '~') { // frees itself while it is edited
        object_free(x);
        return 1;
    }
    // Return and tab end the edit and keep what was typed; 0 is returned for these. The result
    // atom only receives the reply.
    if (*code == keycode_return || *code == keycode_tab) {
        atom result;
        object_method_typed(view, gensym("endeditbox"), 0, nullptr, &result);
        return 0;
    }
    if (*code == keycode_escape) {
        // The stored value is written back into the field before the edit ends, so whatever is
        // read from the field at that point is the old value.
        show_value(x);
        atom result;
        object_method_typed(view, gensym("endeditbox"), 0, nullptr, &result);
        return 0;
    }
    // Every other key returns 1.
    return 1;
}

void uitest_enter(uitest_instance *x) {
    char *text = nullptr;
    int32_t size = 0;
    // Fetches the field's current text. A null pointer is posted as "(none)" and leaves "value"
    // unchanged.
    object_method(jbox_get_textfield(box(x)), gensym("gettextptr"), &text, &size);
    object_post(x, "enter %s", text ? text : "(none)");
    if (text)
        object_attr_setsym(x, gensym("value"), gensym(text));
}

void uitest_getcaptioninfo(uitest_instance *x, char *buffer, int32_t size, int32_t *a, int32_t *b, int32_t *c,
                           int32_t *d) {
    // The caption text is limited to the size the caller gave. The four numbers are fixed at 1, 2,
    // 3 and 4, so a test can see they arrive in order.
    snprintf_zero(buffer, static_cast<size_t>(size), "caption of %s", x->value->s_name);
    *a = 1;
    *b = 2;
    *c = 3;
    *d = 4;
}

void uitest_assist(uitest_instance *, void *, int32_t io, int32_t, char *text) {
    // Text for inlets versus everything else, copied within the host's assist buffer size.
    strncpy_zero(text, io == assist_inlet ? "Messages to the box" : "Nothing comes out", box_assist_size);
}

// ---- User messages that call the helpers ----------------------------------

void uitest_measure(uitest_instance *x, symbol *text) {
    jfont *font = box_font(x);
    double w = 0, h = 0;
    // The sizes are posted to four decimals, so font metric differences show up in tests.
    jfont_text_measure(font, text->s_name, &w, &h);
    jfont_destroy(font);
    object_post(x, "measure %s: %.4f %.4f", text->s_name, w, h);
}

// layout TEXT WIDTH: the whole characters of TEXT that fit WIDTH, and the
// box of the last of them.
void uitest_layout(uitest_instance *x, symbol *text, double width) {
    jfont *font = box_font(x);
    jtextlayout *l = jtextlayout_create();
    // The layout is placed at x 10 with height 20 and the given width. A narrower width yields
    // fewer characters.
    jtextlayout_set(l, text->s_name, font, 10, 0, width, 20, jtextlayout_justify_left, jtextlayout_flag_measure);
    int32_t n = jtextlayout_getnumchars(l);
    rect last{0, 0, 0, 0};
    // With no characters, the code is -1 and the box stays at zeros.
    int32_t code = n > 0 ? jtextlayout_getchar(l, n - 1) : -1;
    if (n > 0)
        jtextlayout_getcharbox(l, n - 1, &last);
    object_post(x, "layout %s in %g: %d chars, last %d at %.4f %.4f %.4f %.4f, beyond %d %d", text->s_name, width,
                static_cast<int>(n), static_cast<int>(code), last.x, last.y, last.width, last.height,
                static_cast<int>(jtextlayout_getchar(l, n)),
                static_cast<int>(jtextlayout_getcharbox(l, n, &last)));
    jtextlayout_destroy(l);
    jfont_destroy(font);
}

void uitest_sort(uitest_instance *x, symbol *, int32_t argc, atom *argv) {
    symbol *names[16];
    // At most 16 symbols are taken into the fixed array; later arguments are ignored.
    int32_t n = std::min<int32_t>(argc, 16);
    for (int32_t i = 0; i < n; ++i)
        names[i] = atom_getsym(&argv[i]);
    symbolarray_sort(n, names);
    char line[512] = "sorted:";
    for (int32_t i = 0; i < n; ++i) {
        // strncat_zero is given the full 512-byte size of line, so a long list is bounded by the
        // buffer.
        strncat_zero(line, " ", sizeof line);
        strncat_zero(line, names[i]->s_name, sizeof line);
    }
    object_post(x, "%s", line);
}

// cut TEXT N: TEXT copied, formatted and appended into N bytes.
void uitest_cut(uitest_instance *x, symbol *text, int32_t size) {
    char copied[64], formatted[64], appended[64] = "";
    // The size is clamped into 1 to 64, the size of each buffer: 0 becomes 1 and 200 becomes 64.
    // No helper is told of more room than exists.
    size_t n = static_cast<size_t>(std::clamp<int32_t>(size, 1, 64));
    strncpy_zero(copied, text->s_name, n);
    snprintf_zero(formatted, n, "%s", text->s_name);
    // appended starts empty, so this append is the whole of its content and can be compared with
    // the other two.
    strncat_zero(appended, text->s_name, n);
    object_post(x, "cut to %d: [%s] [%s] [%s]", static_cast<int>(n), copied, formatted, appended);
}

void uitest_fpclass(uitest_instance *x, double v) {
    // Classifies v and -v, and also constants infinity and NaN, so one message covers the signed
    // and special cases.
    object_post(x, "fpclass %d %d %d %d", static_cast<int>(crt_fpclass(v)), static_cast<int>(crt_fpclass(-v)),
                static_cast<int>(crt_fpclass(INFINITY)), static_cast<int>(crt_fpclass(NAN)));
}

void uitest_editable(uitest_instance *x, int32_t on) {
    // Any nonzero argument becomes 1 on the field's "editable" attribute.
    object_attr_setchar(jbox_get_textfield(box(x)), cs()->s_editable, static_cast<char>(on != 0));
}

void uitest_setrect(uitest_instance *x, double left, double top, double width, double height) {
    rect r{left, top, width, height};
    quarn_err e = jbox_set_rect_for_sym(box(x), cs()->s_patching_rect, &r);
    // r is posted after the call, so any value the call wrote back into it shows next to the error
    // code.
    object_post(x, "setrect gave %d: %g %g %g %g", static_cast<int>(e), r.x, r.y, r.width, r.height);
}

// Every call with a NULL context, surface, font, layout, box or field, and
// images of sizes the host refuses.
void uitest_nulls(uitest_instance *x) {
    jrgba c{0, 0, 0, 1};
    rect r{0, 0, 0, 0};
    // a, b, d and e start at 1, so the post shows whether the measure and margin getters wrote
    // anything for a null font or field.
    double a = 1, b = 1, d = 1, e = 1;
    jgraphics_set_source_jrgba(nullptr, &c);
    jgraphics_set_source_rgba(nullptr, 0, 0, 0, 1);
    jgraphics_set_source_surface(nullptr, nullptr, 0, 0);
    jgraphics_set_line_width(nullptr, 1);
    jgraphics_move_to(nullptr, 0, 0);
    jgraphics_line_to(nullptr, 1, 1);
    jgraphics_rel_line_to(nullptr, 1, 1);
    jgraphics_close_path(nullptr);
    jgraphics_rectangle(nullptr, 0, 0, 1, 1);
    jgraphics_rectangle_rounded(nullptr, 0, 0, 1, 1, 1, 1);
    jgraphics_fill(nullptr);
    jgraphics_fill_preserve(nullptr);
    jgraphics_stroke(nullptr);
    jgraphics_stroke_preserve(nullptr);
    jgraphics_destroy(nullptr);
    jgraphics_surface_destroy(nullptr);
    // Each call that returns null adds 1. The image cases are a zero width, a negative height, a
    // width of 100000 and a format of 7.
    int refused = !jgraphics_create(nullptr) + !jgraphics_image_surface_create(0, 0, 10) +
                  !jgraphics_image_surface_create(0, 10, -1) + !jgraphics_image_surface_create(0, 100000, 10) +
                  !jgraphics_image_surface_create(7, 10, 10) + !jfont_create(nullptr, 0, 0, 0) +
                  !jfont_create(nullptr, 0, 0, NAN) + !jtextlayout_withbgcolor(nullptr, &c) +
                  !patcherview_get_jgraphics(nullptr);
    jfont_text_measure(nullptr, "M", &a, &b);
    jfont_destroy(nullptr);
    jtextlayout_set(nullptr, "x", nullptr, 0, 0, 1, 1, 0, 0);
    jtextlayout_settextcolor(nullptr, &c);
    jtextlayout_draw(nullptr, nullptr);
    jtextlayout_destroy(nullptr);
    // Sums what the layout queries return for a null layout, plus 1 if the box query reports an
    // error.
    int answers = jtextlayout_getnumchars(nullptr) + jtextlayout_getchar(nullptr, 0) +
                  (jtextlayout_getcharbox(nullptr, 0, &r) != err_none);
    jbox_redraw(nullptr);
    jbox_free(nullptr);
    jbox_ready(nullptr);
    jbox_show_caption(nullptr);
    jbox_hide_caption(nullptr);
    jbox_set_mousedragdelta(nullptr, 1);
    // Errors from the rect calls add to refused, including a rect asked for under an unknown name
    // on this real box.
    refused += !jbox_get_textfield(nullptr) + (jbox_get_rect_for_view(nullptr, nullptr, &r) != err_none) +
               (jbox_get_rect_for_sym(box(x), gensym("nowhere"), &r) != err_none) +
               (jbox_set_rect_for_sym(nullptr, cs()->s_patching_rect, &r) != err_none);
    textfield_set_textmargins(nullptr, 1, 1, 1, 1);
    textfield_get_textmargins(nullptr, &a, &b, &d, &e);
    textfield_set_textcolor(nullptr, &c);
    textfield_get_textcolor(nullptr, &c);
    textfield_set_editonclick(x, 1); // no text field
    object_post(x, "nulls: %d refused, answers %d, measured %g %g, margins %g %g %g %g", refused, answers, a, b, a,
                b, d, e);
}

} // namespace

void uitest_setup() {
    // Instances take a saved-state dictionary from the argument list, which uitest_new requires.
    class_record *c = class_new("uitest", QUARN_METHOD(uitest_new), QUARN_METHOD(uitest_free),
                                sizeof(uitest_instance), nullptr, argtype_list, argtype_end);
    c->c_flags |= class_flag_saved_state;
    // Gives the class a text field, which uitest_new then configures.
    jbox_initclass(c, jbox_class_textfield);
    struct Binding {
        method m;
        const char *name;
    };
    // Each host callback is bound with a private argument type, so the host calls them directly
    // rather than users sending them as messages.
    for (Binding b : {Binding{QUARN_METHOD(uitest_paint), "paint"},
                      Binding{QUARN_METHOD(uitest_getdrawparams), "getdrawparams"},
                      Binding{QUARN_METHOD(uitest_oksize), "oksize"},
                      Binding{QUARN_METHOD(uitest_patchlineupdate), "patchlineupdate"},
                      Binding{QUARN_METHOD(uitest_notify), "notify"},
                      Binding{QUARN_METHOD(uitest_mousedown), "mousedown"},
                      Binding{QUARN_METHOD(uitest_mousedrag), "mousedrag"},
                      Binding{QUARN_METHOD(uitest_mousedragdelta), "mousedragdelta"},
                      Binding{QUARN_METHOD(uitest_mouseup), "mouseup"},
                      Binding{QUARN_METHOD(uitest_mousemove), "mousemove"},
                      Binding{QUARN_METHOD(uitest_mouseleave), "mouseleave"},
                      Binding{QUARN_METHOD(uitest_mousedoubleclick), "mousedoubleclick"},
                      Binding{QUARN_METHOD(uitest_focusgained), "focusgained"},
                      Binding{QUARN_METHOD(uitest_focuslost), "focuslost"},
                      Binding{QUARN_METHOD(uitest_key), "key"},
                      Binding{QUARN_METHOD(uitest_keyfilter), "keyfilter"},
                      Binding{QUARN_METHOD(uitest_enter), "enter"},
                      Binding{QUARN_METHOD(uitest_getcaptioninfo), "getcaptioninfo"},
                      Binding{QUARN_METHOD(uitest_assist), "assist"}})
        class_addmethod(c, b.m, b.name, argtype_private, argtype_end);
    // User messages get typed arguments; "nulls" takes none.
    class_addmethod(c, QUARN_METHOD(uitest_measure), "measure", argtype_symbol, argtype_end);
    class_addmethod(c, QUARN_METHOD(uitest_layout), "layout", argtype_symbol, argtype_float, argtype_end);
    class_addmethod(c, QUARN_METHOD(uitest_sort), "sort", argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(uitest_cut), "cut", argtype_symbol, argtype_long, argtype_end);
    class_addmethod(c, QUARN_METHOD(uitest_fpclass), "fpclass", argtype_float, argtype_end);
    class_addmethod(c, QUARN_METHOD(uitest_setrect), "setrect", argtype_float, argtype_float, argtype_float,
                    argtype_float, argtype_end);
    class_addmethod(c, QUARN_METHOD(uitest_nulls), "nulls", argtype_end);
    class_addmethod(c, QUARN_METHOD(uitest_editable), "editable", argtype_long, argtype_end);

    using U = uitest_instance;
    symbol *sym = cs()->s_symbol, *f64 = cs()->s_float64, *lng = cs()->s_long;
    class_addattr(c, attr_offset_new("onclick", sym, 0, nullptr, nullptr, offsetof(U, onclick)));
    class_attr_addattr_parse(c, "onclick", "default", sym, 0, "none");
    // An array of up to 8 symbols. The host stores the count at entries_count and the symbols at
    // entries.
    class_addattr(c, attr_offset_array_new("entries", sym, 8, 0, nullptr, nullptr, offsetof(U, entries_count),
                                           offsetof(U, entries)));
    class_attr_addattr_parse(c, "entries", "default", sym, 0, "alpha beta gamma");
    class_addattr(c, attr_offset_array_new("color", f64, 4, 0, nullptr, nullptr, 0, offsetof(U, color)));
    // Stores the 4 numbers through jgraphics_attr_setrgba into the jrgba field. The array count
    // offset is 0 here, unlike entries.
    object_method(class_attr_get(c, gensym("color")), cs()->s_setmethod, cs()->s_set, jgraphics_attr_setrgba);
    class_attr_addattr_parse(c, "color", "defaultname", f64, 0, "0.2 0.4 0.6 1.");
    class_attr_addattr_parse(c, "color", "style", sym, 0, "rgba");
    class_addattr(c, attr_offset_array_new("bgcolor", f64, 4, 0, nullptr, nullptr, 0, offsetof(U, bgcolor)));
    object_method(class_attr_get(c, gensym("bgcolor")), cs()->s_setmethod, cs()->s_set, jgraphics_attr_setrgba);
    class_attr_addattr_parse(c, "bgcolor", "defaultname", f64, 0, "0.9 0.9 0.9 1.");
    // Also registers bgcolor under "control_text_bg" as its default colour.
    class_parameter_register_default_color(c, gensym("bgcolor"), gensym("control_text_bg"));
    class_addattr(c, attr_offset_new("cursor", lng, 0, nullptr, nullptr, offsetof(U, cursor)));
    class_attr_addattr_parse(c, "cursor", "default", lng, 0, "5");
    // "value" and "clickedit" have setters, so changing either also updates the text field.
    class_addattr(c, attr_offset_new("value", sym, 0, nullptr, QUARN_METHOD(uitest_value_set), offsetof(U, value)));
    class_attr_addattr_parse(c, "value", "default", sym, 0, "hello");
    class_addattr(c, attr_offset_new("clickedit", cs()->s_char, 0, nullptr, QUARN_METHOD(uitest_clickedit_set),
                                     offsetof(U, clickedit)));
    class_attr_addattr_parse(c, "clickedit", "default", cs()->s_char, 0, "0");
    // These six attributes are saved with the box. "cursor" is not among them.
    for (const char *saved : {"onclick", "entries", "color", "bgcolor", "value", "clickedit"})
        class_attr_addattr_parse(c, saved, "save", lng, 0, "1");
    // The default size of 150 by 20 is what the margins and paint positions are laid out for.
    class_attr_addattr_parse(c, "patching_rect", "default", f64, 0, "0. 0. 150. 20.");

    class_register(cs()->s_box, c);
    // Assigned only after registration succeeds in order. uitest_new reads it to allocate
    // instances.
    uitest_class = c;
}
