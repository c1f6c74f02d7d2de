// The common frame of the dictionary objects (see dictobject_frame.h).
#include "dictobject_frame.h"

#include <string.h>

common_symbols_table *dictobject_symbols = NULL;
class_record *dictobject_class = NULL;

// Where the name setter finds its two fields, and which way it renames. Set
// once by dictobject_declare_name; only brenlow, vormint and hollet have them.
static size_t dictobject_name_offset = 0;
static size_t dictobject_dictionary_offset = 0;
static dictobject_name_variant dictobject_variant = dictobject_name_keep;

// Where the "keys" and "triggers" getters and setters find their tables. Set
// once by the declarations.
static size_t dictobject_keys_offset = 0;
static size_t dictobject_triggers_offset = 0;

common_symbols_table *symbols_table_load(void)
{
    dictobject_symbols = common_symbols_gettable();
    return dictobject_symbols;
}

// ---- Registration ---------------------------------------------------------

static void dictobject_attr_category(class_record *c, const char *attrname, const char *category)
{
    class_attr_addattr_parse(c, attrname, "category", gensym("symbol"), 0, str_tr(category));
}

static void dictobject_attr_label(class_record *c, const char *attrname, const char *label)
{
    class_attr_addattr_format(c, attrname, "label", gensym("symbol"), 0, "s", gensym_tr(label));
}

static void dictobject_attr_basic(class_record *c, const char *attrname)
{
    class_attr_addattr_parse(c, attrname, "basic", gensym("long"), 0, "1");
}

void dictobject_declare_name(class_record *c, size_t name_offset, size_t dictionary_offset,
                             dictobject_name_variant variant)
{
    dictobject_name_offset = name_offset;
    dictobject_dictionary_offset = dictionary_offset;
    dictobject_variant = variant;

    class_addattr(c, attr_offset_new("name", gensym("symbol"), 0, NULL, NULL, name_offset));
    void *attribute = class_attr_get(c, gensym("name"));
    if (attribute) {
        object_method(attribute, gensym("setmethod"), gensym("get"), (method)NULL);
        object_method(attribute, gensym("setmethod"), gensym("set"),
                      QUARN_METHOD(dictobject_name_set));
    }
    dictobject_attr_category(c, "name", "Dictionary");
    dictobject_attr_label(c, "name", "Name");
    dictobject_attr_basic(c, "name");
}

// Room for count entries of width bytes in *entries, whose room is *room:
// grown in host memory (the new entries zero) when it has less. False when
// memory ran out; *entries and *room are then as they were.
static int dictobject_table_reserve(void **entries, int32_t *room, int32_t count, size_t width)
{
    if (count <= *room)
        return 1;
    void *grown = *entries ? sysmem_resizeptr(*entries, (size_t)count * width)
                           : sysmem_newptr((size_t)count * width);
    if (grown == NULL)
        return 0;
    memset((char *)grown + (size_t)*room * width, 0, (size_t)(count - *room) * width);
    *entries = grown;
    *room = count;
    return 1;
}

// The first argc values, at most dictobject_table_size of them.
static int32_t dictobject_table_count(int32_t argc)
{
    if (argc < 0)
        return 0;
    return argc < dictobject_table_size ? argc : dictobject_table_size;
}

// A new array of count atoms for a getter (at least one, as the host's own
// getter gives), or NULL with *argc 0 when memory ran out.
static atom *dictobject_getter_atoms(int32_t count, int32_t *argc)
{
    atom *atoms = (atom *)sysmem_newptr((size_t)(count > 0 ? count : 1) * sizeof(atom));
    *argc = atoms ? count : 0;
    return atoms;
}

static int32_t dictobject_keys_get(void *x, void *attribute, int32_t *argc, atom **argv)
{
    (void)attribute;
    const dictobject_keys *t = (const dictobject_keys *)((char *)x + dictobject_keys_offset);
    *argv = dictobject_getter_atoms(t->count, argc);
    for (int32_t i = 0; *argv && i < t->count; i++)
        atom_setsym(*argv + i, t->keys[i] ? t->keys[i] : gensym(""));
    return 0;
}

static int32_t dictobject_keys_set(void *x, void *attribute, int32_t argc, atom *argv)
{
    (void)attribute;
    dictobject_keys *t = (dictobject_keys *)((char *)x + dictobject_keys_offset);
    int32_t n = dictobject_table_count(argc);
    if (!dictobject_table_reserve((void **)&t->keys, &t->room, n, sizeof(symbol *))) {
        object_error(x, "out of memory: keys not set");
        return 0;
    }
    for (int32_t i = 0; i < n; i++)
        t->keys[i] = atom_getsym(argv + i);
    t->count = n;
    return 0;
}

static int32_t dictobject_triggers_get(void *x, void *attribute, int32_t *argc, atom **argv)
{
    (void)attribute;
    const dictobject_triggers *t =
        (const dictobject_triggers *)((char *)x + dictobject_triggers_offset);
    *argv = dictobject_getter_atoms(t->count, argc);
    for (int32_t i = 0; *argv && i < t->count; i++)
        atom_setlong(*argv + i, t->triggers[i]);
    return 0;
}

