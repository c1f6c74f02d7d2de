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

void dictobject_declare_keys(class_record *c, size_t count_offset, size_t keys_offset)
{
    class_addattr(c, attr_offset_array_new("keys", gensym("symbol"), dictobject_table_size, 0,
                                           NULL, NULL, count_offset, keys_offset));
    dictobject_attr_category(c, "keys", "Dictionary");
    dictobject_attr_label(c, "keys", "Keys");
    dictobject_attr_basic(c, "keys");
}

void dictobject_declare_triggers(class_record *c, size_t count_offset, size_t triggers_offset)
{
    class_addattr(c, attr_offset_array_new("triggers", gensym("long"), dictobject_table_size, 0,
                                           NULL, NULL, count_offset, triggers_offset));
    dictobject_attr_category(c, "triggers", "Behavior");
    dictobject_attr_label(c, "triggers", "Triggers");
    dictobject_attr_basic(c, "triggers");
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
        *owned = *owned ? dictobj_register(*owned, &requested) : NULL;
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
