// The probe: a box of the host's own that prints every message it receives
// as "ID: selector arg arg ...". For "dictionary NAME" it also shows what the
// dictionary registered under NAME holds at that moment.
#include "script.h"

#include <cstring>

namespace quarn::script {
namespace {

struct Probe {
    object_header header;
    char *id;
};

std::string dictionary_contents(symbol *name) {
    dictionary *d = dictobj_findregistered_retain(name);
    if (!d)
        return "(not registered)";
    int32_t argc = 0;
    atom *argv = nullptr;
    std::string text;
    if (dictobj_dictionarytoatoms(d, &argc, &argv) == err_none)
        text = argc ? atoms_to_text(argc, argv, gettext_flags_default) : "(empty)";
    sysmem_freeptr(argv);
    dictobj_release(d);
    return text;
}

void probe_anything(Probe *x, symbol *s, int32_t argc, atom *argv) {
    ConsoleLine l;
    l.kind = ConsoleLine::Probe;
    l.text = std::string(x->id) + ": " + s->s_name;
    if (argc > 0)
        l.text += " " + atoms_to_text(argc, argv, gettext_flags_default);
    if (s == common_symbols_gettable()->s_dictionary && argc == 1 && argv[0].a_type == atomtype_symbol)
        l.text += " => " + dictionary_contents(atom_getsym(&argv[0]));
    console_emit(std::move(l));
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
    p->id = strdup(id.c_str());
    return p;
}

} // namespace quarn::script
