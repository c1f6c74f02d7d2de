// tembrel: sends a named dictionary out as a serialized message, in
// dictionary syntax, as JSON text, or as compressed text of either.
#include "dictobject_frame.h"

#include <stddef.h>
#include <string.h>

typedef struct tembrel_instance {
    object_header ob;
    void *outlet;
    symbol *mode;       // "json" for JSON text; anything else: dictionary syntax
    int32_t compress;   // nonzero: compressed text
    // The host fills atom_count and atoms in tembrel_syntax; they stay in the instance between
    // messages and are released only in tembrel_free.
    int32_t atom_count; // the kept dictionary-syntax atoms, reused by the host
    atom *atoms;
} tembrel_instance;

static void *tembrel_new(symbol *s, int16_t argc, atom *argv);
static void tembrel_free(tembrel_instance *x);
static void tembrel_dictionary(tembrel_instance *x, symbol *name);
static void tembrel_assist(tembrel_instance *x, void *box, int32_t kind, int32_t index,
                           char *text);

extern "C" QUARN_EXPORT int main(void)
{
    symbols_table_load();

    class_record *c = class_new("tembrel", QUARN_METHOD(tembrel_new), QUARN_METHOD(tembrel_free),
                                sizeof(tembrel_instance), NULL, argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(tembrel_dictionary), "dictionary", argtype_symbol,
                    argtype_end);
    class_addmethod(c, QUARN_METHOD(tembrel_assist), "assist", argtype_private, argtype_end);

    // The helpers get the offsets of mode and compress, the two fields that tembrel_dictionary,
    // tembrel_json and tembrel_syntax read.
    dictobject_declare_mode(c, offsetof(tembrel_instance, mode));
    dictobject_declare_compress(c, offsetof(tembrel_instance, compress));

    dictobject_class_finish(c);
    return 0;
}

static void *tembrel_new(symbol *s, int16_t argc, atom *argv)
{
    (void)s;
    tembrel_instance *x = (tembrel_instance *)object_alloc(dictobject_class);
    if (x == NULL)
        return NULL;
    x->outlet = outlet_new(x, NULL);
    // The default mode differs from "json", so a box without a mode argument takes the
    // dictionary-syntax path. It is set before attr_args_process so that creation arguments can
    // override it.
    x->mode = dictobject_symbols->s_dictionary;
    attr_args_process(x, argc, argv);
    return x;
}

static void tembrel_free(tembrel_instance *x)
{
    // The host may hand back an array even for no atoms: release whatever
    // is kept.
    if (x->atoms)
        sysmem_freeptr(x->atoms);
    // Cleared after freeing so the instance keeps no pointer to released memory.
    x->atoms = NULL;
    x->atom_count = 0;
}

static void tembrel_assist(tembrel_instance *x, void *box, int32_t kind, int32_t index,
                           char *text)
{
    (void)x;
    (void)box;
    if (kind == assist_inlet && index == 0)
        dictobject_assist_text(text, "dictionary whose contents will be serialized");
    else if (kind == assist_outlet && index == 0)
        dictobject_assist_text(text, "serialized data from dictionary");
}

// Sends the compressed text of length bytes of text as one symbol.
static void tembrel_send_compressed(tembrel_instance *x, const char *text, size_t length)
{
    // The handle starts empty and the compressor fills it. The result goes out only when
    // compression succeeds and the handle holds data, and the handle is freed on every path.
    mem_handle h = sysmem_newhandle(0);
    if (h == NULL)
        return;
    if (compression_compressjson_headless(text, length, h) == err_none && *h)
        outlet_anything(x->outlet, gensym(*h), 0, NULL);
    sysmem_freehandle(h);
}

static void tembrel_json(tembrel_instance *x, dictionary *d)
{
    void *writer = object_new(dictobject_symbols->s_nobox, dictobject_symbols->s_json_writer);
    if (writer == NULL)
        return;
    object_method(writer, dictobject_symbols->s_json_write, d);
    mem_handle json = NULL;
    object_method(writer, dictobject_symbols->s_json_output, &json);
    // The whole JSON text becomes one selector symbol with no arguments. Nothing goes out when the
    // writer produced no handle or no text.
    if (json && *json) {
        // The compressed branch measures the text with strlen, so the terminating NUL is not
        // compressed.
        if (x->compress == 0)
            outlet_anything(x->outlet, gensym(*json), 0, NULL);
        else
            tembrel_send_compressed(x, *json, strlen(*json));
    }
    object_free(writer);
}

static void tembrel_syntax(tembrel_instance *x, dictionary *d)
{
    // A failed conversion sends nothing, and the fields keep whatever the call left in them.
    if (dictobj_dictionarytoatoms(d, &x->atom_count, &x->atoms) != err_none)
        return;
    // An empty dictionary has no atoms: nothing to send, compressed or not.
    if (x->atom_count < 1 || x->atoms == NULL)
        return;

    if (x->compress == 0) {
        // The first atom becomes the selector and the rest become arguments, so the limit applies
        // to atom_count - 1. For example, 5 atoms give a selector with 4 arguments.
        if (x->atom_count - 1 > dictobject_max_message_atoms)
            dictobject_message_too_long(x, x->atom_count - 1);
        else
            outlet_anything(x->outlet, atom_getsym(&x->atoms[0]), (int16_t)(x->atom_count - 1),
                            x->atoms + 1);
        return;
    }

    // Compressed output serializes every atom, the first one included, as text. That text is freed
    // whether or not compression succeeded.
    size_t length = 0;
    char *text = NULL;
    if (atom_gettext(x->atom_count, x->atoms, &length, &text, gettext_flags_default) ==
            err_none &&
        text)
        tembrel_send_compressed(x, text, length);
    if (text)
        sysmem_freeptr(text);
}

static void tembrel_dictionary(tembrel_instance *x, symbol *name)
{
    dictionary *d = dictobject_lookup(x, name, dictobject_wording_unable_to);
    if (d == NULL)
        return;
    // gensym returns one symbol per text, so pointer equality matches the mode "json" exactly. Any
    // other mode, the default included, goes to dictionary syntax.
    if (x->mode == gensym("json"))
        tembrel_json(x, d);
    else
        tembrel_syntax(x, d);
    // Releases the reference from dictobject_lookup after either path.
    dictobj_release(d);
}
