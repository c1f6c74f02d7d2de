// caskell: takes a dictionary apart by key, one outlet per key, sending the
// values right to left; "bang" repeats the output from the dictionary now
// registered under the last name.
#include "dictobject_frame.h"

#include <stddef.h>

typedef struct caskell_instance {
    object_header ob;
    void **outlets;        // entry i: the outlet of key i (host memory)
    int32_t outlets_count; // made at creation: one per key of the prototype
    dictobject_keys keys;  // entry i: the key of outlet i
    symbol *last_name;
} caskell_instance;

static void *caskell_new(symbol *s, int16_t argc, atom *argv);
static void caskell_free(caskell_instance *x);
static void caskell_dictionary(caskell_instance *x, symbol *name);
static void caskell_bang(caskell_instance *x);
static void caskell_assist(caskell_instance *x, void *box, int32_t kind, int32_t index,
                           char *text);

extern "C" QUARN_EXPORT int main(void)
{
    symbols_table_load();

    class_record *c = class_new("caskell", QUARN_METHOD(caskell_new), QUARN_METHOD(caskell_free),
                                sizeof(caskell_instance), NULL, argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(caskell_dictionary), "dictionary", argtype_symbol,
                    argtype_end);
    class_addmethod(c, QUARN_METHOD(caskell_bang), "bang", argtype_end);
    class_addmethod(c, QUARN_METHOD(caskell_assist), "assist", argtype_private, argtype_end);

    dictobject_declare_keys(c, offsetof(caskell_instance, keys));

    dictobject_class_finish(c);
    return 0;
}

static void *caskell_new(symbol *s, int16_t argc, atom *argv)
{
    (void)s;
    caskell_instance *x = (caskell_instance *)object_alloc(dictobject_class);
    if (x == NULL)
        return NULL;

    dictionary *prototype = dictobject_prototype(x, argc, argv);
    if (prototype == NULL) {
        object_free(x);
        return NULL;
    }

    symbol **keys = NULL;
    int32_t count = dictobject_prototype_keys(x, prototype, &keys, "outlet");

    x->outlets = dictobject_pointer_table(count);
    if (x->outlets == NULL) {
        return dictobject_construction_failed(x, prototype, keys);
    }
    x->outlets_count = count;
    for (int32_t i = count - 1; i >= 0; i--)
        x->outlets[i] = outlet_new(x, NULL);

    object_attr_setsym_array(x, gensym("keys"), count, keys);
    if (keys)
        sysmem_freeptr(keys);
    object_free(prototype);

    attr_args_process(x, argc, argv);
    return x;
}

static void caskell_free(caskell_instance *x)
{
    dictobject_keys_free(&x->keys);
    if (x->outlets)
        sysmem_freeptr(x->outlets);
}

static void caskell_dictionary(caskell_instance *x, symbol *name)
{
    dictionary *d = dictobject_lookup(x, name, dictobject_wording_unable);
    if (d == NULL)
        return;

    for (int32_t i = x->keys.count - 1; i >= 0; i--) {
        // A receiver may change the keys while the values go out; keys added
        // after creation beyond the outlets made have nowhere to go.
        if (i >= x->keys.count || i >= x->outlets_count)
            continue;
        void *outlet = x->outlets[i];
        symbol *key = x->keys.keys[i];
        if (outlet == NULL || key == NULL)
            continue;
        int32_t count = 0;
        atom *atoms = NULL;
        quarn_err err = dictionary_copyatoms(d, key, &count, &atoms);
        if (err == err_none && count != 0 && atoms)
            dictobj_outlet_atoms(outlet, count, atoms);
        if (atoms)
            sysmem_freeptr(atoms);
    }

    x->last_name = name;
    dictobj_release(d);
}

static void caskell_bang(caskell_instance *x)
{
    if (x->last_name)
        caskell_dictionary(x, x->last_name);
}

static void caskell_assist(caskell_instance *x, void *box, int32_t kind, int32_t index,
                           char *text)
{
    (void)box;
    if (kind == assist_inlet && index == 0) {
        dictobject_assist_text(text, "dictionary input");
    } else if (kind == assist_outlet) {
        if (index >= 0 && index < x->keys.count)
            dictobject_assist_key(text, x->keys.keys[index]);
    }
}
