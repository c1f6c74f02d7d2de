// Placeholders for the user-interface calls that are not built yet: each
// does nothing and gives none. Every function here moves to the file of its
// area as it is built; this file goes when it is empty.
#include "internal.h"

extern "C" {

// Answers 0 for every point and rectangle, so a hit test never finds a point inside.
int jgraphics_ptinrect(point, rect) { return 0; }
// Writes no atoms, so the caller's array keeps whatever it held; err_generic tells the caller so.
quarn_err jrgba_to_atoms(const jrgba *, atom *) { return err_generic; }
quarn_err object_attr_getjrgba(void *, symbol *, jrgba *) { return err_generic; }
int32_t jgraphics_attr_setrgba(void *, void *, int32_t, atom *) { return 0; }
// Gives null for every size and format. The drawing calls below take any pointer, null included,
// and touch nothing.
jsurface *jgraphics_image_surface_create(int32_t, int32_t, int32_t) { return nullptr; }
void jgraphics_surface_destroy(jsurface *) {}
jgraphics *jgraphics_create(jsurface *) { return nullptr; }
void jgraphics_destroy(jgraphics *) {}
void jgraphics_set_source_jrgba(jgraphics *, const jrgba *) {}
void jgraphics_set_source_rgba(jgraphics *, double, double, double, double) {}
void jgraphics_set_source_surface(jgraphics *, jsurface *, double, double) {}
void jgraphics_set_line_width(jgraphics *, double) {}
void jgraphics_move_to(jgraphics *, double, double) {}
void jgraphics_line_to(jgraphics *, double, double) {}
void jgraphics_rel_line_to(jgraphics *, double, double) {}
void jgraphics_close_path(jgraphics *) {}
void jgraphics_rectangle(jgraphics *, double, double, double, double) {}
void jgraphics_rectangle_rounded(jgraphics *, double, double, double, double, double, double) {}
void jgraphics_fill(jgraphics *) {}
void jgraphics_fill_preserve(jgraphics *) {}
void jgraphics_stroke(jgraphics *) {}
void jgraphics_stroke_preserve(jgraphics *) {}
// Gives a null font for any name, slant, weight and size; the font and layout calls below accept
// it.
jfont *jfont_create(const char *, int32_t, int32_t, double) { return nullptr; }
void jfont_destroy(jfont *) {}
// Zeroes each size it is given a place for and skips a null pointer, so a caller that reads width
// or height afterwards gets 0, not its old value.
void jfont_text_measure(jfont *, const char *, double *width, double *height) {
    if (width)
        *width = 0;
    if (height)
        *height = 0;
}
jtextlayout *jtextlayout_create(void) { return nullptr; }
jtextlayout *jtextlayout_withbgcolor(jgraphics *, const jrgba *) { return nullptr; }
void jtextlayout_destroy(jtextlayout *) {}
void jtextlayout_set(jtextlayout *, const char *, jfont *, double, double, double, double, int32_t,
                     int32_t) {}
void jtextlayout_settextcolor(jtextlayout *, const jrgba *) {}
void jtextlayout_draw(jtextlayout *, jgraphics *) {}
// With 0 characters and -1 for any index, a caller's loop over the characters runs no times.
int32_t jtextlayout_getnumchars(jtextlayout *) { return 0; }
int32_t jtextlayout_getchar(jtextlayout *, int32_t) { return -1; }
// Refuses every index with err_bad_argument and leaves the rectangle unwritten.
quarn_err jtextlayout_getcharbox(jtextlayout *, int32_t, rect *) { return err_bad_argument; }

quarn_err jbox_initclass(class_record *, int32_t) { return err_generic; }
quarn_err jbox_new(box_header *, int32_t, int32_t, atom *) { return err_generic; }
void jbox_ready(box_header *) {}
void jbox_free(box_header *) {}
void jbox_redraw(box_header *) {}
// Unlike the other jbox calls here that give a status, a notification reports success although
// nothing is passed on.
quarn_err jbox_notify(box_header *, symbol *, symbol *, void *, void *) { return err_none; }
void *jbox_get_textfield(box_header *) { return nullptr; }
// Gives a symbol rather than null, so a caller may read its name without a check.
symbol *jbox_get_fontname(box_header *) { return gensym(""); }
int32_t jbox_get_font_slant(box_header *) { return 0; }
int32_t jbox_get_font_weight(box_header *) { return 0; }
double jbox_get_fontsize(box_header *) { return 0; }
// These rectangle calls fail with err_generic without writing the rect, so a caller's rect keeps
// its old value.
quarn_err jbox_get_rect_for_view(box_header *, void *, rect *) { return err_generic; }
quarn_err jbox_get_rect_for_sym(box_header *, symbol *, rect *) { return err_generic; }
quarn_err jbox_set_rect_for_sym(box_header *, symbol *, rect *) { return err_generic; }
void jbox_set_mousedragdelta(box_header *, int32_t) {}
void jbox_show_caption(box_header *) {}
void jbox_hide_caption(box_header *) {}
void textfield_set_editonclick(void *, int32_t) {}
void textfield_set_noactivate(void *, int32_t) {}
void textfield_set_wordwrap(void *, int32_t) {}
void textfield_set_wantsreturn(void *, int32_t) {}
void textfield_set_wantstab(void *, int32_t) {}
void textfield_set_autoscroll(void *, int32_t) {}
void textfield_set_textmargins(void *, double, double, double, double) {}
// Leaves all four margins as the caller set them; textfield_get_textcolor likewise leaves the
// colour unwritten.
void textfield_get_textmargins(void *, double *, double *, double *, double *) {}
void textfield_set_textcolor(void *, const jrgba *) {}
void textfield_get_textcolor(void *, jrgba *) {}
jgraphics *patcherview_get_jgraphics(void *) { return nullptr; }
// Gives -1 for any menu and position: no item is ever chosen.
int32_t jmenu_proxy_popup(int32_t, symbol **, void *, int32_t, int32_t) { return -1; }
void jmouse_setcursor(void *, box_header *, int32_t) {}

// Gives null for any arguments: none is taken as a dictionary.
dictionary *object_dictionaryarg(int16_t, atom *) { return nullptr; }
quarn_err attr_dictionary_process(void *, dictionary *) { return err_generic; }
// Fails with err_generic and records no default colour for the class.
quarn_err class_parameter_register_default_color(class_record *, symbol *, symbol *) {
    return err_generic;
}
quarn_err object_attr_attr_setvalue(void *, symbol *, symbol *, int32_t, atom *) {
    return err_generic;
}

} // extern "C"
