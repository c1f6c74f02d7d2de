// Classes: creation, message binding, registration by namespace, and the
// older setup/addmess form.
#include "internal.h"

#include <map>

namespace quarn {
namespace {

// Registry of classes. by_space maps a namespace symbol to a map from class-name symbol to class,
// and unnamed holds classes made by setup until take_unnamed_classes collects them.
struct Classes {
    std::map<symbol *, std::map<symbol *, ClassInfo *>> by_space;
    ClassInfo *last = nullptr; // the class set up last (addmess, z_add_signalmethod)
    std::vector<ClassInfo *> unnamed;
};

// The registry is built on first use and this file never deletes it.
Classes &classes() {
    static Classes *c = new Classes;
    return *c;
}

// Record and info point at each other, so class_info can go from a record back to its info. A null
// name becomes gensym(""). Each new class becomes last, which is where addmess and
// z_add_signalmethod act.
ClassInfo *make_class(const char *name, method constructor, method destructor, size_t size) {
    auto *info = new ClassInfo;
    auto *record = new class_record{};
    record->c_name = gensym(name ? name : "");
    record->c_host = info;
    info->record = record;
    info->name = record->c_name;
    info->constructor = constructor;
    info->destructor = destructor;
    info->size = size;
    classes().last = info;
    return info;
}

// Varargs arrive promoted to int and are narrowed back. The argtype_end marker is not stored, and
// at most 16 types are kept: if first is argtype_end the result is empty.
std::vector<int16_t> read_types(int16_t first, va_list ap) {
    std::vector<int16_t> types;
    int16_t t = first;
    while (t != argtype_end && types.size() < 16) {
        types.push_back(t);
        t = static_cast<int16_t>(va_arg(ap, int));
    }
    return types;
}

// The result is always Pointer and unknown types add nothing. A list expands to three slots, so
// {argtype_long, argtype_list} gives Int32, Pointer, Int32, Pointer.
Signature signature_of_types(const std::vector<int16_t> &types) {
    Signature sig;
    sig.result = Arg::Pointer;
    for (int16_t t : types) {
        switch (t) {
        case argtype_long: sig.args.push_back(Arg::Int32); break;
        case argtype_float: sig.args.push_back(Arg::Double); break;
        case argtype_symbol:
        case argtype_object: sig.args.push_back(Arg::Pointer); break;
        case argtype_list:
            sig.args.insert(sig.args.end(), {Arg::Pointer, Arg::Int32, Arg::Pointer});
            break;
        default: break;
        }
    }
    return sig;
}

// Without a class or a name, nothing is stored and err_invalid_ptr is returned.
quarn_err add_method(ClassInfo *c, method m, const char *name, std::vector<int16_t> types) {
    if (!c || !name)
        return err_invalid_ptr;
    MethodEntry e;
    e.name = gensym(name);
    e.fn = m;
    // A leading argtype_private makes the message private. Its signature then comes from
    // private_signature, not from the listed types.
    e.is_private = !types.empty() && types[0] == argtype_private;
    if (e.is_private) {
        const Signature *known = private_signature(e.name);
        if (known) {
            e.signature = *known;
        } else {
            // An unknown private message: pointer-sized arguments only.
            e.signature.result = Arg::Pointer;
            e.signature.args.assign(6, Arg::Pointer);
        }
    } else {
        e.signature = signature_of_types(types);
    }
    e.types = std::move(types);
    prepare_method(e);
    // Assigning by name replaces any earlier method of the same name on this class.
    c->methods[e.name] = std::move(e);
    return err_none;
}

} // namespace

ClassInfo *class_info(class_record *c) { return c ? static_cast<ClassInfo *>(c->c_host) : nullptr; }

ClassInfo *host_class_new(const char *name, size_t size, void (*host_free)(void *), const char *name_space) {
    // Restoring last afterwards keeps a following addmess attached to the class that setup or
    // class_new made.
    ClassInfo *previous = classes().last; // host classes never become "the class set up last"
    ClassInfo *c = make_class(name, nullptr, nullptr, size);
    classes().last = previous;
    c->host_free = host_free;
    if (name_space)
        class_register(gensym(name_space), c->record);
    return c;
}

void host_class_addmethod(ClassInfo *c, const char *name, method fn, Signature sig) {
    MethodEntry e;
    e.name = gensym(name);
    e.fn = fn;
    e.is_private = true;
    e.types = {argtype_private};
    e.signature = std::move(sig);
    prepare_method(e);
    c->methods[e.name] = std::move(e);
}

// Clears unnamed so take_unnamed_classes returns only classes set up after this call.
void set_loading_library(const std::string &) { classes().unnamed.clear(); }

std::vector<ClassInfo *> take_unnamed_classes() {
    std::vector<ClassInfo *> v;
    // The swap empties the registry's list, so a second call returns nothing until setup runs
    // again.
    v.swap(classes().unnamed);
    return v;
}

// Updates both copies of the name. The class is not re-registered, so by_space keeps any key it
// had.
void name_class(ClassInfo *c, symbol *name) {
    c->name = name;
    c->record->c_name = name;
}

// Classes come back in the map's order of symbol pointers. An unknown namespace gives an empty
// vector.
std::vector<ClassInfo *> registered_classes(symbol *name_space) {
    std::vector<ClassInfo *> v;
    auto it = classes().by_space.find(name_space);
    if (it != classes().by_space.end())
        for (auto &[name, c] : it->second)
            v.push_back(c);
    return v;
}

} // namespace quarn

