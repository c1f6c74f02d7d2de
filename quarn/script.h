// The patch script runner of quarn: one command a line, words read as the
// host reads message text.
#pragma once

#include "internal.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quarn::script {

struct Runner;

// One script line's words after the command name.
struct Words {
    std::vector<atom> atoms;
    size_t size() const { return atoms.size(); }
    const atom &operator[](size_t i) const { return atoms[i]; }
    // The word as text (numbers in their message-text form).
    std::string text(size_t i) const;
    bool is_int(size_t i) const { return i < atoms.size() && atoms[i].a_type == atomtype_long; }
};

// A command returns false after reporting what was wrong with its line
// (Runner::fail); the script goes on with the next line.
using Command = std::function<bool(Runner &runner, const Words &words)>;

struct Runner {
    // Boxes by ID, held by handle: a box that another box freed is gone,
    // never a stale pointer.
    std::map<std::string, uint32_t> boxes;
    std::vector<uint32_t> made; // in the order they were made
    std::string script_path;             // for files named relative to the script
    int line = 0;
    bool had_error = false;

    // Reports "quarn: line N: TEXT" and marks the run as failed.
    bool fail(const std::string &text);
    // The box of that ID, or null after reporting it unknown.
    void *box(const std::string &id);
    // A file the script reads, named relative to the script's folder.
    std::string resolve_path(const std::string &name) const;
    // A file the script writes, named relative to the current folder.
    std::string output_path(const std::string &name) const { return name; }
    // Inlet / outlet number words, checked against the box.
    bool inlet_number(void *box, const Words &w, size_t i, int32_t *inlet);
    bool outlet_number(void *box, const Words &w, size_t i, int32_t *outlet);

    // The line being run as written, without its comment (for commands that
    // take a word as typed, such as `type`).
    std::string text;
    // The runner of the script being run, or null.
    static inline Runner *active = nullptr;
};

// The value of an attribute (or attribute-attribute) as message text; false
// when the object has none of that name.
bool attribute_text(void *x, symbol *name, std::string *text);

// Commands are found by name; areas add their own at start-up.
void register_command(const std::string &name, Command command);
const Command *find_command(const std::string &name);

// Hooks run after each line (queue elements run here) and at the end.
void add_end_hook(std::function<void(Runner &)> hook);

// Runs a script file; returns the exit status (0 ran, 1 a bad line).
int run_file(const std::string &path);

} // namespace quarn::script
