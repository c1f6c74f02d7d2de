/* Quarn host interface: symbols, atoms, memory, console, classes, objects,
 * messages, inlets and outlets, registration and notification, lists, queue
 * elements and text objects. */
#ifndef QUARN_OBJECT_H
#define QUARN_OBJECT_H

#include "quarn_types.h"

#include <stdarg.h>

QUARN_EXTERN_C_BEGIN

/* ---- Symbols ---------------------------------------------------------- */

/* The one symbol of the text (compared by identity); null only when memory
 * runs out. */
QUARN_API symbol *gensym(const char *text);
/* A new symbol, never equal to any other (also to a later gensym of its text). */
QUARN_API symbol *symbol_unique(void);
/* Translation hooks: this host has one language, so they return their input. */
QUARN_API symbol *gensym_tr(const char *text);
QUARN_API const char *str_tr(const char *text);

/* The host's ready-made symbols: a cache of gensym results. */
typedef struct common_symbols_table {
    symbol *s_empty;       /* "" */
    symbol *s_box;         /* "box": namespace of boxes */
    symbol *s_nobox;       /* "nobox": namespace of other objects */
    symbol *s_dictionary;  /* "dictionary" */
    symbol *s_name;        /* "name" */
    symbol *s_label;       /* "label" */
    symbol *s_none;        /* "none" */
    symbol *s_modified;    /* "modified": the dictionary-changed notification */
    symbol *s_free;        /* "free": an attached object is being freed */
    symbol *s_attr_modified; /* "attr_modified": an attribute changed */
    symbol *s_json_reader; /* "json_reader": class of the JSON reader */
    symbol *s_json_parse;  /* "parse": reader message (text, atom *result) */
    symbol *s_json_writer; /* "json_writer": class of the JSON writer */
    symbol *s_json_write;  /* "write": writer message (dictionary *) */
    symbol *s_json_output; /* "output": writer message (mem_handle *) */
    symbol *s_bang, *s_int, *s_float, *s_list, *s_anything, *s_symbol;
    symbol *s_signal, *s_assist, *s_inletinfo, *s_notify, *s_dsp64;
    symbol *s_long, *s_float64, *s_char, *s_atom, *s_object;
    symbol *s_setmethod, *s_get, *s_set, *s_gettype, *s_getname;
    symbol *s_category, *s_basic, *s_style, *s_default, *s_defaultname;
    symbol *s_save, *s_paint, *s_enumvals;
    /* The user-interface part (quarn_box.h, quarn_graphics.h). */
    symbol *s_patching_rect;      /* "patching_rect": a box's rectangle in the patch */
    symbol *s_presentation_rect;  /* "presentation_rect": its rectangle in presentation */
    symbol *s_fontname, *s_fontsize, *s_fontface; /* the box font attributes */
    symbol *s_settext;            /* "settext": a text field's set-text message (const char *) */
    symbol *s_editable;           /* "editable": a text field's char attribute: the user may edit it */
    symbol *s_openpicker;         /* "openpicker": opens a colour proxy's picker (const jrgba *) */
    symbol *s_getsize;            /* "getsize": an attribute object's element bound */
    symbol *s_usercanget;         /* "usercanget": nonzero when users may read an attribute's value */
    symbol *s_usercanset;         /* "usercanset": nonzero when users may write it */
    symbol *s_dim;                /* "dim": long attribute-attribute: show the value dimmed */
    symbol *s_hidden;             /* "hidden": long attribute-attribute: never offered to users */
    symbol *s_uionly;             /* "uionly": long attribute-attribute: offered only on user-interface boxes */
    symbol *s_alias;              /* "alias": symbol attribute-attribute: the attribute stands in for
                                     the one it names, and is not offered itself */
    symbol *s_enum;               /* "enum": style of an enumeration stored by value */
    symbol *s_float32;            /* "float32": the 32-bit floating type */
    symbol *s_attr_added;         /* "attr_added": an object gained an attribute (data: the attribute) */
    symbol *s_attr_deleted;       /* "attr_deleted": an object lost one (data: the attribute) */
    symbol *s_attr_display_modified; /* "attr_display_modified": how an attribute is shown (its
                                        attribute-attributes, such as "dim") changed (data: the
                                        attribute) */
} common_symbols_table;

QUARN_API common_symbols_table *common_symbols_gettable(void);

/* ---- Atoms ------------------------------------------------------------ */

QUARN_API quarn_err atom_setlong(atom *a, int32_t value);
QUARN_API quarn_err atom_setfloat(atom *a, double value);
QUARN_API quarn_err atom_setsym(atom *a, symbol *s);
QUARN_API quarn_err atom_setobj(atom *a, void *object);
/* Integer and float convert into each other; a symbol or nothing gives 0. */
QUARN_API int32_t atom_getlong(const atom *a);
QUARN_API double atom_getfloat(const atom *a);
/* The symbol, or the empty symbol when the atom holds none (never NULL). */
QUARN_API symbol *atom_getsym(const atom *a);
/* The object, or NULL when it holds none or the object has been freed. */
QUARN_API void *atom_getobj(const atom *a);
QUARN_API int16_t atom_gettype(const atom *a);
/* Text of one atom, valid until the next few calls (a small rotating buffer). */
QUARN_API const char *atom_string(const atom *a);

