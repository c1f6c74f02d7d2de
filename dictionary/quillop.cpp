// quillop: removes its listed keys from a named dictionary, sending each
// removed key with its value out of the right outlet, then the dictionary's
// name out of the left.
#include "dictobject_frame.h"

#include <stddef.h>

typedef struct quillop_instance {
    object_header ob;
    void *pairs_outlet;      // right: key/value messages
    void *dictionary_outlet; // left: the stripped dictionary by name
    dictobject_keys keys;    // the keys it removes
    symbol *last_name;
} quillop_instance;

static void *quillop_new(symbol *s, int16_t argc, atom *argv);
static void quillop_free(quillop_instance *x);
static void quillop_dictionary(quillop_instance *x, symbol *name);
static void quillop_assist(quillop_instance *x, void *box, int32_t kind, int32_t index,
                           char *text);

extern "C" QUARN_EXPORT int main(void)
{
    symbols_table_load();

    class_record *c = class_new("quillop", QUARN_METHOD(quillop_new), QUARN_METHOD(quillop_free),
                                sizeof(quillop_instance), NULL, argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(quillop_dictionary), "dictionary", argtype_symbol,
                    argtype_end);
    class_addmethod(c, QUARN_METHOD(quillop_assist), "assist", argtype_private, argtype_end);

    dictobject_declare_keys(c, offsetof(quillop_instance, keys));

    dictobject_class_finish(c);
    return 0;
}

static void *quillop_new(symbol *s, int16_t argc, atom *argv)
{
    (void)s;
    int32_t start = attr_args_offset(argc, argv);
    quillop_instance *x = (quillop_instance *)object_alloc(dictobject_class);
    if (x == NULL)
        return NULL;
    x->pairs_outlet = outlet_new(x, NULL);
    x->dictionary_outlet = outlet_new(x, "dictionary");
    if (start > 0)
        object_attr_setvalueof(x, gensym("keys"), start, argv);
    attr_args_process(x, argc, argv);
    return x;
}

static void quillop_free(quillop_instance *x)
{
    dictobject_keys_free(&x->keys);
}

static void quillop_assist(quillop_instance *x, void *box, int32_t kind, int32_t index,
                           char *text)
{
    (void)x;
    (void)box;
    if (kind == assist_inlet)
        dictobject_assist_text(text, "dictionary input");
    else if (kind == assist_outlet && index == 0)
        dictobject_assist_text(text, "dictionary output stripped of specified keys");
    else if (kind == assist_outlet && index == 1)
        dictobject_assist_text(text, "series of key/value pairs stripped from the dictionary");
}

static void quillop_output(quillop_instance *x)
{
    if (x->last_name)
        dictobject_send(x->dictionary_outlet, x->last_name);
}

// Sends one key with its value; false when the value is too long for one
// message. The value goes out as a copy: a receiver may change or delete the
// entry while the message is on its way.
static int quillop_send_pair(quillop_instance *x, symbol *key, const atom *value)
{
    if (atomisatomarray(value)) {
        int32_t count = 0;
        atom *copy = NULL;
        atomarray_copyatoms((const atomarray *)atom_getobj(value), &count, &copy);
        int sent = count <= dictobject_max_message_atoms;
        dictobject_outlet_anything(x, x->pairs_outlet, key, count, copy);
        if (copy)
            sysmem_freeptr(copy);
        return sent;
    }
    atom single = *value;
    outlet_anything(x->pairs_outlet, key, 1, &single);
    return 1;
}

static void quillop_dictionary(quillop_instance *x, symbol *name)
{
    dictionary *d = dictobject_lookup(x, name, dictobject_wording_unable);
    if (d == NULL)
        return;

    // The keys and their count are read afresh at each step: a receiver may
    // change them, or the dictionary, while the pairs go out.
    for (int32_t i = 0; i < x->keys.count; i++) {
        symbol *key = x->keys.keys[i];
        if (key == NULL)
            continue;
        atom value;
        if (dictionary_getatom(d, key, &value) != err_none)
            continue;
        // A value that could not go out stays where it is rather than
        // being lost.
        if (quillop_send_pair(x, key, &value))
            dictionary_deleteentry(d, key);
    }

    x->last_name = name;
    quillop_output(x);
    dictobject_notify(d);
    dictobj_release(d);
}
