// Atom accessors. Symbols and objects travel inside atoms as 32-bit handles.
#include "internal.h"

using namespace quarn;

// Sets the atom to an integer; a null atom gives err_invalid_ptr and nothing is written.
quarn_err atom_setlong(atom *a, int32_t value) {
    if (!a)
        return err_invalid_ptr;
    a->a_type = atomtype_long;
    a->a_w.w_long = value;
    return err_none;
}

quarn_err atom_setfloat(atom *a, double value) {
    if (!a)
        return err_invalid_ptr;
    a->a_type = atomtype_float;
    // The atom keeps only float precision, so atom_getfloat later returns the nearest float to the
    // double passed in, not the double itself.
    a->a_w.w_float = static_cast<float>(value);
    return err_none;
}

quarn_err atom_setsym(atom *a, symbol *s) {
    if (!a)
        return err_invalid_ptr;
    // A null symbol is stored as the empty symbol, so a symbol atom always carries the index of
    // some symbol.
    if (!s)
        s = empty_symbol();
    a->a_type = atomtype_symbol;
    a->a_w.w_sym = s->s_index;
    return err_none;
}

quarn_err atom_setobj(atom *a, void *object) {
    if (!a)
        return err_invalid_ptr;
    a->a_type = atomtype_object;
    a->a_w.w_obj = handle_of(object); // 0 (none) for anything that is no live object
    return err_none;
}

int32_t atom_getlong(const atom *a) {
    if (!a)
        return 0;
    switch (a->a_type) {
    case atomtype_long: return a->a_w.w_long;
    case atomtype_float: {
        float f = a->a_w.w_float;
        // Out-of-range and NaN values saturate instead of being undefined.
        if (f != f)
            return 0;
        // 2147483647.0f rounds up to 2^31 as a float, so this test catches every float too large
        // for int32_t: 3e9f gives INT32_MAX, while 2.9f truncates toward zero to 2.
        if (f >= 2147483647.0f)
            return INT32_MAX;
        if (f <= -2147483648.0f)
            return INT32_MIN;
        return static_cast<int32_t>(f);
    }
    default: return 0;
    }
}

double atom_getfloat(const atom *a) {
    if (!a)
        return 0.0;
    switch (a->a_type) {
    case atomtype_long: return static_cast<double>(a->a_w.w_long);
    case atomtype_float: return static_cast<double>(a->a_w.w_float);
    default: return 0.0;
    }
}

symbol *atom_getsym(const atom *a) {
    if (!a || a->a_type != atomtype_symbol)
        return empty_symbol();
    symbol *s = symbol_from_index(a->a_w.w_sym);
    // An index that resolves to no symbol also falls back to the empty symbol, so this never
    // returns null.
    return s ? s : empty_symbol();
}

void *atom_getobj(const atom *a) {
    if (!a || a->a_type != atomtype_object)
        return nullptr;
    // The object travels as a 32-bit handle, so it is looked up again here rather than read as a
    // pointer.
    return handle_resolve(a->a_w.w_obj);
}

int16_t atom_gettype(const atom *a) { return a ? a->a_type : static_cast<int16_t>(atomtype_nothing); }
