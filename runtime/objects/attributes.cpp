// Class attributes: declaration, attribute-attributes, filters, sticky
// properties, creation arguments, and reading and writing attribute values
// of objects. An attribute without a bound setter or getter is read and
// written by the host straight from the field at its offset.
#include "internal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace quarn {
namespace {

// Keeps each class's attributes as host objects of class "attribute", whose AttributeData holds
// the name, the type, the flags, an optional getter and setter, the field's offset and array
// shape, the attribute-attributes and a clip range. class_addattr first copies the class's sticky
// attribute-attributes onto a new attribute, then indexes it by name. object_attr_setvalueof
// copies and clips the atoms, then calls the bound setter or writes the field itself, and notifies
// attached objects with attr_modified if x is still alive. object_attr_getvalueof calls the
// getter, or reads the field into a new atom array that the caller frees with sysmem_freeptr.
// Field access is bounded by room(), and each memory failure is caught by guarded() and returned
// as an error code before any value changes.
struct AttrAttr {
    symbol *name;
    symbol *type;
    std::vector<atom> value;
};

struct AttributeData {
    symbol *name = nullptr;
    symbol *type = nullptr;
    // Tested against attr_get_opaque, attr_get_opaque_user, attr_set_opaque and
    // attr_set_opaque_user by the usercanget and usercanset questions; other bits are only stored.
    int32_t flags = 0;
    // When null, object_attr_getvalueof reads the field itself through read_field; when null on
    // the set side, write_field stores the values.
    method getter = nullptr;
    method setter = nullptr;
    // Byte offset of the first element inside the instance; room() checks it against the class's
    // instance size before any access.
    size_t offset = 0;
    bool is_array = false;
    int32_t size = 1;         // upper bound of the element count
    size_t count_offset = 0;  // 0: the count is fixed at size
    std::vector<AttrAttr> properties; // attribute-attributes, in the order first set
    // Used only by clip() on the set path through object_attr_setvalueof, and only for long and
    // float atoms.
    bool clip_min = false, clip_max = false;
    double min = 0, max = 0;

