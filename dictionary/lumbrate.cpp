// lumbrate: prints a named dictionary to the console, one line per key,
// nested dictionaries below their key, four spaces of indent per level.
#include "dictobject_frame.h"

#include <stddef.h>

// The object holds no state: each print works only from the dictionary looked up for that message.
typedef struct lumbrate_instance {
    object_header ob;
} lumbrate_instance;

static void *lumbrate_new(symbol *s, int16_t argc, atom *argv);
static void lumbrate_free(lumbrate_instance *x);
static void lumbrate_dictionary(lumbrate_instance *x, symbol *name);
static void lumbrate_assist(lumbrate_instance *x, void *box, int32_t kind, int32_t index,
                            char *text);
static void lumbrate_print_entries(dictionary *d, int32_t depth);

extern "C" QUARN_EXPORT int main(void)
{
    symbols_table_load();

    class_record *c =
        class_new("lumbrate", QUARN_METHOD(lumbrate_new), QUARN_METHOD(lumbrate_free),
                  sizeof(lumbrate_instance), NULL, argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(lumbrate_dictionary), "dictionary", argtype_symbol,
                    argtype_end);
    class_addmethod(c, QUARN_METHOD(lumbrate_assist), "assist", argtype_private, argtype_end);

    dictobject_class_finish(c);
    return 0;
}

static void *lumbrate_new(symbol *s, int16_t argc, atom *argv)
{
    (void)s;
    (void)argc;
    (void)argv;
    // Creation arguments are ignored.
    return object_alloc(dictobject_class);
}

static void lumbrate_free(lumbrate_instance *x)
{
    (void)x;
}

static void lumbrate_assist(lumbrate_instance *x, void *box, int32_t kind, int32_t index,
                            char *text)
{
    (void)x;
    (void)box;
    (void)index;
    if (kind == assist_inlet)
        dictobject_assist_text(text, "dictionary input");
}

static void lumbrate_dictionary(lumbrate_instance *x, symbol *name)
{
    dictionary *d = dictobject_lookup(x, name, dictobject_wording_unable);
    if (d == NULL)
        return;
    // A heading line with the name comes first, then the entries start at depth 0.
    object_post(x, "dictionary %s", name->s_name);
    lumbrate_print_entries(d, 0);
    dictobj_release(d);
}

static int lumbrate_is_dictionary(const atom *a)
{
    // Only an object atom whose class name is dictionary counts as nested. Any other value,
    // objects included, is printed as text.
    if (atom_gettype(a) != atomtype_object)
        return 0;
    void *o = atom_getobj(a);
    return o && object_classname(o) == dictobject_symbols->s_dictionary;
}

// The host keeps nesting within its depth limit, so this recursion is
// bounded.
static void lumbrate_print_entries(dictionary *d, int32_t depth)
{
    int32_t key_count = 0;
    symbol **keys = NULL;
    dictionary_getkeys_ordered(d, &key_count, &keys);

    // When the host gives back no key array, nothing is printed below the heading.
    for (int32_t i = 0; keys && i < key_count; i++) {
        void *line = string_new("");
        // When the line buffer cannot be made, that key is skipped.
        if (line == NULL)
            continue;
        // pending marks text not yet posted. For a key "b" whose only value is a dictionary, "b: "
        // is posted before the nested entries and pending stays 0, so it is not posted again. For
        // "a" with 1 2, "a: 1 2 " is posted once, at the end.
        int pending = 1;
        int32_t count = 0;
        atom *value = NULL;
        dictionary_getatoms(d, keys[i], &count, &value);

        // The indent is four spaces per level, so depth 2 gets eight.
        for (int32_t level = 0; level < depth; level++)
            string_append(line, "    ");
        string_append(line, keys[i]->s_name);
        string_append(line, ": ");

        for (int32_t k = 0; value && k < count; k++) {
            if (lumbrate_is_dictionary(&value[k])) {
                post("%s", string_getptr(line));
                pending = 0;
                lumbrate_print_entries((dictionary *)atom_getobj(&value[k]), depth + 1);
            } else {
                size_t length = 0;
                char *text = NULL;
                // Each non-dictionary atom is turned into text on its own, and its buffer is freed
                // after the append.
                atom_gettext(1, &value[k], &length, &text, gettext_flags_default);
                if (text) {
                    string_append(line, text);
                    sysmem_freeptr(text);
                }
                string_append(line, " ");
                pending = 1;
            }
        }
        if (pending)
            post("%s", string_getptr(line));
        object_free(line);
    }

    if (keys)
        sysmem_freeptr(keys);
}
