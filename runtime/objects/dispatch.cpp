// Messages: from atoms (cords, scripts, object_method_typed) or from C
// arguments (object_method) to the bound routine, each argument in its own
// type.
#include "internal.h"

namespace quarn {
namespace {

int delivery_depth = 0;
bool delivery_overflow = false; // set at the first drop, cleared when the stack unwinds

// The arguments of m from the atoms, each of the type its code binds, into
// args (room for max_call_args); returns how many.
size_t arguments_from_atoms(const MethodEntry &m, symbol *s, int32_t argc, const atom *argv, ArgValue *args) {
    size_t n = 0;
    int32_t next = 0;
    auto take = [&]() -> const atom * { return next < argc ? &argv[next++] : nullptr; };
    for (int16_t t : m.types) {
        if (n + 3 > max_call_args)
            break;
        switch (t) {
        case argtype_long: args[n++] = ArgValue::int32(atom_getlong(take())); break;
        case argtype_float: args[n++] = ArgValue::real(atom_getfloat(take())); break;
        case argtype_symbol: args[n++] = ArgValue::pointer(atom_getsym(take())); break;
        case argtype_object: args[n++] = ArgValue::pointer(atom_getobj(take())); break;
        case argtype_list:
            args[n++] = ArgValue::pointer(s);
            args[n++] = ArgValue::int32(argc);
            args[n++] = ArgValue::pointer(argc ? argv : nullptr);
            next = argc;
            break;
        default: break;
        }
    }
    return n;
}

// fn as a pointer to a function of the type F (the type it was bound with).
template <class F>
F as(method fn) {
    return reinterpret_cast<F>(fn);
}

const MethodEntry *public_method(ClassInfo *c, symbol *s) {
    const MethodEntry *m = c->find(s);
    return m && !m->is_private ? m : nullptr;
}

// The bound handler for s, with the host's usual conversions; the symbol the
// handler is called with goes into *as.
void dispatch(void *x, ClassInfo *c, symbol *s, int32_t argc, const atom *argv) {
    if (const MethodEntry *m = public_method(c, s)) {
        call_with_atoms(x, *m, s, argc, argv);
        return;
    }
    common_symbols_table *cs = common_symbols_gettable();
    if (!c->find(s)) {
        // An integer at an object that takes only floats, and the reverse.
        if (s == cs->s_int) {
            if (const MethodEntry *m = public_method(c, cs->s_float)) {
                call_with_atoms(x, *m, cs->s_float, argc, argv);
                return;
            }
        } else if (s == cs->s_float) {
            if (const MethodEntry *m = public_method(c, cs->s_int)) {
                call_with_atoms(x, *m, cs->s_int, argc, argv);
                return;
            }
        } else if (s == cs->s_list && argc == 1 && argv[0].a_type != atomtype_symbol) {
            symbol *single = argv[0].a_type == atomtype_float ? cs->s_float : cs->s_int;
            if (public_method(c, single) || public_method(c, single == cs->s_int ? cs->s_float : cs->s_int)) {
                dispatch(x, c, single, argc, argv);
                return;
            }
        }
        // A message named after an attribute sets it.
        if (c->attribute_by_name.count(s)) {
            object_attr_setvalueof(x, s, argc, const_cast<atom *>(argv));
            return;
        }
    }
    if (const MethodEntry *m = public_method(c, cs->s_anything)) {
        call_with_atoms(x, *m, s, argc, argv);
        return;
    }
    object_error(x, "doesn't understand \"%s\"", s->s_name);
}

} // namespace

// The common signatures go straight through a typed function pointer; the
// others through the call interface prepared when the method was bound. The
// arguments live on the stack either way: a delivery allocates nothing.
//
// The direct call passes each argument in the register its C type takes, as
// libffi would.
QUARN_CALLS_PLUGIN_ROUTINES
intptr_t call_with_atoms(void *x, const MethodEntry &m, symbol *s, int32_t argc, const atom *argv) {
    if (!m.fn)
        return 0;
    const atom *first = argc > 0 ? argv : nullptr;
    using R = void *;
    switch (m.direct) {
    case DirectCall::NoArgs: return reinterpret_cast<intptr_t>(as<R (*)(void *)>(m.fn)(x));
    case DirectCall::Long: {
        // An integer atom is read here; anything else as atom_getlong reads it.
        int32_t v = first && first->a_type == atomtype_long ? first->a_w.w_long : atom_getlong(first);
        return reinterpret_cast<intptr_t>(as<R (*)(void *, int32_t)>(m.fn)(x, v));
    }
    case DirectCall::Float:
        return reinterpret_cast<intptr_t>(as<R (*)(void *, double)>(m.fn)(x, atom_getfloat(first)));
    case DirectCall::Symbol:
        return reinterpret_cast<intptr_t>(as<R (*)(void *, symbol *)>(m.fn)(x, atom_getsym(first)));
    case DirectCall::Object:
        return reinterpret_cast<intptr_t>(as<R (*)(void *, void *)>(m.fn)(x, atom_getobj(first)));
    case DirectCall::List:
        return reinterpret_cast<intptr_t>(
            as<R (*)(void *, symbol *, int32_t, const atom *)>(m.fn)(x, s, argc, argc ? argv : nullptr));
    case DirectCall::None: break;
    }
    ArgValue args[max_call_args];
    size_t n = arguments_from_atoms(m, s, argc, argv, args);
    if (m.prepared)
        return invoke_prepared(m.fn, x, *m.prepared, args);
    return invoke(m.fn, x, m.signature, std::vector<ArgValue>(args, args + n));
}

namespace {

void deliver_to(void *x, ObjectInfo *info, int32_t inlet, symbol *s, int32_t argc, const atom *argv) {
    if (!info || info->freeing || !s)
        return;
    if (delivery_overflow)
        return;
    if (delivery_depth >= max_delivery_depth) {
        delivery_overflow = true;
        object_error(x, "stack overflow: messages nested deeper than %d, \"%s\" dropped", max_delivery_depth,
                     s->s_name);
        return;
    }
    ++delivery_depth;
    const uint32_t handle = info->handle;
    // An object without links has no inlet but the first: nothing to note.
    ObjectLinks *links = info->has_links() || inlet != 0 ? &info->links() : nullptr;
    int32_t saved_inlet = links ? links->current_inlet : 0;
    int32_t *field = links ? links->inlet_field : nullptr;
    int32_t saved_field = field ? *field : 0;
    if (links)
        links->current_inlet = inlet;
    if (field)
        *field = inlet;

    dispatch(x, info->cls, s, argc, argv);

    // The handler may have freed x, and a new object may already sit at its
    // address with its bookkeeping record: touch x only if it is still the
    // object that got this message.
    if (links && still_alive(x, handle)) {
        links->current_inlet = saved_inlet;
        if (field && links->inlet_field == field)
            *field = saved_field;
    }
    if (--delivery_depth == 0)
        delivery_overflow = false;
}

} // namespace

void deliver(void *x, int32_t inlet, symbol *s, int32_t argc, const atom *argv) {
    deliver_to(x, object_info(x), inlet, s, argc, argv);
}

void deliver(void *x, uint32_t handle, int32_t inlet, symbol *s, int32_t argc, const atom *argv) {
    deliver_to(x, live_object_info(x, handle), inlet, s, argc, argv);
}

} // namespace quarn

