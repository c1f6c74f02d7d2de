// hollet: collects key/value messages into its own registered dictionary;
// "bang" sends it by name and empties it.
#include "dictobject_frame.h"

#include <stddef.h>
#include <string.h>

// name and owned_dictionary sit next to each other because dictobject_declare_name works over the
// pair.
typedef struct hollet_instance {
    object_header ob;
    void *outlet;
    symbol *name;
    dictionary *owned_dictionary;
} hollet_instance;

static void *hollet_new(symbol *s, int16_t argc, atom *argv);
static void hollet_free(hollet_instance *x);
static void hollet_anything(hollet_instance *x, symbol *s, int32_t argc, atom *argv);
static void hollet_bang(hollet_instance *x);
static void hollet_assist(hollet_instance *x, void *box, int32_t kind, int32_t index,
                          char *text);

extern "C" QUARN_EXPORT int main(void)
{
    symbols_table_load();

    class_record *c = class_new("hollet", QUARN_METHOD(hollet_new), QUARN_METHOD(hollet_free),
                                sizeof(hollet_instance), NULL, argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(hollet_anything), "anything", argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(hollet_bang), "bang", argtype_end);
    class_addmethod(c, QUARN_METHOD(hollet_assist), "assist", argtype_private, argtype_end);
    class_addmethod(c, QUARN_METHOD(stdinletinfo), "inletinfo", argtype_private, argtype_end);

    // With the fresh variant, each new name starts an empty owned dictionary.
    dictobject_declare_name(c, offsetof(hollet_instance, name),
                            offsetof(hollet_instance, owned_dictionary), dictobject_name_fresh);

    dictobject_class_finish(c);
    return 0;
}

static void *hollet_new(symbol *s, int16_t argc, atom *argv)
{
    (void)s;
    hollet_instance *x = (hollet_instance *)object_alloc(dictobject_class);
    if (x == NULL)
        return NULL;

    symbol *default_name = NULL;
    // start counts the arguments before the first attribute. For example, "hollet foo @x 1" gives
    // start 1, so foo becomes the default name.
    int32_t start = attr_args_offset(argc, argv);
    if (start >= 1 && atom_gettype(&argv[0]) == atomtype_symbol)
        default_name = atom_getsym(&argv[0]);

    x->outlet = outlet_new(x, "dictionary");
    // The owned dictionary has to exist before attribute processing, because a "name" given there
    // goes through the setter that registers it.
    x->owned_dictionary = dictionary_new();

    attr_args_process(x, argc, argv);

    // When no name attribute was given, the name is still set through the attribute, so
    // registration always passes through dictobject_name_set; the fallback is a unique symbol.
    if (x->name == NULL)
        object_attr_setsym(x, dictobject_symbols->s_name,
                           default_name ? default_name : symbol_unique());
    return x;
}

static void hollet_free(hollet_instance *x)
{
    if (x->owned_dictionary)
        object_free(x->owned_dictionary);
}

static void hollet_assist(hollet_instance *x, void *box, int32_t kind, int32_t index,
                          char *text)
{
    (void)x;
    (void)box;
    if (kind == assist_inlet)
        dictobject_assist_text(
            text, "dictionary syntax for appending a key/value pair, bang sends the dictionary and resets");
    else if (kind == assist_outlet && index == 0)
        dictobject_assist_text(text, "dictionary output");
}

// A NULL symbol counts as having no colon.
static int hollet_has_colon(symbol *s)
{
    return s && strchr(s->s_name, ':') != NULL;
}

static void hollet_anything(hollet_instance *x, symbol *s, int32_t argc, atom *argv)
{
    // The selector s is the key. "key : value" and "key: value" already hold a colon, while the
    // short form "key value" needs one inserted. A bare "gain" with no arguments is refused below,
    // but "gain:" alone passes this check.
    if (argc < 0)
        argc = 0;
    int colon = hollet_has_colon(s) ||
                (argc >= 1 && atom_gettype(&argv[0]) == atomtype_symbol &&
                 hollet_has_colon(atom_getsym(&argv[0])));
    if (!colon && argc == 0) {
        object_error(x, "messages must contain at least 2 items (a key and a value)");
        return;
    }

    // The short form "key value..." gets its colon after the key.
    atom *message = (atom *)sysmem_newptr(((size_t)argc + 2) * sizeof(atom));
    // When the buffer cannot be made, the message is dropped without an error line.
    if (message == NULL)
        return;
    int32_t count = 0;
    atom_setsym(&message[count++], s);
    // "gain 0.5" has no colon, so the message becomes gain : 0.5, with count 3.
    if (!colon)
        atom_setsym(&message[count++], gensym(":"));
    if (argc > 0)
        sysmem_copyptr(argv, &message[count], (size_t)argc * sizeof(atom));
    count += argc;

    dictionary *parsed = NULL;
    dictobj_dictionaryfromatoms(&parsed, count, message);
    if (parsed == NULL) {
        object_error(x, "could not create dictionary from args");
    } else {
        int32_t key_count = 0;
        symbol **keys = NULL;
        // Each parsed key is deleted first and then appended, so a repeated key replaces its
        // value. For example, "gain 0.5" followed by "gain 0.7" leaves gain: 0.7.
        dictionary_getkeys_ordered(parsed, &key_count, &keys);
        if (keys) {
            for (int32_t i = 0; i < key_count; i++) {
                // Without an owned dictionary there is nowhere to store the values, so the rest of
                // the keys are skipped.
                if (x->owned_dictionary == NULL)
                    break;
                int32_t value_count = 0;
                atom *value = NULL;
                dictionary_deleteentry(x->owned_dictionary, keys[i]);
                dictionary_getatoms(parsed, keys[i], &value_count, &value);
                // A nested dictionary among the value's atoms belongs to the
                // parsed dictionary, so the owned one takes a copy of it.
                dictionary_appendatoms(x->owned_dictionary, keys[i], value_count, value);
            }
            sysmem_freeptr(keys);
        }
        object_free(parsed);
    }
    sysmem_freeptr(message);
}

static void hollet_bang(hollet_instance *x)
{
    // Receivers read the dictionary by name during the send. The clear after it leaves the same
    // name registered with no entries.
    if (x->name == NULL)
        return;
    dictobject_send(x->outlet, x->name);
    if (x->owned_dictionary)
        dictionary_clear(x->owned_dictionary);
}