    // Linear search by symbol pointer; the list is short and keeps its first-set order.
    AttrAttr *property(symbol *s) {
        for (auto &p : properties)
            if (p.name == s)
                return &p;
        return nullptr;
    }
    // An existing entry keeps its place in the list and gets the new type and value; a new name is
    // appended at the end.
    void set_property(symbol *s, symbol *t, std::vector<atom> v) {
        if (AttrAttr *p = property(s)) {
            p->type = t;
            p->value = std::move(v);
        } else {
            properties.push_back(AttrAttr{s, t, std::move(v)});
        }
    }
};

// The header comes first so that allocate_object can fill it. data is created by attribute_init
// when the object is allocated and deleted by attribute_release.
struct AttributeObject {
    object_header header;
    AttributeData *data;
};

// A free-standing attribute-attribute (attribute_new_parse, sticky properties).
struct AttrAttrObject {
    // Owns its AttrAttr the same way AttributeObject owns its data: created on allocation, deleted
    // on release.
    object_header header;
    AttrAttr *data;
};

// Runs as host_init inside allocate_object, so data already exists when new_attribute fills it in.
void attribute_init(void *x) { static_cast<AttributeObject *>(x)->data = new AttributeData; }
void attribute_release(void *x) { delete static_cast<AttributeObject *>(x)->data; }
void attrattr_init(void *x) { static_cast<AttrAttrObject *>(x)->data = new AttrAttr{}; }
void attrattr_release(void *x) { delete static_cast<AttrAttrObject *>(x)->data; }

// Each of these answers is pointer-sized, to match the Pointer return declared for it in
// attribute_class.
intptr_t attribute_getname(void *x) { return reinterpret_cast<intptr_t>(static_cast<AttributeObject *>(x)->data->name); }
intptr_t attribute_gettype(void *x) { return reinterpret_cast<intptr_t>(static_cast<AttributeObject *>(x)->data->type); }
intptr_t attribute_getsize(void *x) { return static_cast<AttributeObject *>(x)->data->size; }
intptr_t attribute_getflags(void *x) { return static_cast<AttributeObject *>(x)->data->flags; }
// Nonzero unless either get-opaque flag is set.
intptr_t attribute_usercanget(void *x) {
    return !(static_cast<AttributeObject *>(x)->data->flags & (attr_get_opaque | attr_get_opaque_user));
}
intptr_t attribute_usercanset(void *x) {
    return !(static_cast<AttributeObject *>(x)->data->flags & (attr_set_opaque | attr_set_opaque_user));
}
// Only the common symbols set and get pick a slot; any other selector changes nothing, and the
// result is always 0.
intptr_t attribute_setmethod(void *x, symbol *which, method m) {
    AttributeData *d = static_cast<AttributeObject *>(x)->data;
    common_symbols_table *cs = common_symbols_gettable();
    if (which == cs->s_set)
        d->setter = m;
    else if (which == cs->s_get)
        d->getter = m;
    return 0;
}

ClassInfo *attribute_class() {
    // Built on the first call only; every later call returns the same class.
    static ClassInfo *c = [] {
        ClassInfo *c = host_class_new("attribute", sizeof(AttributeObject), attribute_release, nullptr);
        c->host_init = attribute_init;
        using A = Arg;
        host_class_addmethod(c, "getname", QUARN_METHOD(attribute_getname), {A::Pointer, {}});
        host_class_addmethod(c, "gettype", QUARN_METHOD(attribute_gettype), {A::Pointer, {}});
        host_class_addmethod(c, "getsize", QUARN_METHOD(attribute_getsize), {A::Pointer, {}});
        host_class_addmethod(c, "getflags", QUARN_METHOD(attribute_getflags), {A::Pointer, {}});
        host_class_addmethod(c, "usercanget", QUARN_METHOD(attribute_usercanget), {A::Pointer, {}});
        host_class_addmethod(c, "usercanset", QUARN_METHOD(attribute_usercanset), {A::Pointer, {}});
        host_class_addmethod(c, "setmethod", QUARN_METHOD(attribute_setmethod), {A::Pointer, {A::Pointer, A::Pointer}});
        return c;
    }();
    return c;
}

ClassInfo *attrattr_class() {
    static ClassInfo *c = [] {
        ClassInfo *c = host_class_new("attribute_attribute", sizeof(AttrAttrObject), attrattr_release, nullptr);
        c->host_init = attrattr_init;
        return c;
    }();
    return c;
}

// Null for anything that is not a live attribute object, freed ones included, because object_info
// finds only entries in the live table.
AttributeData *attribute_data(void *attr) {
    ObjectInfo *info = object_info(attr);
    return info && info->cls == attribute_class() ? static_cast<AttributeObject *>(attr)->data : nullptr;
}

std::vector<atom> parse_value(const char *text) {
    std::vector<atom> v;
    parse_text(text, v);
    return v;
}

void *new_attribute(const char *name, symbol *type, int32_t flags, method get, method set, size_t offset) {
    // A null type falls back to "long". The new data starts as a scalar of size 1 with no count
    // field, no properties and no clipping.
    symbol *named = gensym(name), *typed = type ? type : gensym("long");
    if (!named || !typed)
        return nullptr;
    auto *a = static_cast<AttributeObject *>(allocate_object(attribute_class()));
    if (!a)
        return nullptr;
    AttributeData *d = a->data;
    d->name = named;
    d->type = typed;
    d->flags = flags;
    d->getter = get;
    d->setter = set;
    d->offset = offset;
    return a;
}

// The attribute x's class declares under that name, or null.
void *find_attribute(void *x, symbol *name) {
    ClassInfo *c = class_info_of(x);
    if (!c)
        return nullptr;
    auto it = c->attribute_by_name.find(name);
    return it == c->attribute_by_name.end() ? nullptr : it->second;
}

// Bytes of one element of the field, or 0 for a type the host cannot store.
size_t element_width(const AttributeData *d) {
    common_symbols_table *cs = common_symbols_gettable();
    if (d->type == cs->s_long)
        return sizeof(int32_t);
    if (d->type == cs->s_char)
        return 1;
    if (d->type == cs->s_float64)
        return sizeof(double);
    // "float32" is looked up by name on each call, while the other types come from the common
    // table.
    if (d->type == gensym("float32"))
        return sizeof(float);
    if (d->type == cs->s_symbol)
        return sizeof(symbol *);
    if (d->type == cs->s_atom)
        return sizeof(atom);
    if (d->type == cs->s_object)
        return sizeof(void *);
    return 0;
}

size_t instance_size(void *x) {
    ClassInfo *c = class_info_of(x);
    return c ? c->size : 0;
}

// How many elements of the field lie inside x's instance: a declaration
// whose field (or part of it) lies past the end is never read or written
// there.
int32_t room(void *x, const AttributeData *d) {
    // Example: instance size 40, offset 24, double width 8 gives a fit of 2. A declared size of 4
    // returns 2 and a size of 1 returns 1. An offset of 40 or more returns 0.
    size_t width = element_width(d), size = instance_size(x);
    if (!width || d->offset >= size)
        return 0;
    size_t fit = (size - d->offset) / width;
    return fit < static_cast<size_t>(d->size) ? static_cast<int32_t>(fit) : d->size;
}

bool count_field_fits(void *x, const AttributeData *d) {
    // A count_offset of 0 means there is no count field. Otherwise its four bytes must lie wholly
    // inside the instance.
    return d->count_offset && d->count_offset + sizeof(int32_t) <= instance_size(x);
}

// A scalar is 0 or 1 elements. An array without a count field is full to room(). An array whose
// count field lies outside the instance is empty. A stored count is clamped, so 7 with room 5
// gives 5 and -3 gives 0.
int32_t current_count(void *x, const AttributeData *d) {
    int32_t limit = room(x, d);
    if (!d->is_array)
        return limit < 1 ? limit : 1;
    if (!d->count_offset)
        return limit;
    if (!count_field_fits(x, d))
        return 0;
    int32_t n;
    std::memcpy(&n, static_cast<char *>(x) + d->count_offset, sizeof n);
    return n < 0 ? 0 : (n > limit ? limit : n);
}

// The host's own getter: the field's values as atoms.
std::vector<atom> read_field(void *x, const AttributeData *d) {
    // Values are read with memcpy, so an unaligned offset is still read correctly.
    std::vector<atom> out;
    common_symbols_table *cs = common_symbols_gettable();
    const char *base = static_cast<const char *>(x) + d->offset;
    int32_t n = current_count(x, d);
    for (int32_t i = 0; i < n; ++i) {
        atom a;
        if (d->type == cs->s_long) {
            int32_t v;
            std::memcpy(&v, base + i * sizeof v, sizeof v);
            atom_setlong(&a, v);
        } else if (d->type == cs->s_char) {
            // Sign-extends through int8_t, so a stored byte 0xff reads as -1.
            atom_setlong(&a, static_cast<int8_t>(base[i]));
        } else if (d->type == cs->s_float64) {
            double v;
            std::memcpy(&v, base + i * sizeof v, sizeof v);
            atom_setfloat(&a, v);
        } else if (d->type == gensym("float32")) {
            float v;
            std::memcpy(&v, base + i * sizeof v, sizeof v);
            atom_setfloat(&a, v);
        } else if (d->type == cs->s_symbol) {
            symbol *v;
            std::memcpy(&v, base + i * sizeof v, sizeof v);
            // A null symbol field reads as the empty symbol, never as a null symbol atom.
            atom_setsym(&a, v ? v : empty_symbol());
        } else if (d->type == cs->s_atom) {
            std::memcpy(&a, base + i * sizeof a, sizeof a);
        } else if (d->type == cs->s_object) {
            void *v;
            std::memcpy(&v, base + i * sizeof v, sizeof v);
            atom_setobj(&a, v);
        } else {
            continue;
        }
        out.push_back(a);
    }
    return out;
}

// The host's own setter: as many values as fit, and the count.
void write_field(void *x, const AttributeData *d, int32_t argc, const atom *argv) {
    // Extra atoms are dropped: 10 atoms into room for 4 writes the first 4 and stores a count of
    // 4. Unknown types have width 0 and so room 0, and nothing is written.
    common_symbols_table *cs = common_symbols_gettable();
    char *base = static_cast<char *>(x) + d->offset;
    int32_t limit = room(x, d);
    int32_t n = argc < limit ? argc : limit;
    // An array given no atoms still goes on to store a count of 0, which empties it.
    if (limit == 0 || (!d->is_array && n == 0))
        return; // a single value set to nothing stays as it is
    for (int32_t i = 0; i < n; ++i) {
        const atom *a = &argv[i];
        if (d->type == cs->s_long) {
            int32_t v = atom_getlong(a);
            std::memcpy(base + i * sizeof v, &v, sizeof v);
        } else if (d->type == cs->s_char) {
            base[i] = static_cast<char>(atom_getlong(a));
        } else if (d->type == cs->s_float64) {
            double v = atom_getfloat(a);
            std::memcpy(base + i * sizeof v, &v, sizeof v);
        } else if (d->type == gensym("float32")) {
            float v = static_cast<float>(atom_getfloat(a));
            std::memcpy(base + i * sizeof v, &v, sizeof v);
        } else if (d->type == cs->s_symbol) {
            symbol *v = atom_getsym(a);
            std::memcpy(base + i * sizeof v, &v, sizeof v);
        } else if (d->type == cs->s_atom) {
            std::memcpy(base + i * sizeof(atom), a, sizeof(atom));
        } else if (d->type == cs->s_object) {
            void *v = atom_getobj(a);
            std::memcpy(base + i * sizeof v, &v, sizeof v);
        }
    }
    // The count is written only for arrays whose count field lies inside the instance; fixed-size
    // arrays keep no count.
    if (d->is_array && count_field_fits(x, d))
        std::memcpy(base - d->offset + d->count_offset, &n, sizeof n);
}

// Example: with min 0 and max 10, the long 12 becomes 10 and the float -0.5 becomes 0.0. Symbols
// and other atoms pass unchanged, and long atoms are rounded back with lround after clamping.
void clip(const AttributeData *d, std::vector<atom> &values) {
    if (!d->clip_min && !d->clip_max)
        return;
    for (atom &a : values) {
        if (a.a_type != atomtype_long && a.a_type != atomtype_float)
            continue;
        double v = atom_getfloat(&a);
        if (d->clip_min && v < d->min)
            v = d->min;
        if (d->clip_max && v > d->max)
            v = d->max;
        if (a.a_type == atomtype_long)
            atom_setlong(&a, static_cast<int32_t>(std::lround(v)));
        else
            atom_setfloat(&a, v);
    }
}

} // namespace

