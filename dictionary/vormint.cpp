// vormint: rebuilds its own registered dictionary from a serialized message
// (compressed text, JSON text or dictionary syntax) and sends it by name.
#include "dictobject_frame.h"

#include <stddef.h>
#include <string.h>

typedef struct vormint_instance {
    object_header ob;
    void *outlet;
    symbol *name;
    dictionary *owned_dictionary;
} vormint_instance;

static void *vormint_new(symbol *s, int16_t argc, atom *argv);
static void vormint_free(vormint_instance *x);
static void vormint_anything(vormint_instance *x, symbol *s, int32_t argc, atom *argv);
static void vormint_assist(vormint_instance *x, void *box, int32_t kind, int32_t index,
                           char *text);

extern "C" QUARN_EXPORT int main(void)
{
    symbols_table_load();

    class_record *c = class_new("vormint", QUARN_METHOD(vormint_new), QUARN_METHOD(vormint_free),
                                sizeof(vormint_instance), NULL, argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(vormint_anything), "anything", argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(vormint_assist), "assist", argtype_private, argtype_end);

    // Passes the offsets of the name and of the owned dictionary to the helper, together with the
    // dictobject_name_keep setting.
    dictobject_declare_name(c, offsetof(vormint_instance, name),
                            offsetof(vormint_instance, owned_dictionary), dictobject_name_keep);

    dictobject_class_finish(c);
    return 0;
}

static void *vormint_new(symbol *s, int16_t argc, atom *argv)
{
    (void)s;
    vormint_instance *x = (vormint_instance *)object_alloc(dictobject_class);
    if (x == NULL)
        return NULL;

    // A leading symbol before any "@" argument becomes the fallback name. For example, with
    // "vormint foo @x 1" the offset is 1 and the fallback is foo.
    symbol *default_name = NULL;
    int32_t start = attr_args_offset(argc, argv);
    if (start >= 1 && atom_gettype(&argv[0]) == atomtype_symbol)
        default_name = atom_getsym(&argv[0]);

    x->outlet = outlet_new(x, "dictionary");
    // The dictionary is created before the attributes are processed, so it already exists whenever
    // the name gets set.
    x->owned_dictionary = dictionary_new();

    attr_args_process(x, argc, argv);

    // This runs only when no "@" argument set a name. Without a leading symbol, symbol_unique
    // supplies a fresh one.
    if (x->name == NULL)
        object_attr_setsym(x, dictobject_symbols->s_name,
                           default_name ? default_name : symbol_unique());
    return x;
}

static void vormint_free(vormint_instance *x)
{
    // Parsed contents are copied into this dictionary, so it is the only dictionary the instance
    // keeps.
    if (x->owned_dictionary)
        object_free(x->owned_dictionary);
}

static void vormint_assist(vormint_instance *x, void *box, int32_t kind, int32_t index,
                           char *text)
{
    (void)x;
    (void)box;
    if (kind == assist_inlet && index == 0)
        dictobject_assist_text(text, "dictionary whose contents will be deserialized");
    else if (kind == assist_outlet && index == 0)
        dictobject_assist_text(text, "deserialized data from dictionary");
}

// The dictionary of a JSON text, or NULL when it is no JSON object.
static dictionary *vormint_from_json(const char *text)
{
    void *reader = object_new(dictobject_symbols->s_nobox, dictobject_symbols->s_json_reader);
    if (reader == NULL)
        return NULL;

    dictionary *parsed = NULL;
    atom result;
    // The result atom starts as an integer 0, so it holds a defined value if the parser leaves it
    // untouched.
    atom_setlong(&result, 0);
    intptr_t err = (intptr_t)object_method(reader, dictobject_symbols->s_json_parse, text, &result);
    if (err == 0) {
        void *o = atom_getobj(&result);
        // Any parsed object that is not a dictionary is freed here. The caller owns the dictionary
        // that is returned.
        if (o && object_classname_compare(o, dictobject_symbols->s_dictionary))
            parsed = (dictionary *)o;
        else if (o)
            object_free(o);
    }
    object_free(reader);
    return parsed;
}

static void vormint_anything(vormint_instance *x, symbol *s, int32_t argc, atom *argv)
{
    dictionary *parsed = NULL;
    // The cleared one-byte handle receives decompressed text. If decompression fails, the
    // selector's own text is parsed instead.
    mem_handle h = sysmem_newhandleclear(1);
    const char *text = s ? s->s_name : NULL;

    // Only an ASCII digit announces compressed text.
    if (text && text[0] >= '0' && text[0] <= '9' && h) {
        if (compression_decompressjson_headless(text, strlen(text), h) == err_none)
            text = *h;
    }

    if (text) {
        // Text starting with "{" is read as JSON. Otherwise a message with arguments is rebuilt as
        // selector plus arguments, so "key 1 2" becomes 3 atoms. A lone selector is read as
        // dictionary-syntax text.
        if (text[0] == '{') {
            parsed = vormint_from_json(text);
        } else if (argc >= 1) {
            atom *message = (atom *)sysmem_newptr(((size_t)argc + 1) * sizeof(atom));
            if (message) {
                atom_setsym(&message[0], s);
                sysmem_copyptr(argv, &message[1], (size_t)argc * sizeof(atom));
                dictobj_dictionaryfromatoms(&parsed, argc + 1, message);
                sysmem_freeptr(message);
            }
        } else {
            // The reader writes its failure text into reason; this code does not read it.
            char reason[256];
            dictobj_dictionaryfromstring(&parsed, text, 0, reason);
        }
    }

    if (parsed && x->owned_dictionary) {
        // Cloning into the existing dictionary keeps the registered name attached to the same
        // object. The name is sent only after the contents are replaced.
        dictionary_clone_to_existing(parsed, x->owned_dictionary);
        dictobject_send(x->outlet, x->name);
    }

    if (parsed)
        object_free(parsed);
    if (h)
        sysmem_freehandle(h);
    // Notification happens even when nothing was parsed.
    dictobject_notify(x->owned_dictionary);
}
