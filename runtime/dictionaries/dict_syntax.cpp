// Dictionary syntax: a dictionary written as atoms (key, ":", value atoms,
// nested dictionaries in braces, nested atom arrays in brackets) and read
// back. The grammar and its escapes
// are described in docs/dictionary-syntax.md; toatoms followed by fromatoms
// gives back an equal dictionary.
#include "dictionary_internal.h"

#include <memory>

#include <cstring>
#include <string>

namespace quarn::dict {
namespace {

struct Words {
    symbol *colon = gensym(":");
    symbol *open = gensym("{");
    symbol *close = gensym("}");
    symbol *open_array = gensym("[");
    symbol *close_array = gensym("]");
};


const Words &words() {
    static const Words w;
    return w;
}

bool is_structure(const symbol *s) {
    const Words &w = words();
    return s == w.open || s == w.close || s == w.colon || s == w.open_array || s == w.close_array;
}

bool ends_with_colon(const char *s) {
    size_t n = std::strlen(s);
    return n > 0 && s[n - 1] == ':';
}

// ---- Reading ----------------------------------------------------------------

constexpr const char *out_of_memory = "out of memory";

// One dictionary being read (its open key and the value read so far), or
// one atom array in brackets (its atoms so far; dict is null).
struct Frame {
    explicit Frame(dictionary *d) : dict(d) {}
    dictionary *dict;
    bool array = false;
    symbol *key = nullptr;
    std::vector<atom> items;
    std::vector<Node *> made; // containers among items that the reader made
};

class Reader {
public:
    Reader(int32_t argc, const atom *argv) : argc_(argc), argv_(argv) {}
    ~Reader() { discard(); }

    // The dictionary, or null with the reason in error.
    dictionary *read(std::string &error) {
        stack_.reserve(8); // (an allocation that fails below frees what it made)
        dictionary *root = new_dictionary();
        if (!root)
            return fail(error, out_of_memory);
        stack_.push_back(Frame{root});
        for (i_ = 0; i_ < argc_; ++i_) {
            if (const char *why = step()) {
                return fail(error, why);
            }
        }
        if (stack_.size() > 1)
            return fail(error, stack_.back().array ? "a '[' is not closed" : "a '{' is not closed");
        if (const char *why = finish_value(stack_.back()))
            return fail(error, why);
        stack_.clear();
        return root;
    }

private:
    int32_t argc_;
    const atom *argv_;
    int32_t i_ = 0;
    std::vector<Frame> stack_;

    dictionary *fail(std::string &error, const char *why) {
        error = why;
        discard();
        return nullptr;
    }

    // Frees whatever the reader made and nothing holds yet.
    void discard() {
        for (Frame &f : stack_) {
            for (Node *n : f.made)
                if (!n->owner)
                    object_free(object_of(n));
            if (f.dict)
                object_free(f.dict);
        }
        stack_.clear();
    }

    bool next_is_colon() const {
        return i_ + 1 < argc_ && argv_[i_ + 1].a_type == atomtype_symbol &&
               atom_getsym(&argv_[i_ + 1]) == words().colon;
    }

    // The key that atom i opens, or null; on a key, i moves past its colon.
    symbol *key_here(const char **why) {
        const atom &a = argv_[i_];
        switch (a.a_type) {
        case atomtype_symbol: {
            symbol *s = atom_getsym(&a);
            const char *t = s->s_name;
            if (t[0] == '\\') {
                if (!next_is_colon())
                    return nullptr;
                ++i_;
                return gensym(t + 1);
            }
            if (is_structure(s))
                return nullptr;
            if (next_is_colon()) {
                ++i_;
                return s;
            }
            if (ends_with_colon(t)) {
                std::string k(t, std::strlen(t) - 1);
                return gensym(k.c_str());
            }
            return nullptr;
        }
        case atomtype_long:
        case atomtype_float:
            if (!next_is_colon())
                return nullptr;
            ++i_;
            return gensym(atom_string(&a));
        default:
            if (next_is_colon())
                *why = "a key must be a word";
            return nullptr;
        }
    }