// Raw doubles straight from the field for float64 attributes only, as many as current_count
// reports; anything else yields an empty vector. No getter is called.
std::vector<double> attribute_float64_read(void *x, void *attribute) {
    AttributeData *d = attribute_data(attribute);
    std::vector<double> out;
    if (!d || !class_info_of(x) || d->type != common_symbols_gettable()->s_float64)
        return out;
    out.resize(static_cast<size_t>(current_count(x, d)));
    if (!out.empty())
        std::memcpy(out.data(), static_cast<const char *>(x) + d->offset, out.size() * sizeof(double));
    return out;
}

// Bounded by room() as write_field is. It applies no clip, calls no setter and sends no
// notification. For an array with a count field, the number written, possibly 0, becomes the
// count.
void attribute_float64_write(void *x, void *attribute, const std::vector<double> &values) {
    AttributeData *d = attribute_data(attribute);
    if (!d || !class_info_of(x) || d->type != common_symbols_gettable()->s_float64)
        return;
    int32_t limit = room(x, d);
    int32_t n = values.size() < static_cast<size_t>(limit) ? static_cast<int32_t>(values.size()) : limit;
    if (n > 0)
        std::memcpy(static_cast<char *>(x) + d->offset, values.data(), static_cast<size_t>(n) * sizeof(double));
    if (d->is_array && count_field_fits(x, d))
        std::memcpy(static_cast<char *>(x) + d->count_offset, &n, sizeof n);
}

} // namespace quarn