/* Text to atoms, read as the host reads message text. When *argv is NULL the
 * host allocates the array (free it with sysmem_freeptr); otherwise *argc gives
 * its room in atoms and the call fails when that is too small. */
QUARN_API quarn_err atom_setparse(int32_t *argc, atom **argv, const char *text);

/* Atoms to text. When *text is NULL the host allocates it (free it with
 * sysmem_freeptr); *textsize receives its length without the NUL. */
enum {
    gettext_flags_default = 0, /* quote or escape whatever would not read back as the same atom */
    gettext_flags_raw = 1,     /* symbols written as they are */
    gettext_flags_display = 2  /* as shown to users (a box's text): symbols written as they are */
};
QUARN_API quarn_err atom_gettext(int32_t argc, const atom *argv, size_t *textsize, char **text,
                                 int32_t flags);

/* ---- Memory ----------------------------------------------------------- */

QUARN_API void *sysmem_newptr(size_t bytes);
QUARN_API void *sysmem_newptrclear(size_t bytes);
QUARN_API void *sysmem_resizeptr(void *ptr, size_t bytes);
QUARN_API void sysmem_freeptr(void *ptr);
QUARN_API void sysmem_copyptr(const void *source, void *destination, size_t bytes);
QUARN_API mem_handle sysmem_newhandle(size_t bytes);
QUARN_API mem_handle sysmem_newhandleclear(size_t bytes);
QUARN_API quarn_err sysmem_resizehandle(mem_handle h, size_t bytes);
QUARN_API size_t sysmem_handlesize(mem_handle h);
QUARN_API void sysmem_freehandle(mem_handle h);

/* ---- Console ---------------------------------------------------------- */

QUARN_API void post(const char *format, ...) QUARN_PRINTF(1, 2);
QUARN_API void error(const char *format, ...) QUARN_PRINTF(1, 2);
QUARN_API void object_post(void *x, const char *format, ...) QUARN_PRINTF(2, 3);
QUARN_API void object_error(void *x, const char *format, ...) QUARN_PRINTF(2, 3);

/* Bounded formatting and copying that always end the text with a NUL within
 * size bytes; a text that is cut is cut at a UTF-8 character boundary. */
QUARN_API int snprintf_zero(char *buffer, size_t size, const char *format, ...) QUARN_PRINTF(3, 4);
QUARN_API char *strncpy_zero(char *destination, const char *source, size_t size);
/* Appends source to the text in destination, a buffer of size bytes; does
 * nothing when the buffer is full already. */
QUARN_API char *strncat_zero(char *destination, const char *source, size_t size);

/* Sorts count symbols in place by the bytes of their texts (as strcmp). */
QUARN_API quarn_err symbolarray_sort(int32_t count, symbol **symbols);

/* ---- The host's C runtime -------------------------------------------- */

/* The class of a double: exactly one of these bits. */
enum {
    fpclass_snan = 1,       /* signalling NaN */
    fpclass_qnan = 2,       /* quiet NaN */
    fpclass_ninf = 4,       /* negative infinity */
    fpclass_nnormal = 8,
    fpclass_nsubnormal = 16,
    fpclass_nzero = 32,
    fpclass_pzero = 64,
    fpclass_psubnormal = 128,
    fpclass_pnormal = 256,
    fpclass_pinf = 512      /* positive infinity */
};
QUARN_API int32_t crt_fpclass(double value);

/* ---- Classes ---------------------------------------------------------- */

/* class_new(name, constructor, destructor, instance size, 0, argument types..., 0)
 * The argument types are read as int: the first one is a named parameter of
 * that promoted type because va_start after a narrower one is undefined. */
QUARN_API class_record *class_new(const char *name, method constructor, method destructor,
                                  long size, method unused, int32_t type, ...);
/* class_addmethod(class, handler, message name, argument types..., 0) */
QUARN_API quarn_err class_addmethod(class_record *c, method m, const char *name, ...);
QUARN_API quarn_err class_register(symbol *name_space, class_record *c);
QUARN_API class_record *class_findbyname(symbol *name_space, symbol *name);
QUARN_API int class_is_ui(class_record *c);

/* The older class calls: setup fills in *pclass; addmess binds to the class
 * set up last. Such a class is registered in the box namespace under the
 * names the host's configuration gives its library. */
QUARN_API void setup(class_record **pclass, method constructor, method destructor, int16_t size,
                     method unused, int32_t type, ...);
QUARN_API void addmess(method m, const char *name, int32_t type, ...);
QUARN_API void *newobject(class_record *c);
QUARN_API void freeobject(void *x);

/* ---- Objects ---------------------------------------------------------- */

/* A new instance: header filled in, own fields zero. */
QUARN_API void *object_alloc(class_record *c);
/* Create by namespace and class name. Arguments follow the class's
 * constructor types; a class taking argtype_list gets none. */
