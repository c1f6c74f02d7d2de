// Saved state of boxes: the dictionary a box of a class with
// class_flag_saved_state finds among its creation arguments, how a box
// applies it, and the saved state written to and read from JSON.
//
// A new box gets the dictionary a patcher makes for a new box: every
// attribute of the class that declares a "default" or "defaultname" value
// has it (an attribute that follows a host colour has that colour instead),
// in declaration order, then the "@name value..." arguments replace or add
// entries. A box of a saved patch gets the same defaults with its saved
// entries on top, so an attribute the saved state lacks has its default.
#include "box_internal.h"
#include "ui_internal.h"

#include <cstring>

namespace quarn::ui {
namespace {

common_symbols_table *cs() { return common_symbols_gettable(); }

symbol *attribute_name(void *attribute) {
    return static_cast<symbol *>(object_method(attribute, cs()->s_getname));
}

bool is_box_attribute(symbol *name) {
    return name == cs()->s_patching_rect || name == cs()->s_presentation_rect || name == cs()->s_fontname ||
           name == cs()->s_fontsize || name == cs()->s_fontface;
}

bool is_at_word(const atom &a) { return a.a_type == atomtype_symbol && atom_getsym(&a)->s_name[0] == '@'; }

void class_error(ClassInfo *c, const std::string &text) {
    ConsoleLine line;
    line.kind = ConsoleLine::Error;
    line.class_name = c->name->s_name;
    line.text = text;
    console_emit(std::move(line));
}

// Appends a value to a box state being made; throws std::bad_alloc when it
// cannot (the only way an append of atoms to a live dictionary fails).
void append_or_throw(dictionary *d, symbol *name, int32_t argc, const atom *argv) {
    if (dictionary_appendatoms(d, name, argc, argv) != err_none)
        throw std::bad_alloc();
}

// Throws std::bad_alloc, leaving nothing behind: no box is made from part
// of its defaults.
dictionary *new_box_state(ClassInfo *c, int32_t argc, const atom *argv) {
    OwnedObject<dictionary> d(dictionary_new());
    if (!d)
        return nullptr;
    for (void *attribute : c->attributes) {
        symbol *name = attribute_name(attribute);
        jrgba colour;
        std::vector<atom> value;
        if (class_default_colour(c, name, &colour)) {
            value.resize(4);
            jrgba_to_atoms(&colour, value.data());
        } else {
            value = attribute_default(attribute);
        }
        if (!value.empty())
            append_or_throw(d.get(), name, static_cast<int32_t>(value.size()), value.data());
    }
    for (int32_t i = 0; i < argc;) {
        symbol *name = gensym_or_throw(atom_getsym(&argv[i])->s_name + 1);
        int32_t start = ++i;
        while (i < argc && !is_at_word(argv[i]))
            ++i;
        if (!class_attr_get(c->record, name)) {
            class_error(c, "no attribute named \"" + std::string(name->s_name) + "\"");
            continue;
        }
        append_or_throw(d.get(), name, i - start, argv + start);
    }
    return d.release();
}

// The dictionary a patcher gives a box it opens: the class's defaults, as
// a new box gets them, then every entry of the saved state on top (an entry
// replaces the default in its place or is added at the end). So a saved
// state that lacks an attribute still gives it its default.
// Throws std::bad_alloc, leaving nothing behind.
dictionary *opened_box_state(ClassInfo *c, const dictionary *saved) {
    OwnedObject<dictionary> d(new_box_state(c, 0, nullptr));
    int32_t count = 0;
    symbol **keys = nullptr;
    if (!d || dictionary_getkeys_ordered(saved, &count, &keys) != err_none)
        return nullptr;
    bool whole = true;
    for (int32_t i = 0; i < count && whole; ++i) {
        int32_t argc = 0;
        atom *argv = nullptr;
        // The saved dictionary keeps its own nested values: d takes copies.
        whole = dictionary_getatoms(saved, keys[i], &argc, &argv) == err_none &&
                dictionary_appendatoms_flags(d.get(), keys[i], argc, argv, dictionary_flags_copy) == err_none;
    }
    sysmem_freeptr(keys);
    if (!whole) // only when memory ran out: no box from part of its state
        return nullptr;
    return d.release();
}

} // namespace

bool save_state(void *box, std::string *json, std::string *error) {
    ClassInfo *c = class_info_of(box);
    if (!c || !is_ui_box(box)) {
        *error = "is no user-interface box";
        return false;
    }
    OwnedObject<dictionary> d(dictionary_new());
    symbol *class_key = gensym("class");
    if (!d || !class_key || dictionary_appendsym(d.get(), class_key, c->name) != err_none) {
        *error = "cannot be saved (out of memory)";
        return false;
    }
    for (void *attribute : c->attributes) {
        symbol *name = attribute_name(attribute);
        if (name == class_key || !(is_box_attribute(name) || object_attr_getlong(attribute, cs()->s_save)))
            continue;
        int32_t argc = 0;
        atom *argv = nullptr;
        const quarn_err got = object_attr_getvalueof(box, name, &argc, &argv);
        if (got == err_out_of_memory) {
            *error = "cannot be saved (out of memory)";
            return false;
        }
        if (got != err_none)
            continue;
        bool plain = true; // objects have no saved form
        for (int32_t i = 0; i < argc; ++i)
            plain = plain && argv[i].a_type != atomtype_object;
        const bool kept = !plain || dictionary_appendatoms(d.get(), name, argc, argv) == err_none;
        sysmem_freeptr(argv);
        if (!kept) {
            *error = "cannot be saved (out of memory)";
            return false;
        }
    }
    bool ok = json_write_dictionary(d.get(), *json);
    if (!ok)
        *error = "cannot be written as JSON";
    return ok;
}

void *restore_state(const std::string &json, std::string *error) {
    std::string why;
    OwnedObject<dictionary> d(json_parse_dictionary(json.data(), json.size(), &why));
    if (!d) {
        *error = "is no saved state (" + why + ")";
        return nullptr;
    }
    symbol *class_key = gensym("class"), *name = nullptr;
    if (dictionary_getsym(d.get(), class_key, &name) != err_none || !name || !*name->s_name) {
        *error = "names no class";
        return nullptr;
    }
    dictionary_deleteentry(d.get(), class_key);
    void *x = nullptr;
    ClassInfo *c = class_info(class_findbyname(cs()->s_box, name));
    if (!c) {
        *error = "names the unknown class " + std::string(name->s_name);
    } else if (!(c->record->c_flags & class_flag_saved_state)) {
        *error = "names the class " + std::string(name->s_name) + ", which takes no saved state";
    } else if (OwnedObject<dictionary> opened{opened_box_state(c, d.get())}) {
        atom state;
        atom_setobj(&state, opened.get());
        x = box_new(name, 1, &state, nullptr);
        if (!x)
            *error = std::string(name->s_name) + " gave no object";
    } else {
        *error = "cannot be read (out of memory)";
    }
    return x;
}

} // namespace quarn::ui