using namespace quarn;

void *attr_offset_new(const char *name, symbol *type, int32_t flags, method get, method set, size_t offset) {
    return new_attribute(name, type, flags, get, set, offset);
}

// A size of zero or less becomes 1, and a countoffset of 0 keeps the count fixed at size. A failed
// allocation yields null, because attribute_data finds nothing.
void *attr_offset_array_new(const char *name, symbol *type, int32_t size, int32_t flags, method get, method set,
                            size_t countoffset, size_t offset) {
    void *a = new_attribute(name, type, flags, get, set, offset);
    if (AttributeData *d = attribute_data(a)) {
        d->is_array = true;
        d->size = size > 0 ? size : 1;
        d->count_offset = countoffset;
    }
    return a;
}

// A second attribute under a name the class already has is refused with err_duplicate and is not
// added.
quarn_err class_addattr(class_record *c, void *attribute) {
    ClassInfo *info = class_info(c);
    AttributeData *d = attribute_data(attribute);
    if (!info || !d)
        return err_invalid_ptr;
    if (info->attribute_by_name.count(d->name))
        return err_duplicate;
    return guarded(err_out_of_memory, [&] {
        // The sticky properties first: the class gains the attribute last.
        for (auto &[prop, o] : info->sticky)
            if (ObjectInfo *oi = object_info(o); oi && oi->cls == attrattr_class()) {
                AttrAttr *aa = static_cast<AttrAttrObject *>(o)->data;
                d->set_property(aa->name, aa->type, aa->value);
            }
        // Called before the map gains the name, so a throw there leaves both containers unchanged.
        reserve_more(info->attributes);
        info->attribute_by_name[d->name] = attribute;
        info->attributes.push_back(attribute);
        return err_none;
    });
}

