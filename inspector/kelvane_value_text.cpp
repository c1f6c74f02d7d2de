// kelvane: the texts of the inspected value: the whole value, the answer to
// "tostring", and the deferred refresh that puts the text into the box's
// text field.
#include "kelvane.h"

namespace {

// The decimals of a float text: those a number drag fixes, else automatic.
int32_t kelvane_text_decimals(kelvane_instance *x)
{
    return x->drag_decimals != 0 ? x->drag_decimals : -1;
}

} // namespace

int kelvane_is_single_float(kelvane_instance *x)
{
    return kelvane_automatic_is(x, style_float) || x->displaymode == displaymode_float;
}

int kelvane_is_multi_float(kelvane_instance *x)
{
    return x->displaymode == displaymode_multi_float || kelvane_automatic_is(x, style_multi_float);
}

int kelvane_is_multi_int(kelvane_instance *x)
{
    return x->displaymode == displaymode_multi_int || kelvane_automatic_is(x, style_multi_int);
}

void kelvane_value_text(kelvane_instance *x, char **text)
{
    *text = NULL;
    void *first = kelvane_first_target(x);
    if (first == NULL)
        return;
    atom *atoms = NULL;
    int32_t count = kelvane_get_atoms(first, x->attr, &atoms);
    if (count > 0) {
        size_t length = 0;
        // A new text, the caller's to free.
        atom_gettext(count, atoms, &length, text, kelvane_gettext_flags);
    }
    if (atoms != NULL)
        sysmem_freeptr(atoms);
}

void kelvane_tostring(kelvane_instance *x, char *buffer, int32_t size)
{
    if (buffer == NULL || size <= 0)
        return;
    void *first = kelvane_first_target(x);
    if (first == NULL || object_attr_get(first, x->attr) == NULL)
        return;

    if (kelvane_is_single_float(x)) {
        kelvane_format_float(object_attr_getfloat(first, x->attr), buffer,
                             kelvane_text_decimals(x), size);
    } else if (kelvane_is_multi_float(x)) {
        atom *atoms = NULL;
        int32_t count = kelvane_get_atoms(first, x->attr, &atoms);
        x->element_count = count;
        if (count > 0 && x->element_index >= 0 && x->element_index < count)
            kelvane_format_float(atom_getfloat(atoms + x->element_index), buffer,
                                 kelvane_text_decimals(x), size);
        if (atoms != NULL)
            sysmem_freeptr(atoms);
    } else if (kelvane_is_multi_int(x)) {
        atom *atoms = NULL;
        int32_t count = kelvane_get_atoms(first, x->attr, &atoms);
        if (count > 0 && x->element_index >= 0 && x->element_index < count)
            snprintf_zero(buffer, (size_t)size, "%ld", (long)atom_getlong(atoms + x->element_index));
        if (atoms != NULL)
            sysmem_freeptr(atoms);
    } else if (x->display_style == style_int || x->displaymode == displaymode_int) {
        snprintf_zero(buffer, (size_t)size, "%ld", (long)object_attr_getlong(first, x->attr));
    } else {
        char *text = NULL;
        kelvane_value_text(x, &text);
        if (text != NULL) {
            strncpy_zero(buffer, text, (size_t)size);
            sysmem_freeptr(text);
        }
    }
}

void kelvane_show_value_text(kelvane_instance *x)
{
    void *field = jbox_get_textfield(&x->box);
    char buffer[kelvane_refresh_buffer_size] = "";
    if (kelvane_is_number(x)) {
        object_method(x, kelvane_sym_tostring, buffer, (int32_t)sizeof buffer);
        if (field != NULL)
            object_method(field, kelvane_symbols->s_settext, buffer);
    } else {
        // The whole value, however long: the field's text may be edited and
        // committed, so it never holds a cut value.
        char *text = NULL;
        kelvane_value_text(x, &text);
        if (field != NULL)
            object_method(field, kelvane_symbols->s_settext, text ? text : "");
        if (text != NULL)
            sysmem_freeptr(text);
    }
}

void kelvane_refresh_text(kelvane_instance *x)
{
    kelvane_show_value_text(x);
    jbox_redraw(&x->box);
}
