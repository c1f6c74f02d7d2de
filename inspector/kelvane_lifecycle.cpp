// kelvane: creation from the saved state, freeing, help texts, the size rule
// and the setters with code of their own (orientation, attr, displaymode,
// attrfilter, text_width, rounded, textcolor).
#include "kelvane.h"

#include <math.h>

namespace {

// Box flags passed to jbox_new; their meaning is the host's.
constexpr int32_t kelvane_box_flags = 0x1090d;
// Texts of the "attrfilter" names made from numbers.
constexpr size_t kelvane_filter_text_size = 128;
// The size rule never makes a box narrower than this.
constexpr double kelvane_min_width = 10;

// Resizes both rectangles of the box: width times factor, height h.
void kelvane_resize(kelvane_instance *x, double factor, double h)
{
    symbol *rectangles[] = {kelvane_symbols->s_patching_rect,
                            kelvane_symbols->s_presentation_rect};
    for (symbol *which : rectangles) {
        rect r = {0, 0, 0, 0};
        if (jbox_get_rect_for_sym(&x->box, which, &r) != err_none)
            continue;
        r.width *= factor;
        r.height = h;
        // The host sends "oksize", which the resize guard lets pass.
        jbox_set_rect_for_sym(&x->box, which, &r);
    }
}

// Sets the text field up as every box starts: no click editing, one line,
// return handed to "keyfilter", never saved with the box, black text.
void kelvane_setup_textfield(kelvane_instance *x)
{
    void *field = jbox_get_textfield(&x->box);
    if (field == NULL)
        return;
    textfield_set_editonclick(field, 0);
    textfield_set_noactivate(field, 1);
    textfield_set_textmargins(field, x->text_width + 5, 3, 3, 3);
    textfield_set_wordwrap(field, 0);
    textfield_set_wantsreturn(field, 1);
    object_attr_setchar(field, gensym("dontsave"), 1);
    const jrgba black = {0, 0, 0, 1};
    textfield_set_textcolor(field, &black);
}

// Stores one attrfilter name made from an atom; false for an atom of no
// usable type.
bool kelvane_filter_name(const atom *a, symbol **name)
{
    char text[kelvane_filter_text_size];
    switch (atom_gettype(a)) {
    case atomtype_symbol:
        *name = atom_getsym(a);
        return true;
    case atomtype_long:
        snprintf_zero(text, sizeof text, "%ld", (long)atom_getlong(a));
        *name = gensym(text);
        return true;
    case atomtype_float:
        snprintf_zero(text, sizeof text, "%f", atom_getfloat(a));
        *name = gensym(text);
        return true;
    default:
        return false;
    }
}

// A clipped attribute takes only a finite number: the clip filter lets a
// symbol (read as 0) and a NaN through, and no clip makes an infinity
// finite. Anything else leaves the attribute as it was (holding `now`), with
// one console line saying why.
bool kelvane_finite_number(kelvane_instance *x, const char *name, const atom *a, double now)
{
    int16_t type = atom_gettype(a);
    if ((type == atomtype_long || type == atomtype_float) && isfinite(atom_getfloat(a)))
        return true;
    char *text = NULL;
    size_t length = 0;
    // A new text, freed below; written as it reads back, so that the
    // symbol "120" shows quoted.
    atom_gettext(1, a, &length, &text, gettext_flags_default);
    object_error(x, "%s takes a finite number, not %s; it stays %g", name, text ? text : "?",
                 now);
    if (text != NULL)
        sysmem_freeptr(text);
    return false;
}

} // namespace

void *kelvane_new(symbol *s, int16_t argc, atom *argv)
{
    (void)s;
    // Only a box made from its saved state is made at all.
    dictionary *saved = object_dictionaryarg(argc, argv);
    if (saved == NULL)
        return NULL;
    kelvane_instance *x = (kelvane_instance *)object_alloc(kelvane_class);
    if (x == NULL)
        return NULL;

    // Straight into the field: the setter would resize the saved rectangles
    // once more; when the saved state applies it again, it finds no change.
    dictionary_getlong(saved, gensym("orientation"), &x->orientation);
    jbox_new(&x->box, kelvane_box_flags, argc, argv);
    x->box.b_user = x;

    // The targets are other boxes of the patch: the list never frees them.
    x->targets = linklist_new();
    linklist_flags(x->targets, linklist_flags_keep);
    x->outlet = outlet_new(x, NULL);
    x->element_index = -1;
    x->element_count = 0;
    x->refresh_qelem = qelem_new(x, QUARN_METHOD(kelvane_refresh_text));
    kelvane_setup_textfield(x);
    x->color_proxy = object_new(kelvane_symbols->s_nobox, gensym("colorproxy"),
                                (colorproxy_callback)kelvane_color_picked, x);
    x->picker_open = 0;
    x->ellipsis.measured = 0;

    attr_dictionary_process(x, saved);
    // A saved state without "attr" still leaves a name to inspect.
    if (x->attr == NULL)
        x->attr = gensym("nothing");
    x->saved_text_width = x->text_width;
    jbox_ready(&x->box);
    return x;
}