using namespace quarn;

void *object_method(void *x, symbol *s, ...) {
    ClassInfo *c = class_info_of(x);
    if (!c || !s)
        return nullptr;
    const MethodEntry *m = c->find(s);
    if (!m)
        return nullptr;
    // The caller's arguments are read by the bound signature, each in its
    // own type, onto the stack.
    va_list ap;
    va_start(ap, s);
    ArgValue args[max_call_args];
    size_t n = 0;
    for (Arg a : m->signature.args) {
        if (n == max_call_args)
            break;
        switch (a) {
        case Arg::Pointer: args[n++] = ArgValue::pointer(va_arg(ap, void *)); break;
        case Arg::Int16: args[n++] = ArgValue::int16(static_cast<int16_t>(va_arg(ap, int))); break;
        case Arg::Int32: args[n++] = ArgValue::int32(va_arg(ap, int)); break;
        case Arg::Int64: args[n++] = ArgValue::int64(va_arg(ap, long long)); break;
        case Arg::Double: args[n++] = ArgValue::real(va_arg(ap, double)); break;
        case Arg::Point: args[n++] = ArgValue::at(va_arg(ap, point)); break;
        case Arg::Void: args[n++] = ArgValue(); break;
        }
    }
    va_end(ap);
    if (m->prepared)
        return reinterpret_cast<void *>(invoke_prepared(m->fn, x, *m->prepared, args));
    return reinterpret_cast<void *>(invoke(m->fn, x, m->signature, std::vector<ArgValue>(args, args + n)));
}

quarn_err object_method_typed(void *x, symbol *s, int32_t argc, atom *argv, atom *result) {
    ClassInfo *c = class_info_of(x);
    if (!c || !s)
        return err_invalid_ptr;
    const MethodEntry *m = c->find(s);
    if (m && !m->is_private) {
        call_with_atoms(x, *m, s, argc, argv);
        if (result)
            result->a_type = atomtype_nothing;
        return err_none;
    }
    if (!m && c->attribute_by_name.count(s))
        return object_attr_setvalueof(x, s, argc, argv);
    return err_not_found;
}

method object_getmethod(void *x, symbol *s) {
    ClassInfo *c = class_info_of(x);
    if (!c)
        return nullptr;
    const MethodEntry *m = c->find(s);
    return m ? m->fn : nullptr;
}