static int32_t dictobject_triggers_set(void *x, void *attribute, int32_t argc, atom *argv)
{
    (void)attribute;
    dictobject_triggers *t = (dictobject_triggers *)((char *)x + dictobject_triggers_offset);
    if (!dictobject_triggers_store(t, argc, argv))
        object_error(x, "out of memory: triggers not set");
    return 0;
}

// An attribute of up to dictobject_table_size values read and written by
// get and set (the table lies outside the instance, so no offset is given).
static void dictobject_declare_table(class_record *c, const char *name, const char *type,
                                     method get, method set)
{
    class_addattr(c, attr_offset_array_new(name, gensym(type), dictobject_table_size, 0, get, set,
                                           0, 0));
}

void dictobject_declare_keys(class_record *c, size_t table_offset)
{
    dictobject_keys_offset = table_offset;
    dictobject_declare_table(c, "keys", "symbol", QUARN_METHOD(dictobject_keys_get),
                             QUARN_METHOD(dictobject_keys_set));
    dictobject_attr_category(c, "keys", "Dictionary");
    dictobject_attr_label(c, "keys", "Keys");
    dictobject_attr_basic(c, "keys");
}

void dictobject_declare_triggers(class_record *c, size_t table_offset)
{
    dictobject_triggers_offset = table_offset;
    dictobject_declare_table(c, "triggers", "long", QUARN_METHOD(dictobject_triggers_get),
                             QUARN_METHOD(dictobject_triggers_set));
    dictobject_attr_category(c, "triggers", "Behavior");
    dictobject_attr_label(c, "triggers", "Triggers");
    dictobject_attr_basic(c, "triggers");
}

int dictobject_triggers_store(dictobject_triggers *t, int32_t argc, const atom *values)
{
    int32_t n = dictobject_table_count(argc);
    if (!dictobject_table_reserve((void **)&t->triggers, &t->room, n, sizeof(int32_t)))
        return 0;
    for (int32_t i = 0; i < n; i++)
        t->triggers[i] = atom_getlong(values + i);
    t->count = n;
    return 1;
}

void dictobject_keys_free(dictobject_keys *t)
{
    if (t->keys)
        sysmem_freeptr(t->keys);
    t->keys = NULL;
    t->count = t->room = 0;
}

void dictobject_triggers_free(dictobject_triggers *t)
{
    if (t->triggers)
        sysmem_freeptr(t->triggers);
    t->triggers = NULL;
    t->count = t->room = 0;
}

void *dictobject_construction_failed(void *x, dictionary *prototype, symbol **keys)
{
    object_error(x, "out of memory");
    if (keys)
        sysmem_freeptr(keys);
    object_free(prototype);
    object_free(x);
    return NULL;
}

void **dictobject_pointer_table(int32_t count)
{
    return (void **)sysmem_newptrclear((size_t)(count > 0 ? count : 1) * sizeof(void *));
}

void dictobject_declare_mode(class_record *c, size_t offset)
{
    class_addattr(c, attr_offset_new("mode", gensym("symbol"), 0, NULL, NULL, offset));
    dictobject_attr_category(c, "mode", "Behavior");
    dictobject_attr_label(c, "mode", "Mode");
}

void dictobject_declare_compress(class_record *c, size_t offset)
{
    class_addattr(c, attr_offset_new("compress", gensym("long"), 0, NULL, NULL, offset));
    class_attr_addattr_parse(c, "compress", "style", gensym("symbol"), 0, "onoff");
    dictobject_attr_category(c, "compress", "Behavior");
    dictobject_attr_label(c, "compress", "Compress");
}

void dictobject_class_finish(class_record *c)
{
    class_register(dictobject_symbols ? dictobject_symbols->s_box : gensym("box"), c);
    dictobject_class = c;
}

// ---- The owned dictionary -------------------------------------------------

static symbol **dictobject_name_field(void *x)
{
    return (symbol **)((char *)x + dictobject_name_offset);
}

static dictionary **dictobject_dictionary_field(void *x)
{
    return (dictionary **)((char *)x + dictobject_dictionary_offset);
}

symbol *dictobject_name_of(void *x)
{
    return *dictobject_name_field(x);
}

dictionary *dictobject_owned_of(void *x)
{
    return *dictobject_dictionary_field(x);
}

