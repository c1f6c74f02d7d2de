/* Quarn host interface: drawing contexts, image surfaces, colours, fonts and
 * text layout.
 *
 * Model. A box draws only inside "paint", into the graphics context that
 * patcherview_get_jgraphics gives for the view being painted; that context is
 * the host's and the box never destroys it. Everything else a box makes here
 * is its own and goes before the paint returns: fonts (jfont_create ..
 * jfont_destroy), text layouts (jtextlayout_create or jtextlayout_withbgcolor
 * .. jtextlayout_destroy), image surfaces (jgraphics_image_surface_create ..
 * jgraphics_surface_destroy) and the contexts drawing into them
 * (jgraphics_create .. jgraphics_destroy; destroy the context before its
 * surface).
 *
 * Coordinates are doubles in pixels, origin at the top-left corner of the
 * box (or of the image), x to the right, y downwards. Shapes are added to the
 * context's current path; fill and stroke paint the path and clear it (the
 * _preserve forms keep it).
 *
 * Every call accepts NULL for its context, surface, font or layout and then
 * does nothing (a query gives 0 or NULL).
 *
 * All calls here are [ui].
 */
#ifndef QUARN_GRAPHICS_H
#define QUARN_GRAPHICS_H

#include "quarn_types.h"

QUARN_EXTERN_C_BEGIN

/* ---- Geometry and colour --------------------------------------------- */

/* A colour: red, green, blue and alpha, each 0..1. Colour attributes are
 * arrays of four "float64" in this order. */
typedef struct jrgba {
    double red;
    double green;
    double blue;
    double alpha;
} jrgba;

/* A rectangle: position of its top-left corner, then its size. */
typedef struct rect {
    double x;
    double y;
    double width;
    double height;
} rect;

/* A point. The mouse messages pass it by value, in box coordinates. */
typedef struct point {
    double x;
    double y;
} point;

/* Nonzero when p lies in r; the left and top edges count as inside, the
 * right and bottom edges do not. */
QUARN_API int jgraphics_ptinrect(point p, rect r);

/* The four atoms of a colour: red, green, blue, alpha as float atoms.
 * atoms must have room for 4. */
QUARN_API quarn_err jrgba_to_atoms(const jrgba *c, atom *atoms);

/* The colour value of an attribute of x: its first four values as red,
 * green, blue, alpha. An attribute with fewer than four values fills the
 * components it has and leaves the others as they were; a missing attribute
 * leaves *c untouched and gives err_not_found. */
QUARN_API quarn_err object_attr_getjrgba(void *x, symbol *name, jrgba *c);

/* The host's setter for colour attributes, bound with
 * object_method(class_attr_get(c, name), "setmethod", "set", jgraphics_attr_setrgba):
 * stores up to four values (red, green, blue, alpha), each clipped to 0..1;
 * components not given keep their values. Returns 0. */
QUARN_API int32_t jgraphics_attr_setrgba(void *x, void *attribute, int32_t argc, atom *argv);

/* ---- Contexts and surfaces -------------------------------------------- */

typedef struct jgraphics jgraphics; /* a drawing context */
typedef struct jsurface jsurface;   /* an image surface */

enum {
    jgraphics_format_argb32 = 0 /* 8 bits per channel with alpha, premultiplied */
};

/* A new image, transparent black. NULL when width or height is not
 * positive, or the image would be too large (more than 16384 pixels a side).
 * Release with jgraphics_surface_destroy. */
QUARN_API jsurface *jgraphics_image_surface_create(int32_t format, int32_t width, int32_t height);
QUARN_API void jgraphics_surface_destroy(jsurface *s);
/* A new context drawing into s, or NULL. Release with jgraphics_destroy,
 * before the surface. */
QUARN_API jgraphics *jgraphics_create(jsurface *s);
QUARN_API void jgraphics_destroy(jgraphics *g);

/* Source of the next fill or stroke. */
QUARN_API void jgraphics_set_source_jrgba(jgraphics *g, const jrgba *c);
QUARN_API void jgraphics_set_source_rgba(jgraphics *g, double red, double green, double blue,
                                         double alpha);
/* The image's pixels, its top-left corner at (x, y). */
QUARN_API void jgraphics_set_source_surface(jgraphics *g, jsurface *s, double x, double y);

QUARN_API void jgraphics_set_line_width(jgraphics *g, double width);