// Looks on the class itself, not on an object; null for an unknown class or name.
void *class_attr_get(class_record *c, symbol *name) {
    ClassInfo *info = class_info(c);
    if (!info)
        return nullptr;
    auto it = info->attribute_by_name.find(name);
    return it == info->attribute_by_name.end() ? nullptr : it->second;
}

namespace {
// The parsed words as atoms of the given type: "long" and "char" integer
// atoms, "float64" and "float32" float atoms, "symbol" symbols (a number
// becomes the symbol of its text); any other type, or none, as parsed. A
// word that is no number stays a symbol whatever the type.
std::vector<atom> typed_value(const char *text, symbol *type) {
    // Example: with type "symbol", the parsed number 5 becomes the symbol whose text is 5, while a
    // word such as foo stays the symbol foo under any type.
    std::vector<atom> v = parse_value(text);
    common_symbols_table *cs = common_symbols_gettable();
    for (atom &a : v) {
        bool is_number = a.a_type == atomtype_long || a.a_type == atomtype_float;
        if (!is_number)
            continue;
        if (type == cs->s_long || type == cs->s_char)
            atom_setlong(&a, atom_getlong(&a));
        else if (type == cs->s_float64 || type == cs->s_float32)
            atom_setfloat(&a, atom_getfloat(&a));
        else if (type == cs->s_symbol) {
            // (a failure throws to the host call's guarded())
            atom_setsym(&a, gensym_or_throw(atoms_to_text(1, &a, gettext_flags_raw).c_str()));
        }
    }
    return v;
}
} // namespace

// The unnamed count argument is not used. The attribute-attribute's value comes from the parsed
// text converted by typed_value, and replaces any earlier value under that name.
quarn_err class_attr_addattr_parse(class_record *c, const char *attrname, const char *attrattrname, symbol *type,
                                   int32_t, const char *text) {
    AttributeData *d = attribute_data(class_attr_get(c, gensym(attrname)));
    if (!d || !attrattrname)
        return err_invalid_ptr;
    return guarded(err_out_of_memory, [&] {
        symbol *name = gensym(attrattrname);
        if (!name)
            return err_out_of_memory;
        d->set_property(name, type, typed_value(text, type));
        return err_none;
    });
}

// Each letter consumes one argument: s a symbol, l or i a long cut to 32 bits, d or f a double.
// Any other letter is skipped without consuming an argument.
quarn_err class_attr_addattr_format(class_record *c, const char *attrname, const char *attrattrname, symbol *type,
                                    int32_t, const char *format, ...) {
    AttributeData *d = attribute_data(class_attr_get(c, gensym(attrname)));
    if (!d || !attrattrname || !format)
        return err_invalid_ptr;
    // Room for every argument first (at most one a letter), so that their
    // reading, which once begun must run whole, cannot fail.
    std::vector<atom> values;
    if (!guarded(false, [&] {
            // The reserve makes each push_back below fit without reallocating, so nothing can
            // throw between va_start and va_end.
            values.reserve(std::strlen(format));
            return true;
        }))
        return err_out_of_memory;
    va_list ap;
    va_start(ap, format);
    for (const char *f = format; *f; ++f) {
        atom a;
        switch (*f) {
        case 's': atom_setsym(&a, va_arg(ap, symbol *)); break;
        case 'l':
        case 'i': atom_setlong(&a, static_cast<int32_t>(va_arg(ap, long))); break;
        case 'd':
        case 'f': atom_setfloat(&a, va_arg(ap, double)); break;
        default: continue;
        }
        values.push_back(a);
    }
    va_end(ap);
    return guarded(err_out_of_memory, [&] {
        d->set_property(gensym_or_throw(attrattrname), type, std::move(values));
        return err_none;
    });
}

