// kelvane: the effective display style, from "displaymode" or, in the
// Automatic mode, from the first target's attribute; the text field's set-up
// for it; and whether the targets hold different values.
#include "kelvane.h"

namespace {

// The style a forced display mode gives (Automatic: text).
int32_t kelvane_forced_style(int32_t displaymode)
{
    switch (displaymode) {
    case displaymode_int: return style_int;
    case displaymode_float: return style_float;
    case displaymode_multi_int: return style_multi_int;
    case displaymode_multi_float: return style_multi_float;
    case displaymode_rgba:
    case displaymode_argb: return style_color;
    case displaymode_checkbox: return style_checkbox;
    default: return style_text; // Automatic without the attribute, List
    }
}

// The value's atom count; 0 when it has none. The copy is freed at once.
int32_t kelvane_value_count(void *target, symbol *name)
{
    atom *atoms = NULL;
    int32_t count = kelvane_get_atoms(target, name, &atoms);
    if (atoms != NULL)
        sysmem_freeptr(atoms);
    return count;
}

// The Automatic table: the attribute's "style" first, then its size and
// type. n is the size query's bound, or the value's count when the bound
// allows several and the value holds some.
int32_t kelvane_automatic_style(kelvane_instance *x, void *first, void *attribute)
{
    symbol *style = object_attr_getsym(attribute, kelvane_symbols->s_style);
    if (style == gensym("onoff"))
        return style_checkbox;
    if (style == gensym("rgba"))
        return style_color;
    if (style == kelvane_symbols->s_enum)
        return style_enum_value;
    if (style == gensym("enumindex"))
        return style_enum_index;

    intptr_t n = (intptr_t)object_method(attribute, kelvane_symbols->s_getsize);
    if (n > 1) {
        int32_t count = kelvane_value_count(first, x->attr);
        if (count > 0)
            n = count;
    }
    if (n > 4)
        return style_text;

    symbol *type = (symbol *)object_method(attribute, kelvane_symbols->s_gettype);
    bool floating = type == kelvane_symbols->s_float64 || type == kelvane_symbols->s_float32;
    bool integer = type == kelvane_symbols->s_char || type == kelvane_symbols->s_long;
    if (n >= 2) {
        if (floating)
            return style_multi_float;
        return integer ? style_multi_int : style_text;
    }
    if (floating)
        return style_float;
    if (integer)
        return style_int;
    return type == kelvane_symbols->s_atom ? style_text : style_symbol;
}

// Number styles take no click editing and keep return and tab to the box;
// the others edit on click exactly when the value is editable.
void kelvane_setup_field_for_style(void *field, int32_t style, int editable)
{
    switch (style) {
    case style_int:
    case style_float:
    case style_multi_int:
    case style_multi_float:
        textfield_set_noactivate(field, 1);
        textfield_set_editonclick(field, 0);
        textfield_set_wordwrap(field, 0);
        textfield_set_wantsreturn(field, 0);
        textfield_set_wantstab(field, 0);
        textfield_set_autoscroll(field, 1);
        break;
    default:
        textfield_set_editonclick(field, editable);
        textfield_set_noactivate(field, !editable);
        break;
    }
    object_attr_setchar(field, kelvane_symbols->s_editable, (char)(editable != 0));
}

// Two atoms hold different values: types differ, integers or symbols
// differ, floats are not equal (a NaN equals nothing). Objects are not
// compared.
bool kelvane_atoms_differ(const atom *a, const atom *b)
{
    int16_t type = atom_gettype(a);
    if (type != atom_gettype(b))
        return true;
    switch (type) {
    case atomtype_long: return atom_getlong(a) != atom_getlong(b);
    case atomtype_float: return !(atom_getfloat(a) == atom_getfloat(b));
    case atomtype_symbol: return atom_getsym(a) != atom_getsym(b);
    default: return false;
    }
}

} // namespace

void kelvane_resolve_style(kelvane_instance *x)
{
    int32_t old_style = x->display_style;
    int32_t style = style_text;
    void *field = jbox_get_textfield(&x->box);

    void *first = kelvane_first_target(x);
    void *attribute = NULL;
    if (first != NULL) {
        attribute = object_attr_get(first, x->attr);
        if (attribute != NULL && x->displaymode == displaymode_automatic) {
            style = kelvane_automatic_style(x, first, attribute);
        } else {
            style = kelvane_forced_style(x->displaymode);
        }
    }
    if (attribute != NULL) {
        int32_t count = kelvane_value_count(first, x->attr);
        if (count > 0)
            x->element_count = count;
    }
    x->display_style = style;

    int editable = kelvane_is_text_editable(x) && kelvane_targets_have_attr(x, x->attr);
    if (field != NULL)
        kelvane_setup_field_for_style(field, style, editable);
    kelvane_apply_text_colour(x, 0);
    if (editable && style != old_style)
        kelvane_update_text_margins(x);
}

void kelvane_apply_text_colour(kelvane_instance *x, int any_mode)
{
    void *field = jbox_get_textfield(&x->box);
    if (field == NULL)
        return;
    jrgba colour = x->textcolor;
    void *first = kelvane_first_target(x);
    void *attribute = first ? object_attr_get(first, x->attr) : NULL;
    bool asked = any_mode || x->displaymode == displaymode_automatic;
    if (attribute != NULL && asked && object_attr_getlong(attribute, kelvane_symbols->s_dim))
        colour.alpha *= kelvane_dim_alpha;
    textfield_set_textcolor(field, &colour);
}

int kelvane_targets_disagree(kelvane_instance *x)
{
    int32_t n = linklist_getsize(x->targets);
    if (n < 2)
        return 0;
    atom *first_atoms = NULL;
    int32_t first_count = kelvane_get_atoms(kelvane_first_target(x), x->attr, &first_atoms);

    bool differ = false;
    for (int32_t t = 1; t < n && !differ; t++) {
        atom *atoms = NULL;
        int32_t count = kelvane_get_atoms(linklist_getindex(x->targets, t), x->attr, &atoms);
        if (count != first_count)
            differ = true;
        for (int32_t i = 0; i < first_count && !differ; i++)
            differ = kelvane_atoms_differ(first_atoms + i, atoms + i);
        if (atoms != NULL)
            sysmem_freeptr(atoms);
    }
    if (first_atoms != NULL)
        sysmem_freeptr(first_atoms);
    return differ;
}
