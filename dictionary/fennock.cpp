// fennock: slices a named dictionary in two, the listed keys and the rest,
// and sends both by name (rest right, then slice left) for the length of the
// call.
#include "dictobject_frame.h"

#include <stddef.h>

// fennock_new creates rest_outlet before slice_outlet, and the left and right positions noted on
// these fields rest on that order.
typedef struct fennock_instance {
    object_header ob;
    void *slice_outlet; // left
    void *rest_outlet;  // right
    dictobject_keys keys; // the keys of the slice
} fennock_instance;

static void *fennock_new(symbol *s, int16_t argc, atom *argv);
static void fennock_free(fennock_instance *x);
static void fennock_dictionary(fennock_instance *x, symbol *name);
static void fennock_assist(fennock_instance *x, void *box, int32_t kind, int32_t index,
                           char *text);

extern "C" QUARN_EXPORT int main(void)
{
    symbols_table_load();

    class_record *c = class_new("fennock", QUARN_METHOD(fennock_new), QUARN_METHOD(fennock_free),
                                sizeof(fennock_instance), NULL, argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(fennock_dictionary), "dictionary", argtype_symbol,
                    argtype_end);
    class_addmethod(c, QUARN_METHOD(fennock_assist), "assist", argtype_private, argtype_end);

    // The keys attribute writes into the keys field, so the slice's keys can be set from the
    // creation arguments as well as later.
    dictobject_declare_keys(c, offsetof(fennock_instance, keys));

    dictobject_class_finish(c);
    return 0;
}

static void *fennock_new(symbol *s, int16_t argc, atom *argv)
{
    (void)s;
    fennock_instance *x = (fennock_instance *)object_alloc(dictobject_class);
    if (x == NULL)
        return NULL;
    x->rest_outlet = outlet_new(x, "dictionary");
    x->slice_outlet = outlet_new(x, "dictionary");
    // The creation arguments go only to attribute processing, so at creation they can set the keys
    // and nothing else.
    attr_args_process(x, argc, argv);
    return x;
}

static void fennock_free(fennock_instance *x)
{
    // The keys table is the only memory the instance itself grows, and it is released here.
    dictobject_keys_free(&x->keys);
}

static void fennock_assist(fennock_instance *x, void *box, int32_t kind, int32_t index,
                           char *text)
{
    (void)x;
    (void)box;
    if (kind == assist_inlet)
        dictobject_assist_text(text, "dictionary input");
    else if (kind == assist_outlet && index == 0)
        dictobject_assist_text(text, "dictionary output sliced of specified keys");
    else if (kind == assist_outlet && index == 1)
        dictobject_assist_text(text, "series of key/value pairs sliced from the dictionary");
}

static void fennock_dictionary(fennock_instance *x, symbol *name)
{
    // The looked-up input is retained until its release at the end of this handler, even when the
    // temporaries could not be made.
    dictionary *input = dictobject_lookup(x, name, dictobject_wording_unable);
    if (input == NULL)
        return;

    symbol *slice_name = NULL;
    symbol *rest_name = NULL;
    dictionary *slice = dictobject_new_registered(&slice_name);
    dictionary *rest = dictobject_new_registered(&rest_name);

    // When either temporary dictionary could not be made, nothing is sent, but the one that was
    // made is still freed below.
    if (slice && rest) {
        // The rest starts as a full copy of the input, and each listed key that is found moves
        // from the rest to the slice. For example, input {a:1, b:2, c:3} with keys [a, x] gives
        // slice {a:1} and rest {b:2, c:3}, since x is absent.
        dictionary_clone_to_existing(input, rest);
        for (int32_t i = 0; i < x->keys.count; i++) {
            symbol *key = x->keys.keys[i];
            atom value;
            // NULL entries and keys that are missing from the input are skipped, so the slice
            // holds only keys the input has.
            if (key == NULL || dictionary_getatom(input, key, &value) != err_none)
                continue;
            // The input owns any atom array or dictionary in the value, so
            // the slice takes a copy of its own.
            dictionary_appendatom(slice, key, &value);
            dictionary_deleteentry(rest, key);
        }

        // The rest goes out before the slice, and the notifications follow both sends.
        dictobject_send(x->rest_outlet, rest_name);
        dictobject_send(x->slice_outlet, slice_name);
        dictobject_notify(slice);
        dictobject_notify(rest);
    }

    // Both temporaries are freed here, so their names are only good while the sends above run.
    dictobj_release(input);
    if (slice)
        object_free(slice);
    if (rest)
        object_free(rest);
}
