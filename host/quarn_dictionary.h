/* Quarn host interface: dictionaries, atom arrays, the registry of named
 * dictionaries, the dictionary syntax and compressed text.
 *
 * A dictionary keeps its keys in entry order. Each value is one atom, an atom
 * array (an object of class "atomarray" holding any number of atoms other
 * than one), or a nested dictionary (an object atom whose class is
 * "dictionary"). A dictionary owns the atom arrays and dictionaries it holds.
 */
#ifndef QUARN_DICTIONARY_H
#define QUARN_DICTIONARY_H

#include "quarn_types.h"

QUARN_EXTERN_C_BEGIN

typedef struct dictionary dictionary;
typedef struct atomarray atomarray;

/* Flags of dictionary_appendatoms_flags. */
enum {
    dictionary_flags_none = 0,
    dictionary_flags_force_array = 1, /* keep even one atom as an atom array */
    dictionary_flags_copy = 2         /* copy objects among the atoms; the caller keeps its own */
};

QUARN_API dictionary *dictionary_new(void);
QUARN_API quarn_err dictionary_appendlong(dictionary *d, symbol *key, int32_t value);
QUARN_API quarn_err dictionary_appendfloat(dictionary *d, symbol *key, double value);
QUARN_API quarn_err dictionary_appendsym(dictionary *d, symbol *key, symbol *value);
/* An atom holding an atom array or dictionary: the dictionary takes it over
 * when nothing owns it yet, and holds a copy when another dictionary does. */
QUARN_API quarn_err dictionary_appendatom(dictionary *d, symbol *key, const atom *value);
QUARN_API quarn_err dictionary_appendatoms(dictionary *d, symbol *key, int32_t argc,
                                           const atom *argv);
QUARN_API quarn_err dictionary_appendatoms_flags(dictionary *d, symbol *key, int32_t argc,
                                                 const atom *argv, int32_t flags);
QUARN_API quarn_err dictionary_appenddictionary(dictionary *d, symbol *key, dictionary *value);

/* One atom: the value itself, or an object atom holding its atom array. */
QUARN_API quarn_err dictionary_getatom(const dictionary *d, symbol *key, atom *value);
/* The dictionary's own atoms of the value, read in place, never freed. */
QUARN_API quarn_err dictionary_getatoms(const dictionary *d, symbol *key, int32_t *argc,
                                        atom **argv);
/* A new copy of the value's atoms; free it with sysmem_freeptr. */
QUARN_API quarn_err dictionary_copyatoms(const dictionary *d, symbol *key, int32_t *argc,
                                         atom **argv);
QUARN_API quarn_err dictionary_getlong(const dictionary *d, symbol *key, int32_t *value);
QUARN_API quarn_err dictionary_getfloat(const dictionary *d, symbol *key, double *value);
QUARN_API quarn_err dictionary_getsym(const dictionary *d, symbol *key, symbol **value);
QUARN_API quarn_err dictionary_getdictionary(const dictionary *d, symbol *key,
                                             dictionary **value);
QUARN_API int dictionary_hasentry(const dictionary *d, symbol *key);
QUARN_API int32_t dictionary_getentrycount(const dictionary *d);
/* The keys in entry order in a new array; free it with sysmem_freeptr. */
QUARN_API quarn_err dictionary_getkeys_ordered(const dictionary *d, int32_t *count,
                                               symbol ***keys);
QUARN_API quarn_err dictionary_deleteentry(dictionary *d, symbol *key);
QUARN_API quarn_err dictionary_clear(dictionary *d);
/* The destination's contents become a deep copy of the source's. */
QUARN_API quarn_err dictionary_clone_to_existing(const dictionary *source,
                                                 dictionary *destination);
QUARN_API dictionary *dictionary_clone(const dictionary *d);
/* The source's entries whose keys the destination lacks, copied to its end. */
QUARN_API quarn_err dictionary_copyunique(dictionary *destination, const dictionary *source);
/* Same keys in the same order with equal values (deep). */
QUARN_API int dictionary_equal(const dictionary *a, const dictionary *b);

/* ---- Atom arrays ------------------------------------------------------ */

QUARN_API int atomisatomarray(const atom *a);
QUARN_API int atomisdictionary(const atom *a);
QUARN_API atomarray *atomarray_new(int32_t argc, const atom *argv);
QUARN_API int32_t atomarray_getsize(const atomarray *aa);
QUARN_API quarn_err atomarray_getatoms(const atomarray *aa, int32_t *argc, atom **argv);
/* A new copy of the atoms; free it with sysmem_freeptr. */
QUARN_API quarn_err atomarray_copyatoms(const atomarray *aa, int32_t *argc, atom **argv);

/* ---- The registry of named dictionaries ------------------------------- */

/* Registers d under *name (a unique name is chosen and written back when
 * *name is NULL) and returns the dictionary now registered there: when the
 * name already leads to another dictionary, that one is returned (and shared)
 * and d is freed. Registering under a new name ends the old one. Returns
 * NULL when d is no live dictionary or memory ran out: d is then registered
 * nowhere new and stays the caller's to free. */
QUARN_API dictionary *dictobj_register(dictionary *d, symbol **name);
QUARN_API quarn_err dictobj_unregister(dictionary *d);
QUARN_API dictionary *dictobj_findregistered_retain(symbol *name);
QUARN_API dictionary *dictobj_findregistered_clone(symbol *name);
QUARN_API quarn_err dictobj_release(dictionary *d);
QUARN_API symbol *dictobj_namefromptr(dictionary *d);

/* Sends atoms as the message that fits them (see the host's documentation). */
QUARN_API quarn_err dictobj_outlet_atoms(void *outlet, int32_t argc, atom *argv);

/* ---- Dictionary syntax ------------------------------------------------ */

QUARN_API quarn_err dictobj_dictionaryfromatoms(dictionary **d, int32_t argc, const atom *argv);
/* Text in dictionary syntax (is_json 0) or JSON (is_json nonzero). On failure
 * *d is NULL and errorstring (256 bytes, may be NULL) says why. */
QUARN_API quarn_err dictobj_dictionaryfromstring(dictionary **d, const char *text, int is_json,
                                                 char *errorstring);
/* The dictionary in dictionary syntax. *argv may hold an array from an earlier
 * call (of *argc atoms), which the host reuses or replaces. */
QUARN_API quarn_err dictobj_dictionarytoatoms(const dictionary *d, int32_t *argc, atom **argv);

/* ---- Compressed text -------------------------------------------------- */

/* The compressed text of length bytes of text, NUL-terminated, into the
 * handle. It begins with a decimal digit. */
QUARN_API quarn_err compression_compressjson_headless(const char *text, size_t length,
                                                      mem_handle handle);
/* Back to the original text, NUL-terminated, into the handle. */
QUARN_API quarn_err compression_decompressjson_headless(const char *text, size_t length,
                                                        mem_handle handle);

QUARN_EXTERN_C_END

#endif