int32_t dictobject_name_set(void *x, void *attribute, int32_t argc, atom *argv)
{
    (void)attribute;
    symbol **name = dictobject_name_field(x);
    dictionary **owned = dictobject_dictionary_field(x);

    // A value that holds no symbol (or only the empty one) asks the host for
    // a unique name.
    symbol *requested = NULL;
    if (argc >= 1 && argv && atom_gettype(argv) == atomtype_symbol) {
        symbol *s = atom_getsym(argv);
        if (s && s->s_name[0] != '\0')
            requested = s;
    }

    if (*name == NULL || requested == NULL || requested != *name) {
        if (dictobject_variant == dictobject_name_fresh) {
            if (*owned)
                object_free(*owned);
            *owned = dictionary_new();
        } else if (*owned == NULL) {
            // An earlier registration failed: start again from an empty
            // dictionary rather than handing the registry nothing.
            *owned = dictionary_new();
        }
        dictionary *held = *owned;
        *owned = held ? dictobj_register(held, &requested) : NULL;
        // A registration that failed (for want of memory) left the
        // dictionary ours: it goes, as the field no longer holds it.
        if (held && *owned == NULL)
            object_free(held);
        *name = requested;
    }

    if (*owned == NULL)
        object_error(x, "could not create dictionary named %s",
                     requested ? requested->s_name : "");
    return 0;
}

// ---- Prototype ------------------------------------------------------------

static int dictobject_ends_in_colon(const char *text)
{
    size_t length = text ? strlen(text) : 0;
    return length > 0 && text[length - 1] == ':';
}

dictionary *dictobject_prototype(void *x, int16_t argc, atom *argv)
{
    dictionary *prototype = NULL;
    int32_t start = attr_args_offset(argc, argv);

    if (start <= 0) {
        char reason[256];
        dictobj_dictionaryfromstring(&prototype, "foo : bar", 0, reason);
    } else {
        // A leading word that is no key (the box's own name, say) is passed
        // over, unless the words read as key-colon from the start.
        int32_t first = 0;
        if (start >= 2 && !dictobject_ends_in_colon(atom_string(&argv[0])) &&
            !(atom_gettype(&argv[1]) == atomtype_symbol && atom_getsym(&argv[1]) == gensym(":")))
            first = 1;
        dictobj_dictionaryfromatoms(&prototype, start - first, argv + first);
    }

    if (prototype == NULL)
        object_error(x, "could not create prototype dictionary from args");
    return prototype;
}

int32_t dictobject_prototype_keys(void *x, dictionary *prototype, symbol ***keys, const char *missing)
{
    int32_t total = 0;
    *keys = NULL;
    dictionary_getkeys_ordered(prototype, &total, keys);
    if (total <= dictobject_table_size)
        return total;
    object_error(x, "prototype has %ld keys: keys after the first %d get no %s", (long)total,
                 (int)dictobject_table_size, missing);
    return dictobject_table_size;
}

// ---- Look-up and sending ---------------------------------------------------

dictionary *dictobject_lookup(void *x, symbol *name, dictobject_wording wording)
{
    dictionary *d = name ? dictobj_findregistered_retain(name) : NULL;
    if (d == NULL) {
        const char *text = name ? name->s_name : "";
        if (wording == dictobject_wording_unable)
            object_error(x, "unable reference dictionary named %s", text);
        else if (wording == dictobject_wording_unable_to)
            object_error(x, "unable to reference dictionary named %s", text);
    }
    return d;
}

dictionary *dictobject_new_registered(symbol **name)
{
    *name = NULL;
    dictionary *d = dictionary_new();
    if (d == NULL)
        return NULL;
    dictionary *registered = dictobj_register(d, name);
    // A registration that failed left the dictionary ours.
    if (registered == NULL)
        object_free(d);
    return registered;
}

void dictobject_send(void *outlet, symbol *name)
{
    atom a;
    atom_setsym(&a, name);
    outlet_anything(outlet, dictobject_symbols->s_dictionary, 1, &a);
}

void dictobject_notify(dictionary *d)
{
    if (d)
        object_notify(d, dictobject_symbols->s_modified, NULL);
}

void dictobject_message_too_long(void *x, int32_t atoms)
{
    // The host's own wording for a value too long for one message.
    object_error(x, "%d atoms are more than one message can carry (at most %d); nothing sent",
                 (int)atoms, (int)dictobject_max_message_atoms);
}

void dictobject_outlet_anything(void *x, void *outlet, symbol *selector, int32_t argc,
                                atom *argv)
{
    if (argc > dictobject_max_message_atoms) {
        dictobject_message_too_long(x, argc);
        return;
    }
    outlet_anything(outlet, selector, (int16_t)argc, argv);
}

atom *dictobject_copy_atoms(int32_t argc, const atom *argv)
{
    if (argc <= 0 || argv == NULL)
        return NULL;
    atom *copy = (atom *)sysmem_newptr((size_t)argc * sizeof(atom));
    if (copy)
        sysmem_copyptr(argv, copy, (size_t)argc * sizeof(atom));
    return copy;
}

void dictobject_assist_key(char *text, symbol *key)
{
    if (key)
        snprintf_zero(text, dictobject_assist_size, "value for the '%s' key", key->s_name);
}

void dictobject_assist_text(char *text, const char *help)
{
    strncpy_zero(text, help, dictobject_assist_size);
}