QUARN_API void *object_new(symbol *name_space, symbol *classname, ...);
QUARN_API void *object_new_typed(symbol *name_space, symbol *classname, int32_t argc,
                                 atom *argv);
QUARN_API quarn_err object_free(void *x);
QUARN_API symbol *object_classname(void *x);
QUARN_API int object_classname_compare(void *x, symbol *name);
QUARN_API class_record *object_class(void *x);

/* Call a bound method by name with arguments of its real types; returns what
 * the method returns (NULL for methods that return nothing). */
QUARN_API void *object_method(void *x, symbol *s, ...);
/* Call a method by name with atoms, converted as a message would be. */
QUARN_API quarn_err object_method_typed(void *x, symbol *s, int32_t argc, atom *argv,
                                        atom *result);
QUARN_API method object_getmethod(void *x, symbol *s);

/* ---- Inlets and outlets ----------------------------------------------- */

/* A new outlet, left of those made before. Type NULL: any message. */
QUARN_API void *outlet_new(void *x, const char *type);
QUARN_API void *outlet_bang(void *outlet);
QUARN_API void *outlet_int(void *outlet, int32_t value);
QUARN_API void *outlet_float(void *outlet, double value);
QUARN_API void *outlet_list(void *outlet, symbol *s, int16_t argc, atom *argv);
QUARN_API void *outlet_anything(void *outlet, symbol *s, int16_t argc, atom *argv);

/* A new inlet numbered inlet (counted from 0 at the left); messages at it
 * reach the object's handlers with *stuffloc set to that number. */
QUARN_API void *proxy_new(void *x, int32_t inlet, int32_t *stuffloc);
QUARN_API int32_t proxy_getinlet(void *x);

/* The host's own inlet information: the left inlet is hot, the others cold. */
QUARN_API void stdinletinfo(void *x, void *box, int32_t inlet, char *cold);

enum { assist_inlet = 1, assist_outlet = 2 };

/* ---- Registration and notification ------------------------------------ */

QUARN_API void *object_register(symbol *name_space, symbol *name, void *x);
QUARN_API quarn_err object_unregister(void *x);
QUARN_API void *object_findregistered(symbol *name_space, symbol *name);
QUARN_API quarn_err object_findregisteredbyptr(symbol **name_space, symbol **name, void *x);
QUARN_API quarn_err object_attach_byptr(void *client, void *registered);
QUARN_API quarn_err object_detach_byptr(void *client, void *registered);
/* Sends "notify" (client, sender name, message, sender, data) to every
 * object attached to x. */
QUARN_API quarn_err object_notify(void *x, symbol *message, void *data);

/* ---- Linked lists ----------------------------------------------------- */

/* What freeing the list, linklist_clear and linklist_deleteindex do to the
 * members. A new list has linklist_flags_object. Flags 1 and 2 both keep
 * the members alive (a list of objects that others own: targets, boxes). */
enum {
    linklist_flags_object = 0,    /* members are objects, freed with object_free */
    linklist_flags_keep = 1,      /* the list never frees its members */
    linklist_flags_reference = 2, /* the list never frees its members (same as keep) */
    linklist_flags_memory = 4     /* members are memory blocks, freed with sysmem_freeptr */
};
typedef int32_t (*linklist_compare)(void *member, void *argument);
QUARN_API void *linklist_new(void);
/* Sets what the list does to its members when they leave it (above); any
 * value other than linklist_flags_object and linklist_flags_memory keeps
 * them. */
QUARN_API void linklist_flags(void *list, int32_t flags);
/* Returns the member's index in the list, or -1 when list is no list (the
 * member then stays the caller's). The list holds the pointer as given. */
QUARN_API int32_t linklist_append(void *list, void *member);
QUARN_API int32_t linklist_getsize(void *list);
QUARN_API void *linklist_getindex(void *list, int32_t index);
/* Removes a member without freeing it. */
QUARN_API quarn_err linklist_chuckindex(void *list, int32_t index);
/* Removes a member and frees it as the flags say. */
QUARN_API quarn_err linklist_deleteindex(void *list, int32_t index);
/* Index of the first member for which compare gives nonzero (or -1); the
 * member itself goes into *found. */
QUARN_API int32_t linklist_findfirst(void *list, void **found, linklist_compare compare,
                                     void *argument);
QUARN_API void linklist_clear(void *list);

/* ---- Queue elements --------------------------------------------------- */

/* A queue element runs fn(x) later, between events, never inside the call
 * that set it. Setting it again before it ran runs it once. */
QUARN_API void *qelem_new(void *x, method fn);
QUARN_API void qelem_set(void *q);
QUARN_API void qelem_unset(void *q);
QUARN_API void qelem_free(void *q);

/* ---- Text objects ----------------------------------------------------- */

QUARN_API void *string_new(const char *text);
QUARN_API void string_append(void *s, const char *text);
QUARN_API const char *string_getptr(void *s);

QUARN_EXTERN_C_END

#endif