    // Reads atom i; a reason when the atoms are no dictionary syntax.
    const char *step() {
        Frame &top = stack_.back();
        const char *why = nullptr;
        // Inside brackets there are no keys: every atom is a value.
        if (symbol *key = top.array ? nullptr : key_here(&why)) {
            if (const char *e = finish_value(top))
                return e;
            top.key = key;
            return nullptr;
        }
        if (why)
            return why;
        const atom &a = argv_[i_];
        symbol *s = a.a_type == atomtype_symbol ? atom_getsym(&a) : nullptr;
        if (s == words().close_array) {
            if (!top.array)
                return "a ']' has no '['";
            // The atom array is made at its final size; it takes over the
            // containers among its atoms. Room in the parent first, so that
            // the new array cannot be lost.
            make_room(stack_[stack_.size() - 2]);
            atomarray *arr = new_atomarray(static_cast<int32_t>(top.items.size()),
                                           top.items.empty() ? nullptr : top.items.data(), false);
            if (!arr)
                return out_of_memory;
            stack_.pop_back();
            Frame &parent = stack_.back();
            parent.items.push_back(object_atom(&body(arr).node));
            parent.made.push_back(&body(arr).node);
            return nullptr;
        }
        if (s == words().close) {
            if (top.array)
                return "a '}' closes a '['";
            if (stack_.size() == 1)
                return "a '}' has no '{'";
            if (const char *e = finish_value(top))
                return e;
            make_room(stack_[stack_.size() - 2]);
            dictionary *nested = top.dict;
            stack_.pop_back();
            Frame &parent = stack_.back();
            parent.items.push_back(object_atom(&body(nested).node));
            parent.made.push_back(&body(nested).node);
            return nullptr;
        }
        if (!top.array && !top.key)
            return stack_.size() == 1 ? "a value comes before the first key" : "a key is missing after '{'";
        if (s == words().open_array) {
            if (stack_.size() >= static_cast<size_t>(max_dictionary_depth))
                return "dictionaries nested too deep";
            Frame f(nullptr);
            f.array = true;
            stack_.push_back(std::move(f));
            return nullptr;
        }
        if (s == words().open) {
            if (stack_.size() >= static_cast<size_t>(max_dictionary_depth))
                return "dictionaries nested too deep";
            reserve_more(stack_);
            dictionary *nested = new_dictionary();
            if (!nested)
                return out_of_memory;
            stack_.push_back(Frame{nested});
            return nullptr;
        }
        if (s && s->s_name[0] == '\\') {
            atom literal;
            atom_setsym(&literal, gensym(s->s_name + 1));
            top.items.push_back(literal);
            return nullptr;
        }
        if (Node *n = node_of_atom(a)) {
            // A dictionary or atom array among the caller's atoms stays the
            // caller's: the value holds a copy.
            make_room(top);
            Node *copy = clone_node(n);
            if (!copy)
                return out_of_memory;
            top.items.push_back(object_atom(copy));
            top.made.push_back(copy);
            return nullptr;
        }
        top.items.push_back(a);
        return nullptr;
    }

    // Room for one more item that the reader makes, so that adding it
    // allocates nothing.
    static void make_room(Frame &f) {
        reserve_more(f.items);
        reserve_more(f.made);
    }

    // Stores the open key's value: none as an empty atom array, one atom or
    // one dictionary as itself, more as an atom array.
    const char *finish_value(Frame &f) {
        if (!f.key)
            return nullptr;
        int32_t n = static_cast<int32_t>(f.items.size());
        quarn_err e = dictionary_appendatoms_flags(f.dict, f.key, n, n ? f.items.data() : nullptr,
                                                   dictionary_flags_none);
        if (e != err_none)
            return e == err_out_of_memory ? out_of_memory : "dictionaries nested too deep";
        f.key = nullptr;
        f.items.clear();
        f.made.clear();
        return nullptr;
    }
};

// ---- Writing ----------------------------------------------------------------

atom sym_atom(symbol *s) {
    atom a;
    atom_setsym(&a, s);
    return a;
}

symbol *escaped(const char *text) {
    std::string t = "\\";
    t += text;
    return gensym(t.c_str());
}

// A key beginning with "{" is escaped too: the first key leads a serialized
// message, and a message whose first word begins with "{" is JSON text.
atom key_atom(symbol *key) {
    const char *t = key->s_name;
    if (is_structure(key) || t[0] == '\\' || t[0] == '{')
        return sym_atom(escaped(t));
    return sym_atom(key);
}

class Writer {
public:
    std::vector<atom> out;

    void dict(const DictBody &b) {
        for (size_t p = 0, n = b.table.places(); p < n; ++p) {
            const Entry &e = b.table.at(p);
            if (!live_key(e.key))
                continue;
            out.push_back(key_atom(e.key));
            out.push_back(sym_atom(words().colon));
            if (e.node && e.node->kind == NodeKind::AtomArray)
                value_array(body(array_of(e.node)));
            else
                value(e.value, e.node);
        }
    }

private:
    // A value of several atoms (or none) is written in line; one of a single
    // atom in brackets, so that it reads back as an atom array.
    void value_array(const ArrayBody &b) {
        if (b.atoms.size() == 1)
            bracketed(b);
        else
            atoms(b);
    }

    void atoms(const ArrayBody &b) {
        for (const atom &a : b.atoms) {
            Node *n = b.node.nested ? node_of_atom(a) : nullptr;
            if (n && n->kind == NodeKind::AtomArray)
                bracketed(body(array_of(n)));
            else
                value(a, n);
        }
    }

