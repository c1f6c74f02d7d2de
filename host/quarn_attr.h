/* Quarn host interface: class attributes, their attribute-attributes, and
 * reading and writing attributes of objects. */
#ifndef QUARN_ATTR_H
#define QUARN_ATTR_H

#include "quarn_types.h"

QUARN_EXTERN_C_BEGIN

/* Attribute flags: what users may do with an attribute. */
enum {
    attr_flags_none = 0,
    attr_get_opaque = 0x100,      /* nobody reads it through the host */
    attr_set_opaque = 0x200,      /* nobody writes it through the host */
    attr_get_opaque_user = 0x400, /* users do not read it */
    attr_set_opaque_user = 0x800  /* users do not write it */
};

/* A setter bound with "setmethod" "set": (x, attribute, count, atoms) -> 0. */
typedef int32_t (*attr_setter)(void *x, void *attribute, int32_t argc, atom *argv);
/* A getter bound with "setmethod" "get": fills *argc and *argv (allocating when
 * *argv is NULL) -> 0. */
typedef int32_t (*attr_getter)(void *x, void *attribute, int32_t *argc, atom **argv);

/* One value stored at offset in the instance record. Types: "long" (int32_t),
 * "char" (int8_t), "float64" (double), "float32" (float), "symbol" (symbol *),
 * "atom" (atom), "object" (void *). */
QUARN_API void *attr_offset_new(const char *name, symbol *type, int32_t flags, method get,
                                method set, size_t offset);
/* Up to size values at offset; the 32-bit count lives at countoffset, or the
 * count is fixed at size when countoffset is 0. */
QUARN_API void *attr_offset_array_new(const char *name, symbol *type, int32_t size, int32_t flags,
                                      method get, method set, size_t countoffset, size_t offset);
QUARN_API quarn_err class_addattr(class_record *c, void *attribute);
QUARN_API void *class_attr_get(class_record *c, symbol *name);

/* Attribute-attributes ("category", "label", "basic", "style", ...), given as
 * text read as message text, or formatted: format letters "s" (symbol *),
 * "l" (int32_t), "d"/"f" (double), one value per letter. Parsed text takes
 * the type given: the numbers become integer atoms for "long" and "char",
 * float atoms for "float64" and "float32", symbols for "symbol"; with any
 * other type ("atom") or none the words stay as parsed. */
QUARN_API quarn_err class_attr_addattr_parse(class_record *c, const char *attrname,
                                             const char *attrattrname, symbol *type,
                                             int32_t flags, const char *text);
QUARN_API quarn_err class_attr_addattr_format(class_record *c, const char *attrname,
                                              const char *attrattrname, symbol *type,
                                              int32_t flags, const char *format, ...);
/* A free-standing attribute-attribute, for sticky properties. */
QUARN_API void *attribute_new_parse(const char *attrname, symbol *type, int32_t flags,
                                    const char *text);
/* While a sticky property is on, every attribute added to the class gets it. */
QUARN_API quarn_err class_sticky(class_record *c, symbol *stickyname, symbol *s, void *o);
QUARN_API quarn_err class_sticky_clear(class_record *c, symbol *stickyname, symbol *s);

/* Values set through the attribute are clipped before the setter runs. */
QUARN_API quarn_err attr_addfilter_clip(void *attribute, double min, double max, int16_t usemin,
                                        int16_t usemax);

/* Creation arguments: the number of typed arguments ahead of the first symbol
 * beginning with "@"; then "@name value ..." groups set attributes. */
QUARN_API int32_t attr_args_offset(int16_t argc, atom *argv);
QUARN_API void attr_args_process(void *x, int16_t argc, atom *argv);

/* Saved state (user-interface boxes of a class with class_flag_saved_state):
 * the dictionary among the creation arguments, or NULL; it is the host's. */
QUARN_API struct dictionary *object_dictionaryarg(int16_t argc, atom *argv);
/* Applies every entry of d whose key names an attribute of x, in the
 * dictionary's order, as object_attr_setvalueof does (setters and filters
 * included); other keys are passed over. */
QUARN_API quarn_err attr_dictionary_process(void *x, struct dictionary *d);
/* A colour attribute that follows the host colour of that name by default:
 * a new box gets the host's colour instead of the attribute's default. */
QUARN_API quarn_err class_parameter_register_default_color(class_record *c, symbol *attrname,
                                                           symbol *colorname);

/* Reading and writing attributes of an object (through its setter and getter
 * when bound). On an attribute object these read its attribute-attributes. */
QUARN_API quarn_err object_attr_setvalueof(void *x, symbol *name, int32_t argc, atom *argv);
QUARN_API quarn_err object_attr_getvalueof(void *x, symbol *name, int32_t *argc, atom **argv);
QUARN_API quarn_err object_attr_setsym(void *x, symbol *name, symbol *value);
QUARN_API quarn_err object_attr_setsym_array(void *x, symbol *name, int32_t count,
                                             symbol **values);
QUARN_API quarn_err object_attr_setlong(void *x, symbol *name, int32_t value);
QUARN_API quarn_err object_attr_setfloat(void *x, symbol *name, double value);
QUARN_API quarn_err object_attr_setchar(void *x, symbol *name, char value);
QUARN_API int32_t object_attr_getlong(void *x, symbol *name);
QUARN_API double object_attr_getfloat(void *x, symbol *name);
QUARN_API symbol *object_attr_getsym(void *x, symbol *name);
QUARN_API char object_attr_getchar(void *x, symbol *name);
/* Names of the object's attributes in declaration order; free with sysmem_freeptr. */
QUARN_API quarn_err object_attr_getnames(void *x, int32_t *count, symbol ***names);
/* The attribute object of the object's class, or NULL. */
QUARN_API void *object_attr_get(void *x, symbol *name);
QUARN_API int object_attr_usercanget(void *x, symbol *name);
QUARN_API int object_attr_usercanset(void *x, symbol *name);
/* Sets an attribute-attribute of x's attribute at run time. Attribute
 * objects belong to the class, so every object of x's class sees the change;
 * each of them notifies its clients with s_attr_display_modified and the
 * attribute object. */
QUARN_API quarn_err object_attr_attr_setvalue(void *x, symbol *attrname, symbol *attrattrname,
                                              int32_t argc, atom *argv);

/* Messages an attribute object answers through object_method:
 *   "getname"  -> symbol *      "gettype" -> symbol *
 *   "getsize"  -> the upper bound of its element count (as a pointer-sized integer):
 *                 1 for a single value, the declared bound for an array
 *   "getflags" -> its flags (as a pointer-sized integer)
 *   "usercanget", "usercanset" -> nonzero when users may read / write the value
 *   "setmethod" (symbol *"get"/"set", method) binds a getter or setter. */

QUARN_EXTERN_C_END

#endif
