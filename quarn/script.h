// The patch script runner of quarn: one command a line, words read as the
// host reads message text.
#pragma once

#include "internal.h"
#include "line_reader.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
// (Runner::fail); the script goes on with the next line. A command that
// gets no memory from the host throws std::bad_alloc before it delivers
// anything: the runner reports "out of memory" for its line.
using Command = std::function<bool(Runner &runner, const Words &words)>;

// For a command's host call: throws std::bad_alloc when the call's result
// says memory ran out, so that the line reports that and delivers nothing.
inline void throw_if_out_of_memory(quarn_err e) {
    if (e == err_out_of_memory)
        throw std::bad_alloc();
}

struct Runner {
    // What an ID names: a box, held by handle (a box that another box
    // freed is gone, never a stale pointer), or none when the ID's box line
    // made no object (handle 0: later lines say "ID was not created (line
    // N)" until a line binds the ID).
    struct Named {
        uint32_t handle = 0;
        int not_created = 0; // the line whose box line made no object
    };
    // The IDs, found by hash, so that a look-up costs the same whatever the
    // number of boxes; keyed, so that no script can choose IDs that crowd
    // one bucket (the IDs and the files of a script it is handed).
    using Names = std::unordered_map<std::string, Named, KeyedTextHash>;
    Names boxes;
    // The ID of each bound box, by its handle: how the transcript names a
    // box (`ID: edit start TEXT`) at a cost that does not grow with the
    // boxes. Each entry points at its ID's entry in `boxes` (whose entries
    // never move) and goes when the ID leaves its box; a box that another
    // box freed keeps it until the end of the script, as its handle
    // resolves to nothing and no later box gets that handle.
    std::unordered_map<uint32_t, Names::value_type *> ids;
    // Every box made, in the order of making; a freed box's handle stays
    // (handles are never reused, so it resolves to nothing) and freeing a
    // box never searches this list.
    std::vector<uint32_t> made;
    std::string script_path; // for files named relative to the script; empty: the current folder
    // Every file the script named for writing, in its absolute and normal
    // form (so "out.json" and "./out.json" are one file).
    std::unordered_set<std::string, KeyedTextHash> written;
    int line = 0;
    bool had_error = false;

    // Starts line `number`: from here, memory that runs out is this line's.
    void begin_line(int number);
    // Ends the line, after the queue elements it set have run. A line that
    // made a box and ran out of memory (memory: the host's count, or a
    // std::bad_alloc the line threw) makes nothing: the box is freed, what
    // its going says is dropped, and its ID says it was not created.
    void end_line(bool memory);
    // Whether the host failed to allocate since the line began (in quarn, in
    // a host call or in a plug-in).
    bool ran_out_of_memory() const;
    // Reports "quarn: line N: TEXT" and marks the run as failed. Once memory
    // ran out in the line, the report is "out of memory", made once.
    bool fail(const std::string &text);
    // The box of that ID, or null after reporting it unknown, not created
    // ("ID was not created (line N)") or gone.
    void *box(const std::string &id);
    // Whether ID names a box (one that is gone too).
    bool bound(const std::string &id) const;
    // Binds ID, which names no box, to the new box x (a handle of it). When
    // memory runs out, x is freed and std::bad_alloc thrown: a box is bound
    // or gone, and ID names what it named before.
    void bind(const std::string &id, void *x);
    // Makes the box of a line that makes one (`box`, `restore`) with make,
    // which gives the new box or null, and binds ID to it. A box is made
    // whole or not at all: when memory ran out in the line, before or while
    // the box was made, or while what it said was passed on or it was
    // bound, whatever was made is freed (what its going says is dropped),
    // ID says it was not created, and std::bad_alloc is thrown. The line
    // then says "out of memory" alone: what the box said while it was made
    // is held until it is whole, and dropped (lines passed on before memory
    // ran out while passing them on stay said). So it goes on to the line's
    // end (end_line). When make gives no box for another reason, what it
    // said is passed on, ID says it was not created when note_refusal is set
    // (a `box` line) and what it said before otherwise, and the result is
    // false.
    bool make_and_bind(const std::string &id, const std::function<void *()> &make, bool note_refusal);
    // Forgets the box of ID (a `free` line frees it): later lines find no
    // box of that name, and the ID can be bound again.
    void unbind(const std::string &id);
    // The ID bound to the box of that handle; empty for a box the script
    // did not make (or 0).
    std::string id_of(uint32_t handle) const;
    // The symbol of a text; throws std::bad_alloc when the host has no
    // memory for it, so that the line reports it and delivers nothing.
    static symbol *symbol_of(const std::string &text);
    // A file the script reads: one it wrote earlier in the run (through
    // output_path) is read from where it was written; any other is named
    // relative to the script's folder.
    std::string resolve_path(const std::string &name) const;
    // A file the script writes, named relative to the current folder; the
    // runner notes it, so that the script can read it back.
    std::string output_path(const std::string &name);
    // Inlet / outlet number words, checked against the box.
    bool inlet_number(void *box, const Words &w, size_t i, int32_t *inlet);
    bool outlet_number(void *box, const Words &w, size_t i, int32_t *outlet);

    // The line being run as written, without its comment (for commands that
    // take a word as typed, such as `type`).
    std::string text;
    int64_t failures_at_start = 0;       // the host's count of failed allocations
    bool reported_out_of_memory = false; // in this line
    // The handle of the box this line made (make_and_bind), or 0: its ID
    // says it was not created again when memory runs out before the line
    // ends.
    uint32_t made_in_line = 0;
    // The runner of the script being run, or null.
    static inline Runner *active = nullptr;
};

// The value of an attribute (or attribute-attribute) as message text; false
// when the object has none of that name. Throws std::bad_alloc when memory
// runs out.
bool attribute_text(void *x, symbol *name, std::string *text);

// Commands are found by name; areas add their own at start-up.
void register_command(const std::string &name, Command command);
const Command *find_command(const std::string &name);

// Hooks run after each line (queue elements run here) and at the end.
void add_end_hook(std::function<void(Runner &)> hook);

// Exit statuses of a run.
constexpr int exit_ran = 0;
constexpr int exit_bad_line = 1;    // a line was reported; the rest ran
constexpr int exit_unreadable = 66; // the script could not be read: nothing ran

// Runs a script read from `in`; files it reads are named relative to the
// folder of script_path (the current folder when that has none). Lines are
// read as LineReader reads them, each at most max_script_line_bytes long: a
// line holding a NUL byte is reported and not run; a longer line, or a read
// error, is reported and ends the script. Returns exit_ran or exit_bad_line;
// or, with unreadable given, exit_unreadable when the input failed at its
// first read (*unreadable then holds the errno, and nothing ran).
int run_source(ByteSource &in, const std::string &script_path, int *unreadable = nullptr);
// The same, from a stream (a script held in memory).
int run_stream(std::istream &in, const std::string &script_path);
// Runs a script file, or standard input when path is "-". A script that
// cannot be read (missing, unreadable, a folder, failing at its first read)
// is reported on standard error as "quarn: PATH: REASON" ("quarn: standard
// input cannot be read (REASON)") and gives exit_unreadable; so is "-" when
// standard input was closed at start-up (standard_input_closed).
int run_file(const std::string &path, bool standard_input_closed = false);

} // namespace quarn::script