/* ---- Paths ------------------------------------------------------------ */

QUARN_API void jgraphics_move_to(jgraphics *g, double x, double y);
QUARN_API void jgraphics_line_to(jgraphics *g, double x, double y);
QUARN_API void jgraphics_rel_line_to(jgraphics *g, double dx, double dy);
QUARN_API void jgraphics_close_path(jgraphics *g);
QUARN_API void jgraphics_rectangle(jgraphics *g, double x, double y, double width, double height);
/* A rectangle with rounded corners; each corner is a quarter ellipse
 * ovalwidth wide and ovalheight high (0 gives square corners). */
QUARN_API void jgraphics_rectangle_rounded(jgraphics *g, double x, double y, double width,
                                           double height, double ovalwidth, double ovalheight);

/* Paint the path (fill: its inside, by the non-zero winding rule; stroke: its
 * outline at the line width), then clear it. */
QUARN_API void jgraphics_fill(jgraphics *g);
QUARN_API void jgraphics_fill_preserve(jgraphics *g);
QUARN_API void jgraphics_stroke(jgraphics *g);
QUARN_API void jgraphics_stroke_preserve(jgraphics *g);

/* ---- Fonts ------------------------------------------------------------ */

typedef struct jfont jfont;

enum {
    jgraphics_font_slant_normal = 0,
    jgraphics_font_slant_italic = 1
};
enum {
    jgraphics_font_weight_normal = 0,
    jgraphics_font_weight_bold = 1
};

/* A new font of that family, slant, weight and size in pixels (NULL name:
 * the host's default family). Release with jfont_destroy. */
QUARN_API jfont *jfont_create(const char *family, int32_t slant, int32_t weight, double size);
QUARN_API void jfont_destroy(jfont *f);
/* The logical extent of the text set on one line in the font, in pixels:
 * its advance width and its line height. */
QUARN_API void jfont_text_measure(jfont *f, const char *text, double *width, double *height);

/* ---- Text layout ------------------------------------------------------ */

typedef struct jtextlayout jtextlayout;

/* Justification bits of jtextlayout_set: one horizontal, at most one
 * vertical (none: top). */
enum {
    jtextlayout_justify_left = 0x01,
    jtextlayout_justify_right = 0x02,
    jtextlayout_justify_hcentered = 0x04,
    jtextlayout_justify_top = 0x08,
    jtextlayout_justify_bottom = 0x10,
    jtextlayout_justify_vcentered = 0x20
};

/* Layout flags of jtextlayout_set. */
enum {
    jtextlayout_flag_measure = 0x01, /* count and place only the whole characters that fit the width */
    jtextlayout_flag_clip = 0x02     /* drawing is clipped to the layout's rectangle */
};

/* A new, empty layout; text colour opaque black. Release with
 * jtextlayout_destroy. */
QUARN_API jtextlayout *jtextlayout_create(void);
/* A new layout for measuring text as it would show on the background bg in
 * the context g (NULL when g is NULL). Release with jtextlayout_destroy. */
QUARN_API jtextlayout *jtextlayout_withbgcolor(jgraphics *g, const jrgba *bg);
QUARN_API void jtextlayout_destroy(jtextlayout *l);

/* Lays the text out on one line (never wrapped, never cut with an ellipsis)
 * in the rectangle (x, y, width, height) with the font (the layout keeps a
 * copy; the caller may destroy the font afterwards). */
QUARN_API void jtextlayout_set(jtextlayout *l, const char *text, jfont *font, double x, double y,
                               double width, double height, int32_t justification,
                               int32_t flags);
QUARN_API void jtextlayout_settextcolor(jtextlayout *l, const jrgba *c);
QUARN_API void jtextlayout_draw(jtextlayout *l, jgraphics *g);

/* The number of whole characters (not bytes) that fit the layout's width;
 * all of them when the layout was set without jtextlayout_flag_measure. */
QUARN_API int32_t jtextlayout_getnumchars(jtextlayout *l);
/* The code point of character index (from 0), or -1 when there is none. */
QUARN_API int32_t jtextlayout_getchar(jtextlayout *l, int32_t index);
/* The box of character index in layout coordinates (those given to
 * jtextlayout_set). err_bad_argument when there is no such character. */
QUARN_API quarn_err jtextlayout_getcharbox(jtextlayout *l, int32_t index, rect *box);

QUARN_EXTERN_C_END

#endif
