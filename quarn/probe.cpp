// The probe: a box of the host's own that prints every message it receives
// as "ID: selector arg arg ...". For "dictionary NAME" it also shows what the
// dictionary registered under NAME holds at that moment.
#include "script.h"

#include <cstring>
#include <new>

namespace quarn::script {
namespace {

struct Probe {
    object_header header;
    char *id;
};

// Throws std::bad_alloc when memory runs out.
std::string dictionary_contents(symbol *name) {
    // Released, and its atoms freed, however this ends.
    struct Held {
        dictionary *d;
        atom *argv = nullptr;
        ~Held() {
            sysmem_freeptr(argv);
            dictobj_release(d);
        }
    } held{dictobj_findregistered_retain(name)};
    if (!held.d)
        return "(not registered)";
    int32_t argc = 0;
    const quarn_err e = dictobj_dictionarytoatoms(held.d, &argc, &held.argv);
    throw_if_out_of_memory(e);
    if (e != err_none)
        return std::string();
    return argc ? atoms_to_text(argc, held.argv, gettext_flags_default) : "(empty)";
}

// Called by the host, like any handler: no exception may leave it. A line
// that finds no memory is lost, and counted, so that the script line that
// sent the message reports that memory ran out.
void probe_anything(Probe *x, symbol *s, int32_t argc, atom *argv) {
    guarded(false, [&] {
        ConsoleLine l;
        l.kind = ConsoleLine::Probe;
        l.text = std::string(x->id) + ": " + s->s_name;
        if (argc > 0)
            l.text += " " + atoms_to_text(argc, argv, gettext_flags_default);
        if (s == common_symbols_gettable()->s_dictionary && argc == 1 && argv[0].a_type == atomtype_symbol)
            l.text += " => " + dictionary_contents(atom_getsym(&argv[0]));
        console_emit(std::move(l));
        return true;
    });
}

void probe_free(Probe *x) { std::free(x->id); }

class_record *probe_class() {
    static class_record *c = [] {
        class_record *c = class_new("probe", nullptr, QUARN_METHOD(probe_free), sizeof(Probe), nullptr, argtype_end);
        class_addmethod(c, QUARN_METHOD(probe_anything), "anything", argtype_list, argtype_end);
        return c;
    }();
    return c;
}

} // namespace

void *probe_new(const std::string &id) {
    auto *p = static_cast<Probe *>(object_alloc(probe_class()));
    if (!p)
        throw std::bad_alloc();
    p->id = strdup(id.c_str());
    if (!p->id) {
        object_free(p);
        throw std::bad_alloc();
    }
    return p;
}

} // namespace quarn::script
