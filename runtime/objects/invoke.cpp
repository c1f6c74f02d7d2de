// Calling bound routines with their real argument types. On x86-64 integers
// and pointers travel in one set of registers and doubles in another, so a
// routine is never called through a pointer-sized variadic stand-in: libffi
// builds each call from the signature.
#include "internal.h"

#include <ffi.h>

namespace quarn {
namespace {

// struct point { double x, y; } as libffi describes it.
ffi_type *ffi_point() {
    // libffi reads the element list up to its null entry; size and alignment start at zero and are
    // filled in when a call using this type is first prepared.
    static ffi_type *elements[] = {&ffi_type_double, &ffi_type_double, nullptr};
    static ffi_type type = {0, 0, FFI_TYPE_STRUCT, elements};
    return &type;
}

ffi_type *ffi_of(Arg a) {
    switch (a) {
    case Arg::Point: return ffi_point();
    case Arg::Void: return &ffi_type_void;
    case Arg::Pointer: return &ffi_type_pointer;
    case Arg::Int16: return &ffi_type_sint16;
    case Arg::Int32: return &ffi_type_sint32;
    case Arg::Int64: return &ffi_type_sint64;
    case Arg::Double: return &ffi_type_double;
    }
    // Reached only for a value outside the enumerators, which is then passed as a pointer.
    return &ffi_type_pointer;
}

// Built on first use and never destroyed, so lookups made during static teardown still find it.
std::unordered_map<symbol *, Signature> &private_table() {
    static auto *t = [] {
        auto *t = new std::unordered_map<symbol *, Signature>;
        using A = Arg;
        (*t)[gensym("assist")] = {A::Void, {A::Pointer, A::Int32, A::Int32, A::Pointer}};
        (*t)[gensym("inletinfo")] = {A::Void, {A::Pointer, A::Int32, A::Pointer}};
        (*t)[gensym("dsp64")] = {A::Void, {A::Pointer, A::Pointer, A::Double, A::Int32, A::Int32}};
        (*t)[gensym("notify")] = {A::Int32, {A::Pointer, A::Pointer, A::Pointer, A::Pointer}};
        (*t)[gensym("patchlineupdate")] =
            {A::Int32, {A::Pointer, A::Int32, A::Pointer, A::Int32, A::Pointer, A::Int32}};
        return t;
    }();
    return *t;
}

} // namespace

const Signature *private_signature(symbol *name) {
    auto &t = private_table();
    auto it = t.find(name);
    return it == t.end() ? nullptr : &it->second;
}

// A later registration under the same name replaces the earlier signature, the built-in ones
// included.
void register_private_signature(const char *name, Signature sig) { private_table()[gensym(name)] = std::move(sig); }

// cif keeps a pointer into types, so a prepared call must stay where it was filled in; types[0] is
// the instance and types[1..count] the arguments.
struct PreparedCall {
    ffi_cif cif;
    ffi_type *types[max_call_args + 1];
    Arg result;
    size_t count; // arguments after the instance
};

namespace {

// Fills in call for sig; false when libffi refuses it or it is too long.
bool prepare(PreparedCall &call, const Signature &sig) {
    // Checked first because types has room for only max_call_args arguments after the instance.
    if (sig.args.size() > max_call_args)
        return false;
    call.result = sig.result;
    call.count = sig.args.size();
    call.types[0] = &ffi_type_pointer;
    for (size_t i = 0; i < sig.args.size(); ++i)
        call.types[i + 1] = ffi_of(sig.args[i]);
    return ffi_prep_cif(&call.cif, FFI_DEFAULT_ABI, static_cast<unsigned>(call.count + 1), ffi_of(sig.result),
                        call.types) == FFI_OK;
}

// libffi hands integer results back widened to ffi_arg, so the narrow kinds are cast back to keep
// their sign: an Int32 result of -1 comes back as -1, not 4294967295.
intptr_t widened(Arg result, ffi_arg value) {
    switch (result) {
    case Arg::Void: return 0;
    case Arg::Int16: return static_cast<int16_t>(value);
    case Arg::Int32: return static_cast<int32_t>(value);
    default: return static_cast<intptr_t>(value);
    }
}

// The value given, converted to the type t (between the integer kinds and
// double where they differ); a value not given is zero.
ArgValue converted(Arg t, const ArgValue *given) {
    ArgValue v;
    v.type = t;
    ArgValue zero;
    const ArgValue &g = given ? *given : zero;
    auto as_int = [&]() -> int64_t {
        switch (g.type) {
        case Arg::Int16: return g.i16;
        case Arg::Int32: return g.i32;
        case Arg::Int64: return g.i64;
        case Arg::Double: return static_cast<int64_t>(g.d);
        default: return reinterpret_cast<intptr_t>(g.p);
        }
    };
    // A double becomes an integer by truncation toward zero, so 2.7 given for an Int32 gives 2; a
    // pointer given for an integer kind gives its address.
    switch (t) {
    case Arg::Pointer: v.p = g.type == Arg::Pointer ? g.p : reinterpret_cast<void *>(as_int()); break;
    case Arg::Int16: v.i16 = static_cast<int16_t>(as_int()); break;
    case Arg::Int32: v.i32 = static_cast<int32_t>(as_int()); break;
    case Arg::Int64: v.i64 = as_int(); break;
    case Arg::Double: v.d = g.type == Arg::Double ? g.d : static_cast<double>(as_int()); break;
    // A point survives only when given as a point; anything else becomes (0, 0).
    case Arg::Point: v.pt = g.type == Arg::Point ? g.pt : point{0, 0}; break;
    case Arg::Void: break;
    }
    return v;
}

} // namespace

std::shared_ptr<const PreparedCall> prepare_call(const Signature &sig) {
    auto call = std::make_shared<PreparedCall>();
    if (!prepare(*call, sig))
        return nullptr;
    return call;
}

// Arguments are read as already in the signature's types, with no conversion; self is a local copy
// because libffi wants the address of each argument value, the instance included.
intptr_t invoke_prepared(method fn, void *x, const PreparedCall &call, const ArgValue *args) {
    if (!fn)
        return 0;
    void *values[max_call_args + 1];
    void *self = x;
    values[0] = &self;
    for (size_t i = 0; i < call.count; ++i)
        values[i + 1] = const_cast<void **>(&args[i].p); // the union's first byte
    ffi_arg result = 0;
    ffi_call(const_cast<ffi_cif *>(&call.cif), fn, &result, values);
    return widened(call.result, result);
}

// Each argument is converted to the signature's type first: missing ones become zero and extra
// ones are ignored. The cif is built on the stack for this call alone, so each call pays for
// ffi_prep_cif.
intptr_t invoke(method fn, void *x, const Signature &sig, const std::vector<ArgValue> &args) {
    if (!fn)
        return 0;
    PreparedCall call;
    if (!prepare(call, sig))
        return 0;
    ArgValue values[max_call_args];
    for (size_t i = 0; i < sig.args.size(); ++i)
        values[i] = converted(sig.args[i], i < args.size() ? &args[i] : nullptr);
    return invoke_prepared(fn, x, call, values);
}

// prepared is null when libffi refuses the signature or it is too long; the dispatcher then falls
// back to invoke.
void prepare_method(MethodEntry &m) {
    m.prepared = prepare_call(m.signature);
    m.direct = DirectCall::None;
    if (m.is_private)
        return;
    // Private methods never get a direct call. Exactly one of the five atom types picks a direct
    // kind (types {argtype_float} gives Float); two or more types, or an unknown one, stay None
    // and go through libffi.
    if (m.types.empty())
        m.direct = DirectCall::NoArgs;
    else if (m.types.size() == 1)
        switch (m.types[0]) {
        case argtype_long: m.direct = DirectCall::Long; break;
        case argtype_float: m.direct = DirectCall::Float; break;
        case argtype_symbol: m.direct = DirectCall::Symbol; break;
        case argtype_object: m.direct = DirectCall::Object; break;
        case argtype_list: m.direct = DirectCall::List; break;
        default: break;
        }
}

} // namespace quarn