namespace quarn {

BoxArguments::BoxArguments(ClassInfo *c, int32_t argc, atom *argv) : argc_(argc), argv_(argv) {
    if (!c || !(c->record->c_flags & class_flag_saved_state) || argc < 0)
        return;
    if (object_dictionaryarg(static_cast<int16_t>(argc > INT16_MAX ? INT16_MAX : argc), argv))
        return; // a box of a saved patch: its own saved state
    int32_t typed = attr_args_offset(static_cast<int16_t>(argc > INT16_MAX ? INT16_MAX : argc), argv);
    // Room for the arguments first: a constructor that throws runs no
    // destructor, so nothing may fail once made_ is made.
    atoms_.reserve(static_cast<size_t>(typed) + 1);
    made_ = ui::new_box_state(c, argc - typed, argv ? argv + typed : nullptr);
    if (!made_)
        return;
    if (typed > 0)
        atoms_.assign(argv, argv + typed);
    atom state;
    atom_setobj(&state, made_);
    atoms_.push_back(state);
    argc_ = static_cast<int32_t>(atoms_.size());
    argv_ = atoms_.data();
}

BoxArguments::~BoxArguments() {
    if (made_)
        object_free(made_);
}

} // namespace quarn

using namespace quarn;

dictionary *object_dictionaryarg(int16_t argc, atom *argv) {
    if (!argv)
        return nullptr;
    for (int16_t i = 0; i < argc; ++i)
        if (atomisdictionary(&argv[i]))
            return static_cast<dictionary *>(atom_getobj(&argv[i]));
    return nullptr;
}

quarn_err attr_dictionary_process(void *x, dictionary *d) {
    if (!object_info(x) || !d)
        return err_invalid_ptr;
    int32_t count = 0;
    symbol **keys = nullptr;
    const quarn_err got = dictionary_getkeys_ordered(d, &count, &keys);
    if (got != err_none)
        return got == err_out_of_memory ? got : err_invalid_ptr;
    HostMemory<symbol *> held(keys);
    const uint32_t handle = handle_of(x);
    return guarded(err_out_of_memory, [&] {
        for (int32_t i = 0; i < count && still_alive(x, handle); ++i) {
            if (!object_attr_get(x, keys[i]))
                continue;
            int32_t argc = 0;
            atom *argv = nullptr;
            if (dictionary_getatoms(d, keys[i], &argc, &argv) != err_none)
                continue;
            // The dictionary's own atoms: a setter may change the dictionary.
            std::vector<atom> values(argv, argv + argc);
            object_attr_setvalueof(x, keys[i], argc, values.empty() ? nullptr : values.data());
        }
        return err_none;
    });
}