using namespace quarn;

class_record *class_new(const char *name, method constructor, method destructor, long size, method,
                        int32_t type, ...) {
    va_list ap;
    va_start(ap, type);
    std::vector<int16_t> types = read_types(static_cast<int16_t>(type), ap);
    va_end(ap);
    // Zero or negative sizes are stored as 0.
    ClassInfo *c = make_class(name, constructor, destructor, size > 0 ? static_cast<size_t>(size) : 0);
    c->constructor_types = std::move(types);
    return c->record;
}

quarn_err class_addmethod(class_record *c, method m, const char *name, ...) {
    va_list ap;
    va_start(ap, name);
    // The first type is taken from the varargs because name is the last named parameter.
    int first = va_arg(ap, int);
    std::vector<int16_t> types = read_types(static_cast<int16_t>(first), ap);
    va_end(ap);
    return guarded(err_out_of_memory, [&] { return add_method(class_info(c), m, name, std::move(types)); });
}

quarn_err class_register(symbol *name_space, class_record *c) {
    ClassInfo *info = class_info(c);
    if (!info || !name_space)
        return err_invalid_ptr;
    // operator[] creates the namespace's map on first use, even when the call then fails.
    auto &space = classes().by_space[name_space];
    auto it = space.find(info->name);
    // Registering the same class again succeeds; a different class under a taken name gets
    // err_duplicate.
    if (it != space.end() && it->second != info)
        return err_duplicate;
    space[info->name] = info;
    info->name_space = name_space;
    return err_none;
}

class_record *class_findbyname(symbol *name_space, symbol *name) {
    auto &by_space = classes().by_space;
    // Uses find, so looking up a missing namespace or name adds no entries.
    auto it = by_space.find(name_space);
    if (it == by_space.end())
        return nullptr;
    auto found = it->second.find(name);
    return found == it->second.end() ? nullptr : found->second->record;
}

int class_is_ui(class_record *c) {
    ClassInfo *info = class_info(c);
    return info && info->ui;
}

void setup(class_record **pclass, method constructor, method destructor, int16_t size, method, int32_t type,
           ...) {
    va_list ap;
    va_start(ap, type);
    std::vector<int16_t> types = read_types(static_cast<int16_t>(type), ap);
    va_end(ap);
    // The class starts with an empty name and waits in unnamed until name_class gives it one.
    ClassInfo *c = make_class("", constructor, destructor, size > 0 ? static_cast<size_t>(size) : 0);
    c->constructor_types = std::move(types);
    classes().unnamed.push_back(c);
    if (pclass)
        *pclass = c->record;
}

void addmess(method m, const char *name, int32_t type, ...) {
    va_list ap;
    va_start(ap, type);
    std::vector<int16_t> types = read_types(static_cast<int16_t>(type), ap);
    va_end(ap);
    // Acts on the class set up last; with none, add_method gets null and stores nothing.
    add_method(classes().last, m, name, std::move(types));
}

void z_add_signalmethod(void) {
    // Does nothing if no class has been set up yet.
    if (ClassInfo *c = classes().last)
        c->signal = true;
}
