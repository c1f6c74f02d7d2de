// brenlow: builds one named dictionary from values arriving at its inlets,
// one key per inlet, and sends it by name when a trigger inlet gets a value
// or on "bang".
#include "dictobject_frame.h"

#include <stddef.h>

typedef struct brenlow_instance {
    object_header ob;
    void **proxies;                 // entry k-1: the proxy of inlet k (host memory)
    int32_t proxies_count;          // made at creation: one per key of the prototype but the first
    int32_t inlet_number;           // where the proxies leave the current inlet
    void *outlet;
    dictobject_keys keys;           // entry k: the key of inlet k
    dictobject_triggers triggers;   // inlets whose values send; -1 alone: all
    symbol *name;
    dictionary *owned_dictionary;
} brenlow_instance;

static void *brenlow_new(symbol *s, int16_t argc, atom *argv);
static void brenlow_free(brenlow_instance *x);
static void brenlow_int(brenlow_instance *x, int32_t value);
static void brenlow_float(brenlow_instance *x, double value);
static void brenlow_list(brenlow_instance *x, symbol *s, int32_t argc, atom *argv);
static void brenlow_anything(brenlow_instance *x, symbol *s, int32_t argc, atom *argv);
static void brenlow_dictionary(brenlow_instance *x, symbol *name);
static void brenlow_bang(brenlow_instance *x);
static void brenlow_assist(brenlow_instance *x, void *box, int32_t kind, int32_t index,
                           char *text);
static void brenlow_inletinfo(brenlow_instance *x, void *box, int32_t inlet, char *flag);

extern "C" QUARN_EXPORT int main(void)
{
    symbols_table_load();

    class_record *c = class_new("brenlow", QUARN_METHOD(brenlow_new), QUARN_METHOD(brenlow_free),
                                sizeof(brenlow_instance), NULL, argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(brenlow_int), "int", argtype_long, argtype_end);
    class_addmethod(c, QUARN_METHOD(brenlow_float), "float", argtype_float, argtype_end);
    class_addmethod(c, QUARN_METHOD(brenlow_list), "list", argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(brenlow_anything), "anything", argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(brenlow_dictionary), "dictionary", argtype_symbol,
                    argtype_end);
    class_addmethod(c, QUARN_METHOD(brenlow_bang), "bang", argtype_end);
    class_addmethod(c, QUARN_METHOD(brenlow_assist), "assist", argtype_private, argtype_end);
    class_addmethod(c, QUARN_METHOD(brenlow_inletinfo), "inletinfo", argtype_private,
                    argtype_end);

    dictobject_declare_name(c, offsetof(brenlow_instance, name),
                            offsetof(brenlow_instance, owned_dictionary), dictobject_name_keep);
    dictobject_declare_keys(c, offsetof(brenlow_instance, keys));
    dictobject_declare_triggers(c, offsetof(brenlow_instance, triggers));

    dictobject_class_finish(c);
    return 0;
}

static void *brenlow_new(symbol *s, int16_t argc, atom *argv)
{
    (void)s;
    brenlow_instance *x = (brenlow_instance *)object_alloc(dictobject_class);
    if (x == NULL)
        return NULL;

    x->outlet = outlet_new(x, "dictionary");

    dictionary *prototype = dictobject_prototype(x, argc, argv);
    if (prototype == NULL) {
        object_free(x);
        return NULL;
    }

    // At most 256 inlets; the dictionary itself still starts with every key
    // of the prototype.
    symbol **keys = NULL;
    int32_t count = dictobject_prototype_keys(x, prototype, &keys, "inlet");
    const int32_t proxies = count > 1 ? count - 1 : 0;

    // Only the first inlet sends at first.
    atom first_inlet;
    atom_setlong(&first_inlet, 0);
    x->proxies = dictobject_pointer_table(proxies);
    if (x->proxies == NULL || !dictobject_triggers_store(&x->triggers, 1, &first_inlet)) {
        return dictobject_construction_failed(x, prototype, keys);
    }
    x->proxies_count = proxies;
    for (int32_t i = count - 1; i >= 1; i--)
        x->proxies[i - 1] = proxy_new(x, i, &x->inlet_number);

    x->owned_dictionary = dictionary_new();

    object_attr_setsym_array(x, gensym("keys"), count, keys);
    if (keys)
        sysmem_freeptr(keys);

    attr_args_process(x, argc, argv);

    if (x->name == NULL)
        object_attr_setsym(x, dictobject_symbols->s_name, symbol_unique());

    if (x->owned_dictionary) {
        dictionary_clone_to_existing(prototype, x->owned_dictionary);
        dictobject_notify(x->owned_dictionary);
    }

    object_free(prototype);
    return x;
}