// Unlike class_attr_addattr_parse, the parsed value is stored as parsed; type is only recorded.
// The result is a free-standing object meant for class_sticky.
void *attribute_new_parse(const char *attrname, symbol *type, int32_t, const char *text) {
    return guarded(nullptr, [&]() -> void * {
        symbol *name = gensym(attrname);
        if (!name)
            return nullptr;
        std::vector<atom> value = parse_value(text);
        auto *o = static_cast<AttrAttrObject *>(allocate_object(attrattr_class()));
        if (!o)
            return nullptr;
        o->data->name = name;
        o->data->type = type;
        o->data->value = std::move(value);
        return o;
    });
}

// Ownership of o passes to the class: replacing an entry frees the object it held, and
// class_sticky_clear frees the rest.
quarn_err class_sticky(class_record *c, symbol *, symbol *s, void *o) {
    ClassInfo *info = class_info(c);
    if (!info || !s)
        return err_invalid_ptr;
    for (auto &entry : info->sticky)
        if (entry.first == s) {
            object_free(entry.second);
            entry.second = o;
            return err_none;
        }
    return guarded(err_out_of_memory, [&] {
        info->sticky.emplace_back(s, o);
        return err_none;
    });
}

quarn_err class_sticky_clear(class_record *c, symbol *, symbol *s) {
    ClassInfo *info = class_info(c);
    if (!info)
        return err_invalid_ptr;
    // A null s removes every entry. After an erase at index 0, --i wraps the unsigned index, and
    // ++i brings it back to 0, so the next entry is not skipped.
    for (size_t i = 0; i < info->sticky.size(); ++i)
        if (!s || info->sticky[i].first == s) {
            object_free(info->sticky[i].second);
            info->sticky.erase(info->sticky.begin() + static_cast<long>(i));
            --i;
        }
    return err_none;
}

// Each call replaces both bounds and both switches. The clip applies only through
// object_attr_setvalueof.
quarn_err attr_addfilter_clip(void *attribute, double min, double max, int16_t usemin, int16_t usemax) {
    AttributeData *d = attribute_data(attribute);
    if (!d)
        return err_invalid_ptr;
    d->clip_min = usemin != 0;
    d->clip_max = usemax != 0;
    d->min = min;
    d->max = max;
    return err_none;
}

// Index of the first symbol starting with '@', or argc when there is none (0 for a negative argc).
// Example: 5, 2.0, @size, 3 gives 2.
int32_t attr_args_offset(int16_t argc, atom *argv) {
    if (!argv)
        return 0;
    for (int16_t i = 0; i < argc; ++i)
        if (argv[i].a_type == atomtype_symbol && atom_getsym(&argv[i])->s_name[0] == '@')
            return i;
    return argc > 0 ? argc : 0;
}

// Example: 1, @color, 1, 0, @size, 4 sets color to two atoms and size to one. The '@' is dropped
// from each name, and errors from the set itself are ignored.
void attr_args_process(void *x, int16_t argc, atom *argv) {
    if (!argv)
        return;
    int32_t i = attr_args_offset(argc, argv);
    while (i < argc) {
        symbol *name = gensym(atom_getsym(&argv[i])->s_name + 1);
        int32_t start = ++i;
        while (i < argc && !(argv[i].a_type == atomtype_symbol && atom_getsym(&argv[i])->s_name[0] == '@'))
            ++i;
        if (!name)
            continue; // no memory for the name: counted, and that attribute left as it was
        // An unknown name is reported on x and its values are skipped; the next '@' name is still
        // processed.
        if (!find_attribute(x, name)) {
            object_error(x, "no attribute named \"%s\"", name->s_name);
            continue;
        }
        object_attr_setvalueof(x, name, i - start, argv + start);
    }
}

namespace {
// How the host calls every attribute setter: (x, attribute, 32-bit count,
// atoms), giving a 32-bit value. Made once; throws std::bad_alloc when the
// first call finds no memory for it (a later call tries again).
const Signature &setter_signature() {
    // Built on the first call and kept for every later setter call.
    static const Signature signature{Arg::Int32, {Arg::Pointer, Arg::Int32, Arg::Pointer}};
    return signature;
}
} // namespace

