// nestoby: joins two dictionaries. The right inlet keeps a copy of a named
// dictionary; the left inlet builds the result, that copy plus the left
// dictionary's entries whose keys it lacks, and sends it by name.
#include "dictobject_frame.h"

#include <stddef.h>

// right_dictionary and result_dictionary are registered under host-chosen names, kept in
// right_name and result_name, for the life of the instance.
typedef struct nestoby_instance {
    object_header ob;
    void *outlet;
    int32_t inlet_number;
    void *proxy; // inlet 1
    symbol *right_name;
    dictionary *right_dictionary;
    symbol *result_name;
    dictionary *result_dictionary;
} nestoby_instance;

static void *nestoby_new(symbol *s, int16_t argc, atom *argv);
static void nestoby_free(nestoby_instance *x);
static void nestoby_bang(nestoby_instance *x);
static void nestoby_dictionary(nestoby_instance *x, symbol *name);
static void nestoby_assist(nestoby_instance *x, void *box, int32_t kind, int32_t index,
                           char *text);

extern "C" QUARN_EXPORT int main(void)
{
    symbols_table_load();

    class_record *c = class_new("nestoby", QUARN_METHOD(nestoby_new), QUARN_METHOD(nestoby_free),
                                sizeof(nestoby_instance), NULL, argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(nestoby_bang), "bang", argtype_end);
    class_addmethod(c, QUARN_METHOD(nestoby_dictionary), "dictionary", argtype_symbol,
                    argtype_end);
    class_addmethod(c, QUARN_METHOD(nestoby_assist), "assist", argtype_private, argtype_end);
    class_addmethod(c, QUARN_METHOD(stdinletinfo), "inletinfo", argtype_private, argtype_end);

    dictobject_class_finish(c);
    return 0;
}

static void *nestoby_new(symbol *s, int16_t argc, atom *argv)
{
    (void)s;
    nestoby_instance *x = (nestoby_instance *)object_alloc(dictobject_class);
    // start counts the leading arguments before the first attribute. These are read as dictionary
    // syntax below.
    int32_t start = attr_args_offset(argc, argv);
    if (x == NULL)
        return NULL;

    x->outlet = outlet_new(x, "dictionary");
    x->proxy = proxy_new(x, 1, &x->inlet_number);
    x->right_dictionary = dictobject_new_registered(&x->right_name);
    x->result_dictionary = dictobject_new_registered(&x->result_name);
    // object_free hands cleanup to nestoby_free, which frees only the parts that were made.
    if (x->right_dictionary == NULL || x->result_dictionary == NULL) {
        object_error(x, "could not create its dictionaries");
        object_free(x);
        return NULL;
    }

    // "nestoby a : 1" fills the right dictionary with {a:1} before any input arrives.
    if (start > 0) {
        dictionary *initial = NULL;
        dictobj_dictionaryfromatoms(&initial, start, argv);
        if (initial) {
            dictionary_clone_to_existing(initial, x->right_dictionary);
            object_free(initial);
        }
    }

    attr_args_process(x, argc, argv);
    return x;
}

static void nestoby_free(nestoby_instance *x)
{
    if (x->right_dictionary)
        object_free(x->right_dictionary);
    if (x->result_dictionary)
        object_free(x->result_dictionary);
    if (x->proxy)
        object_free(x->proxy);
}

static void nestoby_assist(nestoby_instance *x, void *box, int32_t kind, int32_t index,
                           char *text)
{
    (void)x;
    (void)box;
    if (kind == assist_inlet && index == 0)
        dictobject_assist_text(text, "dictionary to combined with dictionary at right inlet");
    else if (kind == assist_inlet && index == 1)
        dictobject_assist_text(text, "dictionary to combined with dictionary at left inlet");
    else if (kind == assist_outlet && index == 0)
        dictobject_assist_text(text, "dictionary of entries combined from both inlets");
}

static void nestoby_bang(nestoby_instance *x)
{
    // The result is sent as last built, and it is empty until the first left input.
    dictobject_send(x->outlet, x->result_name);
}

static void nestoby_dictionary(nestoby_instance *x, symbol *name)
{
    // The proxy reports 1 for the right inlet, and any other value is treated as the left inlet.
    int32_t inlet = proxy_getinlet(x);
    // The look-up is silent, so an unknown name is ignored with no error line.
    dictionary *named = dictobject_lookup(x, name, dictobject_wording_none);
    if (named == NULL)
        return;

    // One of nestoby's own dictionaries named at an inlet would be emptied
    // by the copy into it before it is read: work from a copy of it instead.
    dictionary *source = named;
    if (named == x->right_dictionary || named == x->result_dictionary)
        source = dictionary_clone(named);

    if (source) {
        if (inlet == 1) {
            // The right inlet only replaces the kept copy and sends nothing.
            dictionary_clone_to_existing(source, x->right_dictionary);
        } else {
            // The result is rebuilt from the right copy, and then only the left keys it lacks are
            // added, so the right side wins conflicts. For example, right {a:1} and left {a:2,
            // b:3} give {a:1, b:3}.
            dictionary_clone_to_existing(x->right_dictionary, x->result_dictionary);
            dictionary_copyunique(x->result_dictionary, source);
            nestoby_bang(x);
        }
    }

    // A clone is freed here. When cloning failed, source is NULL, nothing was copied, and the
    // input is still released.
    if (source != named && source)
        object_free(source);
    dictobj_release(named);
    // The result's notification is sent after right-inlet input too, although the result did not
    // change then.
    dictobject_notify(x->result_dictionary);
}