static void brenlow_free(brenlow_instance *x)
{
    if (x->owned_dictionary)
        freeobject(x->owned_dictionary);
    for (int32_t i = 0; i < x->proxies_count; i++) {
        if (x->proxies[i])
            freeobject(x->proxies[i]);
    }
    if (x->proxies)
        sysmem_freeptr(x->proxies);
    dictobject_keys_free(&x->keys);
    dictobject_triggers_free(&x->triggers);
}

// The key of the inlet the current message came in at, or NULL when the keys
// were shortened below that inlet: nothing is stored under an unset key.
static symbol *brenlow_inlet_key(brenlow_instance *x, int32_t *inlet)
{
    *inlet = proxy_getinlet(x);
    if (x->owned_dictionary == NULL)
        return NULL;
    if (*inlet < 0 || *inlet >= x->keys.count)
        return NULL;
    return x->keys.keys[*inlet];
}

// True when a value at the inlet sends: it is listed, or -1 alone lists all.
static int brenlow_is_trigger(brenlow_instance *x, int32_t inlet)
{
    if (x->triggers.count == 1 && x->triggers.triggers[0] == -1)
        return 1;
    for (int32_t i = 0; i < x->triggers.count; i++) {
        if (x->triggers.triggers[i] == inlet)
            return 1;
    }
    return 0;
}

static void brenlow_trigger(brenlow_instance *x, int32_t inlet)
{
    if (brenlow_is_trigger(x, inlet))
        brenlow_bang(x);
}

// After a store: the output (when the inlet triggers), then the notification,
// so that receivers already find the new value.
static void brenlow_stored(brenlow_instance *x, int32_t inlet)
{
    brenlow_trigger(x, inlet);
    dictobject_notify(x->owned_dictionary);
}

static void brenlow_int(brenlow_instance *x, int32_t value)
{
    int32_t inlet;
    symbol *key = brenlow_inlet_key(x, &inlet);
    if (key == NULL)
        return;
    dictionary_appendlong(x->owned_dictionary, key, value);
    brenlow_stored(x, inlet);
}

static void brenlow_float(brenlow_instance *x, double value)
{
    int32_t inlet;
    symbol *key = brenlow_inlet_key(x, &inlet);
    if (key == NULL)
        return;
    dictionary_appendfloat(x->owned_dictionary, key, value);
    brenlow_stored(x, inlet);
}

static void brenlow_list(brenlow_instance *x, symbol *s, int32_t argc, atom *argv)
{
    (void)s;
    int32_t inlet;
    symbol *key = brenlow_inlet_key(x, &inlet);
    if (key == NULL)
        return;
    dictionary_appendatoms_flags(x->owned_dictionary, key, argc, argv, dictionary_flags_copy);
    brenlow_stored(x, inlet);
}

static void brenlow_anything(brenlow_instance *x, symbol *s, int32_t argc, atom *argv)
{
    int32_t inlet;
    symbol *key = brenlow_inlet_key(x, &inlet);
    if (key == NULL)
        return;
    if (argc < 0)
        argc = 0;
    atom *value = (atom *)sysmem_newptr(((size_t)argc + 1) * sizeof(atom));
    if (value == NULL)
        return;
    atom_setsym(&value[0], s);
    if (argc > 0)
        sysmem_copyptr(argv, &value[1], (size_t)argc * sizeof(atom));
    dictionary_appendatoms_flags(x->owned_dictionary, key, argc + 1, value,
                                 dictionary_flags_copy);
    brenlow_stored(x, inlet);
    sysmem_freeptr(value);
}

static void brenlow_dictionary(brenlow_instance *x, symbol *name)
{
    int32_t inlet;
    symbol *key = brenlow_inlet_key(x, &inlet);
    if (key == NULL)
        return;
    dictionary *copy = dictobj_findregistered_clone(name);
    if (copy == NULL) {
        object_error(x, "unable reference dictionary named %s", name ? name->s_name : "");
        return;
    }
    if (dictionary_appenddictionary(x->owned_dictionary, key, copy) != err_none) {
        // The host refused it (nested too deep below the key): the copy is
        // still ours.
        object_error(x, "could not store dictionary named %s under key %s", name->s_name,
                     key->s_name);
        object_free(copy);
        return;
    }
    brenlow_stored(x, inlet);
}

static void brenlow_bang(brenlow_instance *x)
{
    if (x->name)
        dictobject_send(x->outlet, x->name);
}

static void brenlow_inletinfo(brenlow_instance *x, void *box, int32_t inlet, char *flag)
{
    (void)box;
    *flag = brenlow_is_trigger(x, inlet) ? 0 : 1;
}

static void brenlow_assist(brenlow_instance *x, void *box, int32_t kind, int32_t index,
                           char *text)
{
    (void)box;
    if (kind == assist_inlet) {
        if (index >= 0 && index < x->keys.count)
            dictobject_assist_key(text, x->keys.keys[index]);
    } else if (kind == assist_outlet && index == 0) {
        dictobject_assist_text(text, "dictionary output");
    }
}