quarn_err object_attr_setvalueof(void *x, symbol *name, int32_t argc, atom *argv) {
    void *attr = find_attribute(x, name);
    AttributeData *d = attribute_data(attr);
    if (!d)
        return err_not_found;
    if (argc < 0 || (argc > 0 && !argv))
        return err_bad_argument;
    // Everything the call needs is made before the value changes: without
    // memory for it, the attribute stays as it was.
    std::vector<atom> values;
    const Signature *sig = nullptr;
    std::vector<ArgValue> args;
    if (quarn_err e = guarded(err_out_of_memory, [&] {
            // Copied so that clip changes neither the caller's atoms nor what the setter receives
            // beyond the clipped copy.
            values.assign(argv, argv + argc);
            if (d->setter) {
                sig = &setter_signature();
                args = {ArgValue::pointer(attr), ArgValue::int32(argc),
                        ArgValue::pointer(values.empty() ? nullptr : values.data())};
            }
            return err_none;
        }))
        return e;
    // The clip applies to setters and to the host's own field writes alike.
    clip(d, values);
    // Taken before the call, so that still_alive can tell x from a later object given the same
    // address, since a freed handle's generation has moved on.
    const uint32_t handle = handle_of(x);
    // A host setter (a box's rectangles) may find no memory part way.
    return guarded(err_out_of_memory, [&] {
        if (d->setter)
            invoke(d->setter, x, *sig, args);
        else
            write_field(x, d, argc, values.data());
        // A setter may free x (and a new object may take its address).
        if (still_alive(x, handle))
            object_notify(x, common_symbols_gettable()->s_attr_modified, attr);
        return err_none;
    });
}

// argv is allocated here on each path except the getter path, which leaves argc and argv to the
// getter and ignores its result.
quarn_err object_attr_getvalueof(void *x, symbol *name, int32_t *argc, atom **argv) {
    if (!argc || !argv)
        return err_invalid_ptr;
    // On an attribute object: its attribute-attributes.
    if (AttributeData *self = attribute_data(x)) {
        AttrAttr *p = self->property(name);
        if (!p)
            return err_not_found;
        *argv = static_cast<atom *>(sysmem_newptr(sizeof(atom) * (p->value.empty() ? 1 : p->value.size())));
        if (!*argv)
            return err_out_of_memory;
        *argc = static_cast<int32_t>(p->value.size());
        if (!p->value.empty())
            std::memcpy(*argv, p->value.data(), sizeof(atom) * p->value.size());
        return err_none;
    }
    void *attr = find_attribute(x, name);
    AttributeData *d = attribute_data(attr);
    if (!d)
        return err_not_found;
    if (d->getter) {
        Signature sig{Arg::Int32, {Arg::Pointer, Arg::Pointer, Arg::Pointer}};
        invoke(d->getter, x, sig, {ArgValue::pointer(attr), ArgValue::pointer(argc), ArgValue::pointer(argv)});
        return err_none;
    }
    std::vector<atom> values;
    if (quarn_err e = guarded(err_out_of_memory, [&] {
            values = read_field(x, d);
            return err_none;
        }))
        return e;
    *argv = static_cast<atom *>(sysmem_newptr(sizeof(atom) * (values.empty() ? 1 : values.size())));
    if (!*argv)
        return err_out_of_memory;
    *argc = static_cast<int32_t>(values.size());
    if (!values.empty())
        std::memcpy(*argv, values.data(), sizeof(atom) * values.size());
    return err_none;
}

quarn_err object_attr_setsym(void *x, symbol *name, symbol *value) {
    atom a;
    atom_setsym(&a, value);
    return object_attr_setvalueof(x, name, 1, &a);
}

quarn_err object_attr_setsym_array(void *x, symbol *name, int32_t count, symbol **values) {
    if (count < 0 || (count > 0 && !values))
        return err_bad_argument;
    std::vector<atom> atoms;
    if (quarn_err e = guarded(err_out_of_memory, [&] {
            atoms.resize(static_cast<size_t>(count));
            return err_none;
        }))
        return e;
    for (int32_t i = 0; i < count; ++i)
        atom_setsym(&atoms[static_cast<size_t>(i)], values[i]);
    return object_attr_setvalueof(x, name, count, atoms.data());
}

quarn_err object_attr_setlong(void *x, symbol *name, int32_t value) {
    atom a;
    atom_setlong(&a, value);
    return object_attr_setvalueof(x, name, 1, &a);
}

quarn_err object_attr_setfloat(void *x, symbol *name, double value) {
    atom a;
    atom_setfloat(&a, value);
    return object_attr_setvalueof(x, name, 1, &a);
}