    void bracketed(const ArrayBody &b) {
        out.push_back(sym_atom(words().open_array));
        atoms(b);
        out.push_back(sym_atom(words().close_array));
    }

    void value(const atom &a, const Node *n) {
        if (n) {
            out.push_back(sym_atom(words().open));
            dict(body(dict_of(n)));
            out.push_back(sym_atom(words().close));
            return;
        }
        if (a.a_type == atomtype_symbol) {
            symbol *s = atom_getsym(&a);
            const char *t = s->s_name;
            if (is_structure(s) || t[0] == '\\' || ends_with_colon(t)) {
                out.push_back(sym_atom(escaped(t)));
                return;
            }
        }
        out.push_back(a);
    }
};

// The error code of a read refused for that reason.
quarn_err failure(const std::string &why) {
    return why.rfind(out_of_memory, 0) == 0 ? err_out_of_memory : err_bad_argument;
}

void set_reason(char *errorstring, const std::string &why) {
    if (errorstring)
        snprintf_zero(errorstring, 256, "%s", why.c_str());
}

} // namespace
} // namespace quarn::dict

using namespace quarn;
using namespace quarn::dict;

quarn_err dictobj_dictionaryfromatoms(dictionary **d, int32_t argc, const atom *argv) {
    if (!d)
        return err_invalid_ptr;
    *d = nullptr;
    if (argc < 0 || (argc > 0 && !argv))
        return err_bad_argument;
    return guarded(err_out_of_memory, [&] {
        std::string why;
        Reader reader(argc, argv);
        *d = reader.read(why);
        return *d ? err_none : failure(why);
    });
}

namespace {
quarn_err dictionary_from_string(dictionary **d, const char *text, int is_json, char *errorstring);
quarn_err dictionary_to_atoms(const dictionary *d, int32_t *argc, atom **argv);
} // namespace

quarn_err dictobj_dictionaryfromstring(dictionary **d, const char *text, int is_json, char *errorstring) {
    return guarded(err_out_of_memory, [&] {
        quarn_err e = dictionary_from_string(d, text, is_json, errorstring);
        return e;
    });
}

quarn_err dictobj_dictionarytoatoms(const dictionary *d, int32_t *argc, atom **argv) {
    return guarded(err_out_of_memory, [&] { return dictionary_to_atoms(d, argc, argv); });
}

namespace {

quarn_err dictionary_from_string(dictionary **d, const char *text, int is_json, char *errorstring) {
    if (errorstring)
        errorstring[0] = '\0';
    if (!d) {
        set_reason(errorstring, "no place for the dictionary");
        return err_invalid_ptr;
    }
    *d = nullptr;
    if (!text) {
        set_reason(errorstring, "no text");
        return err_invalid_ptr;
    }
    std::string why;
    if (is_json) {
        *d = json_parse_dictionary(text, std::strlen(text), &why);
        if (!*d) {
            set_reason(errorstring, why.empty() ? "not a JSON object" : why);
            return failure(why);
        }
        return err_none;
    }
    int32_t argc = 0;
    atom *argv = nullptr;
    if (quarn_err e = atom_setparse(&argc, &argv, text); e != err_none) {
        sysmem_freeptr(argv);
        if (e == err_out_of_memory) {
            set_reason(errorstring, out_of_memory);
            return e;
        }
        set_reason(errorstring, "a double quote is not closed");
        return err_bad_argument;
    }
    // The parsed atoms are freed however the read ends (an allocation that
    // fails inside it throws on to guarded()).
    HostMemory<atom> owned(argv);
    Reader reader(argc, argv);
    *d = reader.read(why);
    if (!*d) {
        set_reason(errorstring, why);
        return failure(why);
    }
    return err_none;
}

quarn_err dictionary_to_atoms(const dictionary *d, int32_t *argc, atom **argv) {
    if (!as_dictionary(d))
        return err_invalid_ptr;
    if (!argc || !argv)
        return err_bad_argument;
    Writer w;
    w.dict(body(d));
    if (w.out.size() > static_cast<size_t>(INT32_MAX))
        return err_generic;
    if (w.out.empty()) {
        sysmem_freeptr(*argv);
        *argv = nullptr;
        *argc = 0;
        return err_none;
    }
    size_t bytes = sizeof(atom) * w.out.size();
    auto *p = static_cast<atom *>(*argv ? sysmem_resizeptr(*argv, bytes) : sysmem_newptr(bytes));
    if (!p)
        return err_out_of_memory;
    std::memcpy(p, w.out.data(), bytes);
    *argv = p;
    *argc = static_cast<int32_t>(w.out.size());
    return err_none;
}

} // namespace
