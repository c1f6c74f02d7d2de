// kelvane: the target list kept in step with the cords from the outlet, the
// notifications of the targets, the colour picker's answers, and the values
// that arrive at the inlet, each written into every target.
#include "kelvane.h"

namespace {

// The attribute-object argument of an attribute notification names `attr`.
bool kelvane_names_attr(kelvane_instance *x, void *sender, void *data)
{
    if (sender == NULL || data == NULL)
        return false;
    symbol *name = (symbol *)object_method(data, kelvane_symbols->s_getname);
    return name != NULL && name == x->attr;
}

// A target left: the value text follows the new first target, or empties
// when none is left, whatever the style (with no target the refresh shows
// nothing).
void kelvane_target_left(kelvane_instance *x)
{
    if (linklist_getsize(x->targets) == 0)
        qelem_set(x->refresh_qelem);
    else
        kelvane_schedule_text_refresh(x);
    jbox_redraw(&x->box);
}

} // namespace

void *kelvane_first_target(kelvane_instance *x) { return linklist_getindex(x->targets, 0); }

int32_t kelvane_get_atoms(void *object, symbol *name, atom **atoms)
{
    int32_t count = 0;
    *atoms = NULL;
    if (object == NULL)
        return 0;
    // The host may hand out an array also for no atoms: it goes at once.
    object_attr_getvalueof(object, name, &count, atoms);
    if (*atoms != NULL && count > 0)
        return count;
    if (*atoms != NULL)
        sysmem_freeptr(*atoms);
    *atoms = NULL;
    return 0;
}

int32_t kelvane_patchlineupdate(kelvane_instance *x, void *cord, int32_t change, void *source,
                                int32_t outlet, void *destination, int32_t inlet)
{
    (void)cord;
    (void)inlet;
    if (source != x || outlet != 0)
        return 0;
    if (change == patchline_added) {
        if (kelvane_add_target(x, destination)) {
            kelvane_collect_for_first(x, NULL);
            jbox_redraw(&x->box);
        }
    } else if (change == patchline_deleted) {
        if (kelvane_remove_target(x, destination)) {
            if (linklist_getsize(x->targets) == 0)
                kelvane_resolve_style(x);
            kelvane_collect_for_first(x, NULL);
            kelvane_target_left(x);
        }
    }
    return 0;
}

int kelvane_add_target(kelvane_instance *x, void *object)
{
    int32_t n = linklist_getsize(x->targets);
    for (int32_t i = 0; i < n; i++) {
        if (linklist_getindex(x->targets, i) == object) {
            object_post(x, "attempt to add object but it's already there");
            return 0;
        }
    }
    linklist_append(x->targets, object);
    kelvane_resolve_style(x);
    kelvane_schedule_text_refresh(x);

    // Only registered objects can be attached to: give an unregistered
    // target a name of its own.
    symbol *name_space = NULL;
    symbol *name = NULL;
    object_findregisteredbyptr(&name_space, &name, object);
    if (name_space == NULL && name == NULL)
        object_register(kelvane_symbols->s_box, symbol_unique(), object);
    object_attach_byptr(x, object);
    return 1;
}

int kelvane_remove_target(kelvane_instance *x, void *object)
{
    int32_t n = linklist_getsize(x->targets);
    for (int32_t i = 0; i < n; i++) {
        if (linklist_getindex(x->targets, i) == object) {
            object_detach_byptr(x, object);
            linklist_chuckindex(x->targets, i);
            return 1;
        }
    }
    return 0;
}

int32_t kelvane_notify(kelvane_instance *x, symbol *sender_name, symbol *message, void *sender,
                       void *data)
{
    if (message == kelvane_symbols->s_attr_added || message == kelvane_symbols->s_attr_deleted) {
        kelvane_resolve_style(x);
        kelvane_schedule_text_refresh(x);
        jbox_redraw(&x->box);
        return 0;
    }
    if (message == kelvane_symbols->s_free) {
        if (kelvane_remove_target(x, sender))
            kelvane_target_left(x);
    } else if (message == kelvane_symbols->s_attr_modified && kelvane_names_attr(x, sender, data)) {
        kelvane_schedule_text_refresh(x);
        jbox_redraw(&x->box);
        return 0;
    } else if (message == kelvane_symbols->s_attr_display_modified &&
               kelvane_names_attr(x, sender, data)) {
        if (kelvane_is_text_editable(x)) {
            kelvane_apply_text_colour(x, 1);
            kelvane_schedule_text_refresh(x);
        }
        jbox_redraw(&x->box);
        return 0;
    }
    return jbox_notify(&x->box, sender_name, message, sender, data);
}

void kelvane_color_picked(kelvane_instance *x, void *proxy, const jrgba *colour)
{
    (void)proxy;
    if (colour != NULL) {
        atom atoms[4];
        if (x->displaymode == displaymode_argb) {
            // The form in which "Color (ARGB)" reads a colour: 0..255, alpha first.
            atom_setfloat(atoms + 0, colour->alpha * 255);
            atom_setfloat(atoms + 1, colour->red * 255);
            atom_setfloat(atoms + 2, colour->green * 255);
            atom_setfloat(atoms + 3, colour->blue * 255);
        } else {
            jrgba_to_atoms(colour, atoms);
        }
        kelvane_set_all_targets(x, 4, atoms);
    } else {
        x->picker_open = 0;
    }
    jbox_redraw(&x->box);
}

void kelvane_set_all_targets(kelvane_instance *x, int32_t argc, atom *argv)
{
    // By index, with the size asked each time: a target's setter may end up
    // freeing a target, which then leaves the list.
    for (int32_t i = 0; i < linklist_getsize(x->targets); i++)
        object_attr_setvalueof(linklist_getindex(x->targets, i), x->attr, argc, argv);
}

void kelvane_int(kelvane_instance *x, int32_t value)
{
    atom a;
    atom_setlong(&a, value);
    kelvane_set_all_targets(x, 1, &a);
}

void kelvane_float(kelvane_instance *x, double value)
{
    atom a;
    atom_setfloat(&a, value);
    kelvane_set_all_targets(x, 1, &a);
}

void kelvane_list(kelvane_instance *x, symbol *s, int32_t argc, atom *argv)
{
    (void)s;
    kelvane_set_all_targets(x, argc, argv);
}

void kelvane_anything(kelvane_instance *x, symbol *s, int32_t argc, atom *argv)
{
    if (argc < 0 || (argc > 0 && argv == NULL))
        return;
    atom *atoms = (atom *)sysmem_newptr(sizeof(atom) * (size_t)(argc + 1));
    if (atoms == NULL)
        return;
    atom_setsym(atoms, s);
    for (int32_t i = 0; i < argc; i++)
        atoms[i + 1] = argv[i];
    kelvane_set_all_targets(x, argc + 1, atoms);
    sysmem_freeptr(atoms);
}