quarn_err object_attr_setchar(void *x, symbol *name, char value) { return object_attr_setlong(x, name, value); }

namespace {
// The first value of an attribute (or attribute-attribute), or none.
bool first_value(void *x, symbol *name, atom *out) {
    // Frees the array object_attr_getvalueof made; false on any error or on an empty value.
    int32_t argc = 0;
    atom *argv = nullptr;
    if (object_attr_getvalueof(x, name, &argc, &argv) != err_none)
        return false;
    bool ok = argc > 0;
    if (ok)
        *out = argv[0];
    sysmem_freeptr(argv);
    return ok;
}
} // namespace

// 0 when the attribute is missing or empty.
int32_t object_attr_getlong(void *x, symbol *name) {
    atom a;
    return first_value(x, name, &a) ? atom_getlong(&a) : 0;
}

double object_attr_getfloat(void *x, symbol *name) {
    atom a;
    return first_value(x, name, &a) ? atom_getfloat(&a) : 0.0;
}

// The empty symbol when the attribute is missing or empty.
symbol *object_attr_getsym(void *x, symbol *name) {
    atom a;
    return first_value(x, name, &a) ? atom_getsym(&a) : empty_symbol();
}

char object_attr_getchar(void *x, symbol *name) { return static_cast<char>(object_attr_getlong(x, name)); }

// Names in the order the class gained its attributes. At least one slot is allocated, and the
// caller frees the array with sysmem_freeptr.
quarn_err object_attr_getnames(void *x, int32_t *count, symbol ***names) {
    ClassInfo *c = class_info_of(x);
    if (!c || !count || !names)
        return err_invalid_ptr;
    size_t n = c->attributes.size();
    *names = static_cast<symbol **>(sysmem_newptr(sizeof(symbol *) * (n ? n : 1)));
    if (!*names)
        return err_out_of_memory;
    for (size_t i = 0; i < n; ++i)
        (*names)[i] = attribute_data(c->attributes[i])->name;
    *count = static_cast<int32_t>(n);
    return err_none;
}

void *object_attr_get(void *x, symbol *name) { return find_attribute(x, name); }

int object_attr_usercanget(void *x, symbol *name) {
    AttributeData *d = attribute_data(find_attribute(x, name));
    return d && !(d->flags & (attr_get_opaque | attr_get_opaque_user));
}

int object_attr_usercanset(void *x, symbol *name) {
    AttributeData *d = attribute_data(find_attribute(x, name));
    return d && !(d->flags & (attr_set_opaque | attr_set_opaque_user));
}

quarn_err object_attr_attr_setvalue(void *x, symbol *attrname, symbol *attrattrname, int32_t argc, atom *argv) {
    void *attr = find_attribute(x, attrname);
    AttributeData *d = attribute_data(attr);
    if (!d)
        return err_not_found;
    if (!attrattrname || argc < 0 || (argc > 0 && !argv))
        return err_bad_argument;
    common_symbols_table *cs = common_symbols_gettable();
    symbol *type = nullptr;
    // An existing attribute-attribute keeps its type. A new one takes long, float64 or symbol from
    // its first atom, and is left untyped when it has no atoms.
    if (AttrAttr *p = d->property(attrattrname))
        type = p->type;
    else if (argc > 0)
        type = argv[0].a_type == atomtype_long ? cs->s_long
               : argv[0].a_type == atomtype_float ? cs->s_float64
                                                  : cs->s_symbol;
    // The attribute belongs to the class: every object of it shows the
    // change, and the objects attached to each hear of it (an object with
    // none has no one to tell). A listener may free objects meanwhile: each
    // is kept by handle. The list is made before the change, so that a
    // change is always heard.
    std::vector<std::pair<void *, uint32_t>> all;
    if (quarn_err e = guarded(err_out_of_memory, [&] {
            for (void *o : attached_objects_of_class(class_info_of(x)))
                all.emplace_back(o, handle_of(o));
            d->set_property(attrattrname, type, std::vector<atom>(argv, argv + argc));
            return err_none;
        }))
        return e;
    // Sent after the change, with attr_display_modified rather than attr_modified, and only to
    // objects still alive under the handle taken earlier.
    for (auto [o, handle] : all)
        if (still_alive(o, handle))
            object_notify(o, cs->s_attr_display_modified, attr);
    return err_none;
}