void kelvane_free(kelvane_instance *x)
{
    jbox_free(&x->box);
    // A freed box never hears from its targets again.
    for (int32_t i = linklist_getsize(x->targets) - 1; i >= 0; i--)
        object_detach_byptr(x, linklist_getindex(x->targets, i));
    object_free(x->targets);
    qelem_free(x->refresh_qelem);
    if (x->color_proxy)
        object_free(x->color_proxy);
}

void kelvane_assist(kelvane_instance *x, void *box, int32_t io, int32_t index, char *text)
{
    (void)x;
    (void)box;
    (void)index;
    if (io == assist_inlet)
        strncpy_zero(text, "Messages In", box_assist_size);
    else
        strncpy_zero(text, "Connect to Objects whose Attribute you Want to Explore",
                     box_assist_size);
}

int32_t kelvane_oksize(kelvane_instance *x, rect *proposed)
{
    if (x->resize_guard)
        return 0;
    double h = kelvane_line_height(x);
    kelvane_update_text_margins(x);
    proposed->height = h;
    if (proposed->width < kelvane_min_width)
        proposed->width = kelvane_min_width;
    return 0;
}

int32_t kelvane_orientation_set(kelvane_instance *x, void *attribute, int32_t argc, atom *argv)
{
    (void)attribute;
    if (argc < 1 || argv == NULL)
        return 0;
    bool was_vertical = kelvane_is_vertical(x);
    x->orientation = atom_getlong(argv);
    if (x->resize_guard)
        return 0;
    // Any nonzero value is vertical: only a change of layout resizes.
    bool vertical = kelvane_is_vertical(x);
    if (vertical == was_vertical)
        return 0;
    double factor = vertical ? 0.5 : 2;

    x->resize_guard = 1;
    kelvane_resize(x, factor, kelvane_line_height(x));
    x->resize_guard = 0;
    kelvane_update_text_margins(x);
    return 0;
}

int32_t kelvane_attr_set(kelvane_instance *x, void *attribute, int32_t argc, atom *argv)
{
    (void)attribute;
    if (argc < 1 || argv == NULL)
        return 0;
    // A number gives the empty symbol, never NULL.
    x->attr = atom_getsym(argv);
    kelvane_resolve_style(x);
    kelvane_schedule_text_refresh(x);
    jbox_redraw(&x->box);
    return 0;
}

int32_t kelvane_displaymode_set(kelvane_instance *x, void *attribute, int32_t argc, atom *argv)
{
    (void)attribute;
    if (argc < 1 || argv == NULL)
        return 0;
    int32_t mode = atom_getlong(argv);
    if (mode < displaymode_automatic || mode > displaymode_checkbox)
        return 0;
    x->element_index = -1;
    x->element_count = 0;
    x->displaymode = mode;
    kelvane_resolve_style(x);
    kelvane_schedule_text_refresh(x);
    return 0;
}

int32_t kelvane_attrfilter_set(kelvane_instance *x, void *attribute, int32_t argc, atom *argv)
{
    (void)attribute;
    int32_t stored = 0;
    bool none_alone = argc == 1 && argv != NULL && atom_gettype(argv) == atomtype_symbol &&
                      atom_getsym(argv) == kelvane_symbols->s_none;
    if (argc > 0 && argv != NULL && !none_alone) {
        int32_t n = argc < kelvane_attrfilter_capacity ? argc : kelvane_attrfilter_capacity;
        for (int32_t i = 0; i < n; i++) {
            if (kelvane_filter_name(argv + i, &x->attrfilter[stored]))
                stored++;
        }
    }
    if (stored == 0) {
        x->attrfilter[0] = kelvane_symbols->s_none;
        stored = 1;
    }
    x->attrfilter_count = stored;
    return 0;
}

int32_t kelvane_text_width_set(kelvane_instance *x, void *attribute, int32_t argc, atom *argv)
{
    (void)attribute;
    if (argc < 1 || argv == NULL || !kelvane_finite_number(x, "text_width", argv, x->text_width))
        return 0;
    x->text_width = atom_getfloat(argv);
    kelvane_update_text_margins(x);
    return 0;
}

int32_t kelvane_rounded_set(kelvane_instance *x, void *attribute, int32_t argc, atom *argv)
{
    (void)attribute;
    if (argc < 1 || argv == NULL || !kelvane_finite_number(x, "rounded", argv, x->rounded))
        return 0;
    x->rounded = atom_getfloat(argv);
    return 0;
}

int32_t kelvane_textcolor_set(kelvane_instance *x, void *attribute, int32_t argc, atom *argv)
{
    // The host's colour setter stores it; the value text takes it at once,
    // as the label does.
    jgraphics_attr_setrgba(x, attribute, argc, argv);
    kelvane_apply_text_colour(x, 0);
    return 0;
}
