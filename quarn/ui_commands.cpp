// The script commands for user-interface boxes: mouse, focus and keys in the
// script's patcher view, menu answers, the colour picker, what a box shows
// (its text field, draw parameters, paint and drawing calls) and its saved
// state. Every command names a box by ID; coordinates are box coordinates.
#include "script.h"
#include "text_file.h"
#include "ui_internal.h"

#include <cctype>
#include <fstream>
#include <new>

namespace quarn::script {
namespace {

// The script commands for user-interface boxes check their word count, find the box through
// ui_box, and pass an event or query to the ui area. Queries print an "ID: ..." probe line to the
// console. The key and type commands re-split the raw line with words_as_written, because
// message-text words lose how numbers were typed. restore makes its box through make_and_bind, so
// the box is bound whole or not at all. The static Registrar registers each command and installs
// script_id as the ui area's box namer before any script runs.
bool is_number(const Words &w, size_t i) {
    return i < w.size() && (w[i].a_type == atomtype_long || w[i].a_type == atomtype_float);
}

// Reads a long or a float word as a double; there is no bounds or type check here, so callers test
// is_number first.
double number(const Words &w, size_t i) { return atom_getfloat(&w[i]); }

// The box of that ID when it is a user-interface box; null after reporting
// why not.
void *ui_box(Runner &r, const Words &w) {
    // With no words, null comes back and nothing is reported; each command here checks its word
    // count before calling.
    if (w.size() == 0)
        return nullptr;
    void *x = r.box(w.text(0));
    // A null from r.box has already been reported by the runner, so only a box that exists but is
    // no user-interface box is reported here.
    if (x && !ui::is_ui_box(x)) {
        r.fail("box " + w.text(0) + " is no user-interface box");
        return nullptr;
    }
    return x;
}

std::string colour_text(const jrgba &c) {
    return ui::number_text(c.red) + " " + ui::number_text(c.green) + " " + ui::number_text(c.blue) + " " +
           ui::number_text(c.alpha);
}

void print(const std::string &id, const std::string &text) {
    ConsoleLine l;
    l.kind = ConsoleLine::Probe;
    l.text = id + ": " + text;
    console_emit(std::move(l));
}

// The words of the line as written: blanks separate them, double quotes
// keep blanks inside one, a backslash takes the next character as it is.
std::vector<std::string> words_as_written(const std::string &line) {
    // Quotes toggle and are dropped, so `type k "a b"` gives type, k and a b, and ab"c d" gives
    // one word abc d; a backslash as the line's last character stays as itself.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i >= line.size())
            break;
        std::string word;
        bool quoted = false;
        while (i < line.size() && (quoted || !std::isspace(static_cast<unsigned char>(line[i])))) {
            char c = line[i++];
            if (c == '"')
                quoted = !quoted;
            else if (c == '\\' && i < line.size())
                word += line[i++];
            else
                word += c;
        }
        words.push_back(word);
    }
    return words;
}

// A key name of the `key` command: its key code and typed character.
bool key_of(const std::string &name, int32_t *code, int32_t *character) {
    // Named keys type no character (0); any other name must be exactly one code point, used as
    // both code and character, so "ab" or text that is no UTF-8 fails.
    static const std::pair<const char *, int32_t> named[] = {
        {"escape", keycode_escape}, {"return", keycode_return},       {"tab", keycode_tab},
        {"delete", keycode_delete}, {"backspace", keycode_backspace}, {"up", keycode_up},
        {"down", keycode_down}};
    for (auto &[n, c] : named)
        if (name == n) {
            *code = c;
            *character = 0;
            return true;
        }
    std::vector<int32_t> codes;
    if (!ui::code_points(name, &codes) || codes.size() != 1)
        return false;
    *code = *character = codes[0];
    return true;
}

bool cmd_mouse(Runner &r, const Words &w) {
    static const std::pair<const char *, ui::Mouse> kinds[] = {
        {"down", ui::Mouse::Down}, {"drag", ui::Mouse::Drag},     {"up", ui::Mouse::Up},
        {"move", ui::Mouse::Move}, {"double", ui::Mouse::Double}, {"leave", ui::Mouse::Leave}};
    if (w.size() < 2)
        return r.fail("mouse needs an ID and an event (down, drag, up, move, double or leave)");
    std::string kind_name = w.text(1);
    const ui::Mouse *kind = nullptr;
    // kind points into the static table, so it stays valid after the loop; if no name matches, it
    // stays null.
    for (auto &[n, k] : kinds)
        if (kind_name == n)
            kind = &k;
    if (!kind)
        return r.fail("unknown mouse event " + kind_name + " (down, drag, up, move, double or leave)");
    void *x = ui_box(r, w);
    if (!x)
        return false;
    // leave carries no position, so it passes point 0,0 and no modifiers.
    if (*kind == ui::Mouse::Leave) {
        if (w.size() != 2)
            return r.fail("mouse ID leave takes nothing more");
        ui::mouse(x, *kind, point{0, 0}, 0);
        return true;
    }
    // Only down and drag take a fifth word. For example, `mouse b down 10 20 2` gives modifiers 2,
    // while `mouse b up 10 20 2` has five words against a most of 4 and is refused.
    bool takes_modifiers = *kind == ui::Mouse::Down || *kind == ui::Mouse::Drag;
    size_t most = takes_modifiers ? 5 : 4;
    if (w.size() < 4 || w.size() > most || !is_number(w, 2) || !is_number(w, 3))
        return r.fail("mouse ID " + kind_name + " needs X Y" + (takes_modifiers ? " [MODS]" : ""));
    if (w.size() == 5 && !w.is_int(4))
        return r.fail("the modifier mask is an integer");
    // Reading w_long directly is safe only because is_int was checked just above for five words.
    int32_t modifiers = w.size() == 5 ? w[4].a_w.w_long : 0;
    ui::mouse(x, *kind, point{number(w, 2), number(w, 3)}, modifiers);
    return true;
}

bool cmd_focus(Runner &r, const Words &w) {
    if (w.size() != 1)
        return r.fail("focus needs an ID or none");
    // "none" clears the focus only while no box is bound to the ID "none"; once the script binds
    // that ID, the word names that box.
    if (w.text(0) == "none" && !r.bound("none")) {
        ui::focus(nullptr);
        return true;
    }
    void *x = ui_box(r, w);
    if (!x)
        return false;
    ui::focus(x);
    return true;
}

bool cmd_key(Runner &r, const Words &w) {
    if (w.size() != 2)
        return r.fail("key needs an ID and a key name");
    // The name as written: "key k 05" is no key, "key k ." a point.
    std::vector<std::string> written = words_as_written(r.text);
    // Three written words mean the line split as command, ID and name. Otherwise the message-text
    // form is used. For example, "key k 05" reads as 5 in message text and would pass, but as
    // written it is "05", two code points, and is refused.
    std::string name = written.size() == 3 ? written[2] : w.text(1);
    int32_t code, character;
    if (!key_of(name, &code, &character))
        return r.fail("unknown key " + name +
                      " (escape, return, tab, delete, backspace, up, down or one character)");
    void *x = ui_box(r, w);
    if (!x)
        return false;
    ui::key(x, code, character);
    return true;
}

bool cmd_type(Runner &r, const Words &w) {
    std::vector<std::string> written = words_as_written(r.text);
    // Exactly one written word must follow the ID; quotes let it hold blanks, so `type k "hello
    // world"` sends eleven keys.
    if (w.size() != 2 || written.size() != 3)
        return r.fail("type needs an ID and one text (quotes keep blanks)");
    void *x = ui_box(r, w);
    if (!x)
        return false;
    std::vector<int32_t> codes;
    if (!ui::code_points(written[2], &codes))
        return r.fail("type: the text is no UTF-8");
    // The handle is taken before any key, so each later code point is sent only while still_alive
    // holds for x and that handle.
    const uint32_t handle = handle_of(x);
    for (int32_t c : codes)
        if (still_alive(x, handle))
            ui::key(x, c, c);
    return true;
}

bool cmd_menu(Runner &r, const Words &w) {
    // dismiss counts only as the sole word; any other single word must be an integer entry number,
    // queued as the menu's answer.
    if (w.size() == 1 && w.text(0) == "dismiss") {
        ui::queue_menu_dismissal();
        return true;
    }
    if (w.size() != 1 || !w.is_int(0))
        return r.fail("menu needs an entry number or dismiss");
    ui::queue_menu_answer(w[0].a_w.w_long);
    return true;
}

// Needs four number words starting at first; r.fail returns false. Components pass on as given,
// with no range check.
bool colour_words(Runner &r, const Words &w, size_t first, jrgba *c) {
    for (size_t i = first; i < first + 4; ++i)
        if (!is_number(w, i))
            return r.fail("a colour is four numbers R G B A");
    *c = jrgba{number(w, first), number(w, first + 1), number(w, first + 2), number(w, first + 3)};
    return true;
}

bool cmd_pick(Runner &r, const Words &w) {
    if (w.size() != 5)
        return r.fail("pick needs an ID and a colour R G B A");
    jrgba c;
    void *x = ui_box(r, w);
    // The box is looked up before the colour, so an unknown ID is reported rather than a colour
    // error.
    if (!x || !colour_words(r, w, 1, &c))
        return false;
    // A null colour asks pick to close the picker (pickclose); false means the box has no picker.
    if (!ui::pick(x, &c))
        return r.fail("box " + w.text(0) + " has no colour picker");
    return true;
}

bool cmd_pickclose(Runner &r, const Words &w) {
    if (w.size() != 1)
        return r.fail("pickclose needs one ID");
    void *x = ui_box(r, w);
    if (!x)
        return false;
    if (!ui::pick(x, nullptr))
        return r.fail("box " + w.text(0) + " has no colour picker");
    return true;
}

bool cmd_textfield(Runner &r, const Words &w) {
    if (w.size() != 1)
        return r.fail("textfield needs one ID");
    void *x = ui_box(r, w);
    if (!x)
        return false;
    ui::TextFieldView f;
    if (!ui::text_field_view(x, &f))
        return r.fail("box " + w.text(0) + " has no text field");
    // Memory that failed since the line began, even inside the view call, becomes bad_alloc. The
    // runner then reports "out of memory" instead of printing a partly measured field.
    if (r.ran_out_of_memory())
        throw std::bad_alloc(); // what the field shows was not measured whole
    // The shown text is added only when f.differs, so most lines end at the colour.
    print(w.text(0), "textfield " + ui::quoted_text(f.text) + " margins " + ui::number_text(f.left) + " " +
                         ui::number_text(f.top) + " " + ui::number_text(f.right) + " " +
                         ui::number_text(f.bottom) + " editable " + (f.editable ? "1" : "0") + " color " +
                         colour_text(f.colour) + (f.differs ? " shows " + ui::quoted_text(f.shows) : ""));
    return true;
}

bool cmd_drawparams(Runner &r, const Words &w) {
    if (w.size() != 1)
        return r.fail("drawparams needs one ID");
    void *x = ui_box(r, w);
    if (!x)
        return false;
    box_drawparams p = ui::draw_parameters(x);
    print(w.text(0), "drawparams " + ui::number_text(p.d_cornersize) + " " + ui::number_text(p.d_borderthickness) +
                         " " + colour_text(p.d_bordercolor) + " " + colour_text(p.d_boxfillcolor));
    return true;
}

bool cmd_paint(Runner &r, const Words &w) {
    if (w.size() < 2 || w.size() > 3)
        return r.fail("paint needs an ID, a PNG file and maybe a scale");
    double scale = 1;
    if (w.size() == 3) {
        // Written as !(> 0), so any number not above 0 fails, 0 and negative scales included.
        if (!is_number(w, 2) || !(number(w, 2) > 0))
            return r.fail("the scale is a number above 0");
        scale = number(w, 2);
    }
    void *x = ui_box(r, w);
    if (!x)
        return false;
    std::string error;
    // output_path notes the file among those the script wrote, so later lines can read the PNG
    // back from where it was written.
    if (!ui::paint_png(x, r.output_path(w.text(1)), scale, &error))
        return r.fail(error);
    return true;
}

bool cmd_trace(Runner &r, const Words &w) {
    if (w.size() != 1)
        return r.fail("trace needs one ID");
    void *x = ui_box(r, w);
    if (!x)
        return false;
    ui::trace_paint(x);
    return true;
}

bool cmd_save(Runner &r, const Words &w) {
    if (w.size() != 2)
        return r.fail("save needs an ID and a file");
    void *x = ui_box(r, w);
    if (!x)
        return false;
    std::string json, error;
    if (!ui::save_state(x, &json, &error))
        return r.fail("box " + w.text(0) + " " + error);
    // The file is named relative to the current folder. Closing before the check makes a failed
    // flush show in the stream state as well as a failed open or write.
    std::ofstream out(r.output_path(w.text(1)), std::ios::binary);
    out << json << '\n';
    out.close();
    if (!out)
        return r.fail("cannot write " + w.text(1));
    return true;
}

bool cmd_restore(Runner &r, const Words &w) {
    if (w.size() != 2)
        return r.fail("restore needs an ID and a file");
    std::string id = w.text(0);
    // An ID that is already bound, even to a box that is gone, is refused before the file is read.
    if (r.bound(id))
        return r.fail("box " + id + " already exists");
    // Read as sendtext reads, with its limits and its reasons: a name that
    // leads to a folder or an endless device is refused, never read on.
    std::string text, error;
    if (!read_text_file(r.resolve_path(w.text(1)), max_text_file_bytes, &text, &error))
        return r.fail(w.text(1) + " " + error);
    // note_refusal is false, so when restore_state gives no box, the ID stays as it was before and
    // the reason it wrote into error is reported. Running out of memory instead throws bad_alloc
    // with the ID marked not created.
    if (!r.make_and_bind(id, [&] { return ui::restore_state(text, &error); }, false))
        return r.fail(w.text(1) + " " + error);
    return true;
}

bool cmd_attrattr(Runner &r, const Words &w) {
    // Words from the fourth on are the value and may be none, in which case a null array with
    // count 0 is passed.
    if (w.size() < 3 || w[1].a_type != atomtype_symbol || w[2].a_type != atomtype_symbol)
        return r.fail("attrattr needs an ID, an attribute name, a property name and its value");
    void *x = r.box(w.text(0));
    if (!x)
        return false;
    std::vector<atom> values(w.atoms.begin() + 3, w.atoms.end());
    const quarn_err e = object_attr_attr_setvalue(x, atom_getsym(&w[1]), atom_getsym(&w[2]),
                                                  static_cast<int32_t>(values.size()),
                                                  values.empty() ? nullptr : values.data());
    // Running out of memory is thrown before any other error, so it is not reported as a missing
    // attribute.
    throw_if_out_of_memory(e);
    if (e != err_none)
        return r.fail("box " + w.text(0) + " has no attribute " + w.text(1));
    return true;
}

// The ID of a box in the script being run (found from its handle, at a
// cost that does not grow with the boxes); empty for a box the script did
// not make.
std::string script_id(void *box) {
    // Outside a script run, Runner::active is null and the box gets an empty name.
    Runner *r = Runner::active;
    return r ? r->id_of(handle_of(box)) : std::string();
}

// This is a static object constructed at start-up, so the commands and the namer are in place
// before find_command is asked for them.
struct Registrar {
    Registrar() {
        ui::set_box_namer(script_id);
        register_command("mouse", cmd_mouse);
        register_command("focus", cmd_focus);
        register_command("key", cmd_key);
        register_command("type", cmd_type);
        register_command("menu", cmd_menu);
        register_command("pick", cmd_pick);
        register_command("pickclose", cmd_pickclose);
        register_command("textfield", cmd_textfield);
        register_command("drawparams", cmd_drawparams);
        register_command("paint", cmd_paint);
        register_command("trace", cmd_trace);
        register_command("save", cmd_save);
        register_command("restore", cmd_restore);
        register_command("attrattr", cmd_attrattr);
    }
} registrar;

} // namespace
} // namespace quarn::script
