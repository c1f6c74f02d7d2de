// rovtane: walks a named dictionary, one message per entry in key order:
// the key as selector with the value's atoms, or, for a value that is one
// nested dictionary, the key followed by "dictionary" and its name.
#include "dictobject_frame.h"

#include <stddef.h>

// Values of up to this many atoms are copied on the stack.
enum { rovtane_small_value = 16 };

typedef struct rovtane_instance {
    object_header ob;
    void *outlet;
} rovtane_instance;

static void *rovtane_new(symbol *s, int16_t argc, atom *argv);
static void rovtane_free(rovtane_instance *x);
static void rovtane_dictionary(rovtane_instance *x, symbol *name);
static void rovtane_assist(rovtane_instance *x, void *box, int32_t kind, int32_t index,
                           char *text);

extern "C" QUARN_EXPORT int main(void)
{
    symbols_table_load();

    class_record *c = class_new("rovtane", QUARN_METHOD(rovtane_new), QUARN_METHOD(rovtane_free),
                                sizeof(rovtane_instance), NULL, argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(rovtane_dictionary), "dictionary", argtype_symbol,
                    argtype_end);
    class_addmethod(c, QUARN_METHOD(rovtane_assist), "assist", argtype_private, argtype_end);

    dictobject_class_finish(c);
    return 0;
}

static void *rovtane_new(symbol *s, int16_t argc, atom *argv)
{
    (void)s;
    rovtane_instance *x = (rovtane_instance *)object_alloc(dictobject_class);
    if (x == NULL)
        return NULL;
    x->outlet = outlet_new(x, NULL);
    attr_args_process(x, argc, argv);
    return x;
}

static void rovtane_free(rovtane_instance *x)
{
    (void)x;
}

static void rovtane_assist(rovtane_instance *x, void *box, int32_t kind, int32_t index,
                           char *text)
{
    (void)x;
    (void)box;
    (void)index;
    if (kind == assist_inlet)
        dictobject_assist_text(text, "dictionary input");
}

// The nested dictionary when the value is exactly one of them, else NULL.
static dictionary *rovtane_nested(int32_t count, const atom *value)
{
    if (count != 1 || atom_gettype(&value[0]) != atomtype_object)
        return NULL;
    void *o = atom_getobj(&value[0]);
    if (o == NULL || object_classname(o) != dictobject_symbols->s_dictionary)
        return NULL;
    return (dictionary *)o;
}

// Sends "KEY dictionary NAME" for a nested dictionary. One without a name is
// registered under a unique one until the walk ends, and retained so that it
// outlives a receiver deleting its entry meanwhile.
static void rovtane_send_nested(rovtane_instance *x, symbol *key, dictionary *nested,
                                void **registered)
{
    symbol *nested_name = dictobj_namefromptr(nested);
    if (nested_name == NULL) {
        dictionary *kept = dictobj_register(nested, &nested_name);
        if (kept == NULL || nested_name == NULL)
            return;
        dictionary *retained = dictobj_findregistered_retain(nested_name);
        if (retained) {
            if (*registered == NULL) {
                *registered = linklist_new();
                linklist_flags(*registered, linklist_flags_reference);
            }
            linklist_append(*registered, retained);
        }
    }
    atom message[2];
    atom_setsym(&message[0], dictobject_symbols->s_dictionary);
    atom_setsym(&message[1], nested_name);
    outlet_anything(x->outlet, key, 2, message);
}

static void rovtane_dictionary(rovtane_instance *x, symbol *name)
{
    dictionary *d = dictobject_lookup(x, name, dictobject_wording_unable);
    if (d == NULL)
        return;

    int32_t key_count = 0;
    symbol **keys = NULL;
    dictionary_getkeys_ordered(d, &key_count, &keys);

    void *registered = NULL;
    for (int32_t i = 0; keys && i < key_count; i++) {
        int32_t count = 0;
        atom *value = NULL;
        // A receiver may have deleted this key meanwhile: pass it over.
        if (dictionary_getatoms(d, keys[i], &count, &value) != err_none)
            continue;
        dictionary *nested = rovtane_nested(count, value);
        if (nested) {
            rovtane_send_nested(x, keys[i], nested, &registered);
            continue;
        }
        // The dictionary's own atoms may change or vanish while a receiver
        // handles the message, so the message carries a copy (short values
        // on the stack).
        atom small[rovtane_small_value];
        atom *copy = small;
        if (count > rovtane_small_value) {
            copy = dictobject_copy_atoms(count, value);
            if (copy == NULL)
                continue;
        } else if (count > 0) {
            sysmem_copyptr(value, small, (size_t)count * sizeof(atom));
        }
        dictobject_outlet_anything(x, x->outlet, keys[i], count, count > 0 ? copy : NULL);
        if (copy != small)
            sysmem_freeptr(copy);
    }

    if (registered) {
        int32_t size = linklist_getsize(registered);
        for (int32_t i = 0; i < size; i++) {
            dictionary *nested = (dictionary *)linklist_getindex(registered, i);
            dictobj_unregister(nested);
            dictobj_release(nested);
        }
        object_free(registered);
    }

    dictobj_release(d);
    if (keys)
        sysmem_freeptr(keys);
}
