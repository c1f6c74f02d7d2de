// dictobj_outlet_atoms: atoms sent out of an outlet as the message that fits
// them (the forms are listed in docs/dictionary-syntax.md).
#include "dictionary_internal.h"

namespace {

// The most atoms one message can carry: outlet_anything's count is 16-bit.
constexpr int32_t max_message_atoms = INT16_MAX;

// A dictionary goes out by name. One without a name gets a unique one for
// the length of the send; it is retained meanwhile, so that a receiver that
// frees it cannot leave the sender with freed memory.
quarn_err send_dictionary(void *outlet, dictionary *d) {
    symbol *name = dictobj_namefromptr(d);
    bool named_here = false;
    if (!name) {
        if (dictobj_register(d, &name) != d)
            return err_generic;
        named_here = true;
    }
    if (!dictobj_findregistered_retain(name))
        return err_generic;
    atom a;
    atom_setsym(&a, name);
    outlet_anything(outlet, common_symbols_gettable()->s_dictionary, 1, &a);
    if (named_here && dictobj_namefromptr(d) == name)
        dictobj_unregister(d);
    dictobj_release(d);
    return err_none;
}

} // namespace

using namespace quarn;

quarn_err dictobj_outlet_atoms(void *outlet, int32_t argc, atom *argv) {
    static symbol *outlet_class = gensym("outlet");
    if (!outlet || !object_info(outlet) || object_classname(outlet) != outlet_class)
        return err_invalid_ptr;
    if (argc < 0 || (argc > 0 && !argv))
        return err_bad_argument;
    common_symbols_table *cs = common_symbols_gettable();
    if (argc == 0) {
        outlet_bang(outlet);
        return err_none;
    }
    if (argc == 1) {
        switch (argv[0].a_type) {
        case atomtype_long: outlet_int(outlet, argv[0].a_w.w_long); return err_none;
        case atomtype_float: outlet_float(outlet, atom_getfloat(argv)); return err_none;
        case atomtype_symbol: outlet_anything(outlet, atom_getsym(argv), 0, nullptr); return err_none;
        default:
            if (dictionary *d = dict::as_dictionary(atom_getobj(argv)))
                return send_dictionary(outlet, d);
            outlet_list(outlet, cs->s_list, 1, argv);
            return err_none;
        }
    }
    bool selector = argv[0].a_type == atomtype_symbol;
    int32_t count = selector ? argc - 1 : argc;
    if (count > max_message_atoms) {
        // Never cut a value short in silence: say so and send nothing. The
        // count said is the one compared: the atoms after the selector.
        auto *o = static_cast<Outlet *>(outlet);
        object_error(o->owner, "%d atoms are more than one message can carry (at most %d); nothing sent",
                     static_cast<int>(count), static_cast<int>(max_message_atoms));
        return err_bad_argument;
    }
    if (selector)
        outlet_anything(outlet, atom_getsym(argv), static_cast<int16_t>(count), argv + 1);
    else
        outlet_list(outlet, cs->s_list, static_cast<int16_t>(count), argv);
    return err_none;
}
