/* Quarn host interface: the basic types every plug-in sees.
 *
 * Everything here is C-compatible; plug-ins written in C++ include it as is.
 *
 * Where each call and callback runs is tagged in the headers:
 *   [calling thread]  the host's thread that delivers messages, runs queue
 *                     elements and loads plug-ins;
 *   [audio]           the host's audio processing (perform routines);
 *   [ui]              the host's user-interface thread (drawing, mouse and
 *                     keyboard). This host runs [calling thread] and [ui] on
 *                     one thread, one call at a time.
 */
#ifndef QUARN_TYPES_H
#define QUARN_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QUARN_EXTERN_C_BEGIN extern "C" {
#define QUARN_EXTERN_C_END }
#else
#define QUARN_EXTERN_C_BEGIN
#define QUARN_EXTERN_C_END
#endif

/* Calls into the host library; plug-ins link against it. */
#define QUARN_API __attribute__((visibility("default")))
/* The one symbol a plug-in exports. */
#define QUARN_EXPORT __attribute__((visibility("default")))
#define QUARN_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))

QUARN_EXTERN_C_BEGIN

/* Error codes returned by host calls. */
typedef int32_t quarn_err;
enum {
    err_none = 0,
    err_generic = -1,
    err_invalid_ptr = -2,
    err_duplicate = -3,
    err_out_of_memory = -4,
    err_not_found = -5,
    err_bad_argument = -6
};

/* An interned text. Compared by identity; the text pointer comes first. */
typedef struct symbol {
    const char *s_name;
    void *s_thing;
    uint32_t s_index; /* the host's index of this symbol, used inside atoms */
} symbol;

/* Atom type codes. */
enum {
    atomtype_nothing = 0,
    atomtype_long = 1,   /* 32-bit integer */
    atomtype_float = 2,  /* 32-bit float slot, read and written as a double */
    atomtype_symbol = 3, /* symbol, held by its index */
    atomtype_object = 4  /* object, held by its handle */
};

/* A 6-byte packed tagged value: a 16-bit type code, then a 4-byte value.
 * Symbols and objects are stored as 32-bit handles that the host resolves;
 * always go through the atom_ accessors. */
#pragma pack(push, 2)
typedef struct atom {
    int16_t a_type;
    union {
        int32_t w_long;
        float w_float;
        uint32_t w_sym;
        uint32_t w_obj;
    } a_w;
} atom;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(atom) == 6, "atoms are 6 bytes, arrays strided by 6");
#else
_Static_assert(sizeof(atom) == 6, "atoms are 6 bytes, arrays strided by 6");
#endif

/* Argument-type codes of message bindings and class constructors. */
enum {
    argtype_end = 0,
    argtype_long = 1,    /* one 32-bit integer */
    argtype_float = 2,   /* one double */
    argtype_symbol = 3,  /* one symbol */
    argtype_object = 4,  /* one object pointer (host calls only) */
    argtype_list = 8,    /* selector, 32-bit count, atoms (constructors: 16-bit count) */
    argtype_private = 9  /* called by the host only, with its own argument list */
};

/* A routine bound to a class. The host calls it with its real argument types;
 * cast every handler to this type when binding it. */
typedef void (*method)(void);
#define QUARN_METHOD(f) ((method)(void (*)(void))(f))

struct class_record;

/* The 16-byte header at the start of every plain object's instance record. */
typedef struct object_header {
    struct class_record *o_class;
    uint32_t o_handle; /* the object's handle, as object atoms hold it */
    uint32_t o_magic;
} object_header;

/* The 32-byte header at the start of a signal object's instance record. */
typedef struct signal_object_header {
    object_header z_ob;
    void *z_host;      /* the host's signal bookkeeping for this object */
    int32_t z_flags;
    int32_t z_reserved;
} signal_object_header;

/* A class, as class_new returns it or setup fills it in. The flags word may
 * be changed by the plug-in before the class is registered. */
typedef struct class_record {
    symbol *c_name;
    int32_t c_flags;
    int32_t c_reserved;
    void *c_host; /* the host's own description of the class */
} class_record;

/* A handle: a pointer to a block the host may move when it is resized. */
typedef char **mem_handle;

QUARN_EXTERN_C_END

#endif
