/* The common frame of the dictionary objects: class registration, the owned
 * and named dictionary behind a "name" attribute, the prototype built from
 * typed creation arguments, look-up and sending of dictionaries by name, and
 * the shared attribute declarations.
 *
 * This source is compiled into every dictionary plug-in, so each plug-in has
 * its own copy of the globals below. */
#ifndef DICTOBJECT_FRAME_H
#define DICTOBJECT_FRAME_H

#include "quarn.h"

#include <stddef.h>

/* The host's ready-made symbols, fetched as the first step of main. */
extern common_symbols_table *dictobject_symbols;
/* The plug-in's one class, stored as the last step of main. */
extern class_record *dictobject_class;

/* Tables of inlets, outlets, keys and triggers hold at most this many entries. */
enum { dictobject_table_size = 256 };

/* The "keys" attribute's table: count keys in host memory with room for
 * room of them (NULL while room is 0). It grows as keys are set, up to
 * dictobject_table_size, so an object pays only for the keys it holds;
 * dictobject_keys_free releases it in the object's destructor. */
typedef struct dictobject_keys {
    symbol **keys;
    int32_t count;
    int32_t room;
} dictobject_keys;

/* The "triggers" attribute's table, held the same way. */
typedef struct dictobject_triggers {
    int32_t *triggers;
    int32_t count;
    int32_t room;
} dictobject_triggers;
/* Help texts are written with this bound, NUL included. */
enum { dictobject_assist_size = 256 };
/* outlet_anything carries a 16-bit argument count. */
enum { dictobject_max_message_atoms = 32767 };

common_symbols_table *symbols_table_load(void);

/* ---- Registration ----------------------------------------------------- */

/* How a new name treats the owned dictionary: keep re-registers the same
 * dictionary (contents stay), fresh starts an empty one. */
typedef enum dictobject_name_variant {
    dictobject_name_keep = 0,
    dictobject_name_fresh = 1
} dictobject_name_variant;

/* The "name" attribute over the adjacent fields name and owned_dictionary,
 * with dictobject_name_set as its setter. */
void dictobject_declare_name(class_record *c, size_t name_offset, size_t dictionary_offset,
                             dictobject_name_variant variant);
/* The "keys" attribute: up to 256 symbols, in the dictobject_keys at
 * table_offset (setting more keeps the first 256). */
void dictobject_declare_keys(class_record *c, size_t table_offset);
/* The "triggers" attribute: up to 256 32-bit integers, in the
 * dictobject_triggers at table_offset. */
void dictobject_declare_triggers(class_record *c, size_t table_offset);

/* Stores the triggers (at most 256 of them) as the attribute's setter does,
 * without the attribute-changed notification. False when memory ran out:
 * the table is then as it was. */
int dictobject_triggers_store(dictobject_triggers *t, int32_t argc, const atom *values);

/* Release the tables' memory (destructors). */
void dictobject_keys_free(dictobject_keys *t);
void dictobject_triggers_free(dictobject_triggers *t);

/* A constructor's way out when memory runs out after its prototype and keys
 * (dictobject_prototype_keys) were made: one error line, then the keys, the
 * prototype and x are freed. Returns NULL, the constructor's answer. */
void *dictobject_construction_failed(void *x, dictionary *prototype, symbol **keys);

/* A table of count object pointers, all NULL, in host memory (free it with
 * sysmem_freeptr; it has room for one even when count is 0 or less), or
 * NULL when memory ran out. */
void **dictobject_pointer_table(int32_t count);
/* The "mode" attribute: one symbol. */
void dictobject_declare_mode(class_record *c, size_t offset);
/* The "compress" attribute: one 32-bit integer shown as a switch. */
void dictobject_declare_compress(class_record *c, size_t offset);

/* Registers the class in the box namespace and keeps it in dictobject_class. */
void dictobject_class_finish(class_record *c);

/* ---- The owned dictionary --------------------------------------------- */

/* Setter of "name": registers the owned dictionary under the new name, or
 * under a unique one when the value holds no symbol. Returns 0. */
int32_t dictobject_name_set(void *x, void *attribute, int32_t argc, atom *argv);

/* The name and the owned dictionary of an object that has them. */
symbol *dictobject_name_of(void *x);
dictionary *dictobject_owned_of(void *x);

/* ---- Prototype, look-up, sending -------------------------------------- */

/* The dictionary of a constructor's typed arguments, owned by the caller, or
 * NULL after the error line. */
dictionary *dictobject_prototype(void *x, int16_t argc, atom *argv);

/* The prototype's keys in entry order (a new array, freed by the caller with
 * sysmem_freeptr) and how many of them get an inlet or outlet: at most the
 * 256 the tables hold, with one error line naming what the others miss
 * ("inlet" or "outlet"). */
int32_t dictobject_prototype_keys(void *x, dictionary *prototype, symbol ***keys, const char *missing);

/* The wording of a failed look-up. */
typedef enum dictobject_wording {
    dictobject_wording_none = 0,        /* silent */
    dictobject_wording_unable = 1,      /* "unable reference dictionary named %s" */
    dictobject_wording_unable_to = 2    /* "unable to reference dictionary named %s" */
} dictobject_wording;

/* The registered dictionary of that name, retained (release it with
 * dictobj_release before the handler returns), or NULL after the wording's
 * error line. */
dictionary *dictobject_lookup(void *x, symbol *name, dictobject_wording wording);

/* A new empty dictionary registered under a name the host chooses, written
 * to *name: the caller frees it with object_free. NULL when memory ran out;
 * nothing is then left registered or made. */
dictionary *dictobject_new_registered(symbol **name);

/* Sends "dictionary NAME" out of the outlet. */
void dictobject_send(void *outlet, symbol *name);

/* The dictionary-changed notification from d. */
void dictobject_notify(dictionary *d);

/* The one error line for a message too long to send (atoms: its atoms after
 * the selector, the count that is held to dictobject_max_message_atoms). */
void dictobject_message_too_long(void *x, int32_t atoms);

/* outlet_anything for a message whose argument count may not fit its 16-bit
 * count: a longer one is reported with one error line and not sent. */
void dictobject_outlet_anything(void *x, void *outlet, symbol *selector, int32_t argc,
                                atom *argv);

/* A new copy of argc atoms (NULL when argc is 0); free it with sysmem_freeptr. */
atom *dictobject_copy_atoms(int32_t argc, const atom *argv);

/* Writes "value for the 'KEY' key" into an assist buffer. */
void dictobject_assist_key(char *text, symbol *key);
/* Writes a fixed help text into an assist buffer. */
void dictobject_assist_text(char *text, const char *help);

#endif
