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
    return &ffi_type_pointer;
}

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

void register_private_signature(const char *name, Signature sig) { private_table()[gensym(name)] = std::move(sig); }

intptr_t invoke(method fn, void *x, const Signature &sig, const std::vector<ArgValue> &args) {
    if (!fn)
        return 0;
    const size_t n = sig.args.size() + 1;
    ffi_type *types[16];
    void *values[16];
    if (n > 16)
        return 0;
    void *self = x;
    types[0] = &ffi_type_pointer;
    values[0] = &self;
    // Values that the signature asks for but the caller did not give are zero.
    ArgValue zero;
    std::vector<ArgValue> padded;
    const std::vector<ArgValue> *use = &args;
    if (args.size() < sig.args.size()) {
        padded = args;
        padded.resize(sig.args.size(), zero);
        use = &padded;
    }
    std::vector<ArgValue> converted(sig.args.size());
    for (size_t i = 0; i < sig.args.size(); ++i) {
        const ArgValue &given = (*use)[i];
        ArgValue &v = converted[i];
        v.type = sig.args[i];
        // Convert between the integer kinds and double where they differ.
        auto as_int = [&]() -> int64_t {
            switch (given.type) {
            case Arg::Int16: return given.i16;
            case Arg::Int32: return given.i32;
            case Arg::Int64: return given.i64;
            case Arg::Double: return static_cast<int64_t>(given.d);
            default: return reinterpret_cast<intptr_t>(given.p);
            }
        };
        switch (v.type) {
        case Arg::Pointer: v.p = given.type == Arg::Pointer ? given.p : reinterpret_cast<void *>(as_int()); break;
        case Arg::Int16: v.i16 = static_cast<int16_t>(as_int()); break;
        case Arg::Int32: v.i32 = static_cast<int32_t>(as_int()); break;
        case Arg::Int64: v.i64 = as_int(); break;
        case Arg::Double: v.d = given.type == Arg::Double ? given.d : static_cast<double>(as_int()); break;
        case Arg::Point: v.pt = given.type == Arg::Point ? given.pt : point{0, 0}; break;
        case Arg::Void: break;
        }
        types[i + 1] = ffi_of(v.type);
        values[i + 1] = &v.p; // the union's first byte
    }
    ffi_cif cif;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(n), ffi_of(sig.result), types) != FFI_OK)
        return 0;
    ffi_arg result = 0;
    ffi_call(&cif, reinterpret_cast<void (*)(void)>(fn), &result, values);
    switch (sig.result) {
    case Arg::Void: return 0;
    case Arg::Int16: return static_cast<int16_t>(result);
    case Arg::Int32: return static_cast<int32_t>(result);
    default: return static_cast<intptr_t>(result);
    }
}

} // namespace quarn
