// The script commands for boxes, cords, messages and attributes.
#include "script.h"
#include "text_file.h"

#include <new>

namespace quarn::script {

// Script commands that make, wire, message, set, read and free boxes, each registered under its
// word by a static object's constructor. Every command checks its word count and word types first
// and returns the result of r.fail on a bad shape. When r.box or a number lookup fails, the
// command returns false with no message of its own. Boxes live under IDs bound in the Runner, so
// box and probe refuse an ID already bound, and free unbinds an ID before freeing its box.
void *probe_new(const std::string &id); // probe.cpp

namespace {

common_symbols_table *cs() { return common_symbols_gettable(); }

bool cmd_box(Runner &r, const Words &w) {
    if (w.size() < 2 || w[1].a_type != atomtype_symbol)
        return r.fail("box needs an ID and a class name");
    std::string id = w.text(0);
    if (r.bound(id))
        return r.fail("box " + id + " already exists");
    symbol *cls = atom_getsym(&w[1]);
    bool unknown = false;
    // make_and_bind decides whether and when to call this lambda; box_new gets &unknown, which is
    // read only after make_and_bind returns, to choose the message.
    auto make = [&w, &unknown] {
        // Words after the class become arguments: "box a counter 3 4" passes {3, 4}, and with none
        // box_new gets a null pointer and a count of 0.
        std::vector<atom> args(w.atoms.begin() + 2, w.atoms.end());
        return box_new(atom_getsym(&w[1]), static_cast<int32_t>(args.size()), args.empty() ? nullptr : args.data(),
                       &unknown);
    };
    if (!r.make_and_bind(id, make, true)) {
        // After whatever the class said while it refused.
        return r.fail(unknown ? "unknown class " + std::string(cls->s_name)
                              : std::string(cls->s_name) + " gave no object");
    }
    return true;
}

bool cmd_probe(Runner &r, const Words &w) {
    if (w.size() != 1)
        return r.fail("probe needs one ID");
    std::string id = w.text(0);
    if (r.bound(id))
        return r.fail("box " + id + " already exists");
    r.bind(id, probe_new(id));
    return true;
}

bool cord_words(Runner &r, const Words &w, void **src, int32_t *outlet, void **dst, int32_t *inlet) {
    if (w.size() != 4)
        return r.fail("expected ID OUTLET ID INLET");
    // Both IDs must resolve before either number is checked; when the source fails, dst is left
    // unset, which is harmless because false is returned at once.
    if (!(*src = r.box(w.text(0))) || !(*dst = r.box(w.text(2))))
        return false;
    return r.outlet_number(*src, w, 1, outlet) && r.inlet_number(*dst, w, 3, inlet);
}

bool cmd_cord(Runner &r, const Words &w) {
    void *src, *dst;
    int32_t outlet, inlet;
    if (!cord_words(r, w, &src, &outlet, &dst, &inlet))
        return false;
    quarn_err e = connect(src, outlet, dst, inlet);
    // A duplicate cord gets its own message; every other error gets the generic one.
    if (e == err_duplicate)
        return r.fail("that cord exists already");
    return e == err_none ? true : r.fail("cannot make that cord");
}

bool cmd_uncord(Runner &r, const Words &w) {
    void *src, *dst;
    int32_t outlet, inlet;
    if (!cord_words(r, w, &src, &outlet, &dst, &inlet))
        return false;
    return disconnect(src, outlet, dst, inlet) == err_none ? true : r.fail("no such cord");
}

bool cmd_send(Runner &r, const Words &w) {
    if (w.size() < 3)
        return r.fail("send needs an ID, an inlet and a message");
    void *x = r.box(w.text(0));
    int32_t inlet;
    if (!x || !r.inlet_number(x, w, 1, &inlet))
        return false;
    std::vector<atom> msg(w.atoms.begin() + 2, w.atoms.end());
    symbol *selector;
    // msg is never empty here, since three words are required. For "send a 0 5" the selector is
    // int with [5], and for "send a 0 1.5" it is float. "send a 0 1 2" becomes list with [1 2],
    // and "send a 0 set 3" becomes set with [3].
    if (msg[0].a_type == atomtype_symbol) {
        selector = atom_getsym(&msg[0]);
        msg.erase(msg.begin());
    } else if (msg.size() == 1) {
        selector = msg[0].a_type == atomtype_float ? cs()->s_float : cs()->s_int;
    } else {
        selector = cs()->s_list;
    }
    deliver(x, inlet, selector, static_cast<int32_t>(msg.size()), msg.empty() ? nullptr : msg.data());
    return true;
}

bool cmd_sendtext(Runner &r, const Words &w) {
    if (w.size() != 3)
        return r.fail("sendtext needs an ID, an inlet and a file");
    void *x = r.box(w.text(0));
    int32_t inlet;
    if (!x || !r.inlet_number(x, w, 1, &inlet))
        return false;
    // All of the file's bytes or nothing: a message whose text was cut short
    // (or is empty) would reach the box as something the file never said.
    std::string text, why;
    if (!read_text_file(r.resolve_path(w.text(2)), max_text_file_bytes, &text, &why))
        return r.fail("sendtext: " + w.text(2) + " " + why + "; nothing sent");
    // The whole file text becomes one selector, delivered with no arguments.
    symbol *selector = Runner::symbol_of(text);
    // Releases the file's bytes before the message goes out.
    text = std::string(); // the symbol holds its own copy
    deliver(x, inlet, selector, 0, nullptr);
    return true;
}

bool cmd_attr(Runner &r, const Words &w) {
    if (w.size() < 2 || w[1].a_type != atomtype_symbol)
        return r.fail("attr needs an ID and an attribute name");
    void *x = r.box(w.text(0));
    if (!x)
        return false;
    std::vector<atom> values(w.atoms.begin() + 2, w.atoms.end());
    const quarn_err e = object_attr_setvalueof(x, atom_getsym(&w[1]), static_cast<int32_t>(values.size()),
                                               values.empty() ? nullptr : values.data());
    // Running out of memory is raised first, so only other errors are reported as a missing
    // attribute.
    throw_if_out_of_memory(e);
    if (e != err_none)
        return r.fail("box " + w.text(0) + " has no attribute " + w.text(1));
    return true;
}

bool cmd_get(Runner &r, const Words &w) {
    if (w.size() != 2 || w[1].a_type != atomtype_symbol)
        return r.fail("get needs an ID and an attribute name");
    void *x = r.box(w.text(0));
    if (!x)
        return false;
    std::string value;
    if (!attribute_text(x, atom_getsym(&w[1]), &value))
        return r.fail("box " + w.text(0) + " has no attribute " + w.text(1));
    ConsoleLine l;
    l.kind = ConsoleLine::Probe;
    l.text = w.text(0) + ": " + w.text(1);
    // An empty value prints "a: size" with no trailing space.
    if (!value.empty())
        l.text += " " + value;
    console_emit(std::move(l));
    return true;
}

bool cmd_free(Runner &r, const Words &w) {
    if (w.size() != 1)
        return r.fail("free needs one ID");
    std::string id = w.text(0);
    void *x = r.box(id);
    if (!x)
        return false;
    // Its handle stays in r.made, resolving to nothing from now on.
    r.unbind(id);
    object_free(x); // its cords go with it
    return true;
}

// Constructed during static initialisation, so all nine commands are registered before main runs.
struct Registrar {
    Registrar() {
        register_command("box", cmd_box);
        register_command("probe", cmd_probe);
        register_command("cord", cmd_cord);
        register_command("uncord", cmd_uncord);
        register_command("send", cmd_send);
        register_command("sendtext", cmd_sendtext);
        register_command("attr", cmd_attr);
        register_command("get", cmd_get);
        register_command("free", cmd_free);
    }
} registrar;

} // namespace
} // namespace quarn::script
