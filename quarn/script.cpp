// The patch script runner: reads a script line by line and carries out each
// command; bad lines are reported with their number and the script goes on.
#include "script.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <streambuf>
#include <string_view>

namespace quarn::script {
namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

std::map<std::string, Command> &commands() {
    static auto *m = new std::map<std::string, Command>;
    return *m;
}

std::vector<std::function<void(Runner &)>> &end_hooks() {
    static auto *v = new std::vector<std::function<void(Runner &)>>;
    return *v;
}

// The line without its comment: '#' outside double quotes starts one.
std::string strip_comment(const std::string &line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '#' && !quoted) {
            return line.substr(0, i);
        }
    }
    return line;
}

// The lines of a script, read through the stream buffer itself (a read
// error or a line too long for memory throws). A line ends at a line feed,
// a carriage return and line feed, or a carriage return alone (the three
// ways editors end lines), or at the end of the input. A line that ends at
// a carriage return is given at once: whether a line feed follows is seen
// only when the next line is read, so a script fed through a pipe runs each
// line as it arrives.
class LineReader {
public:
    explicit LineReader(std::streambuf &in) : in_(in) {}

    // The next line into *line, without its end; false at the end of the
    // input with nothing read.
    bool next(std::string *line) {
        using traits = std::streambuf::traits_type;
        line->clear();
        traits::int_type c = in_.sbumpc();
        if (after_cr_ && c == '\n')
            c = in_.sbumpc(); // the line feed of a CR LF
        after_cr_ = false;
        for (;; c = in_.sbumpc()) {
            if (traits::eq_int_type(c, traits::eof()))
                return !line->empty();
            if (c == '\n')
                return true;
            if (c == '\r') {
                after_cr_ = true;
                return true;
            }
            line->push_back(traits::to_char_type(c));
        }
    }

private:
    std::streambuf &in_;
    bool after_cr_ = false; // the last line ended at a carriage return
};

// Carries out one line of the script.
void run_line(Runner &runner, const std::string &raw) {
    // The words would stop at a NUL byte (a symbol's text ends at the first)
    // and the rest of the line be lost unsaid: the whole line is refused.
    // Columns count bytes from 1, as lines count from 1.
    if (size_t nul = raw.find('\0'); nul != std::string::npos) {
        runner.fail("holds a NUL byte (at column " + std::to_string(nul + 1) + ")");
        return;
    }
    std::string line = strip_comment(raw);
    runner.text = line;
    Words all;
    if (!parse_text(line.c_str(), all.atoms)) {
        runner.fail("unbalanced double quote");
        return;
    }
    if (all.atoms.empty())
        return;
    std::string name = all.text(0);
    const Command *command = all.atoms[0].a_type == atomtype_symbol ? find_command(name) : nullptr;
    if (!command) {
        runner.fail("unknown command " + name);
        return;
    }
    Words rest;
    rest.atoms.assign(all.atoms.begin() + 1, all.atoms.end());
    (*command)(runner, rest);
}

} // namespace

std::string Words::text(size_t i) const {
    if (i >= atoms.size())
        return std::string();
    return atoms_to_text(1, &atoms[i], gettext_flags_raw);
}

bool Runner::fail(const std::string &text) {
    had_error = true;
    ConsoleLine l;
    l.kind = ConsoleLine::Runner;
    l.text = "line " + std::to_string(line) + ": " + text;
    console_emit(std::move(l));
    return false;
}

void *Runner::box(const std::string &id) {
    auto it = boxes.find(id);
    if (it == boxes.end()) {
        auto failed = not_created.find(id);
        if (failed != not_created.end())
            fail(id + " was not created (line " + std::to_string(failed->second) + ")");
        else
            fail("unknown box " + id);
        return nullptr;
    }
    void *x = handle_resolve(it->second);
    if (!x)
        fail("box " + id + " is gone");
    return x;
}

void Runner::bind(const std::string &id, void *x) {
    boxes[id] = handle_of(x);
    made.push_back(handle_of(x));
    not_created.erase(id);
}

void Runner::note_not_created(const std::string &id) { not_created[id] = line; }

namespace {
// The file's name in the form the runner keeps of written files; empty when
// the name has none (an empty name, or no current folder).
std::string written_key(const std::string &name) {
    if (name.empty())
        return name;
    std::error_code failed;
    std::filesystem::path path = std::filesystem::absolute(name, failed);
    return failed ? std::string() : path.lexically_normal().string();
}
} // namespace

std::string Runner::output_path(const std::string &name) {
    std::string key = written_key(name);
    if (!key.empty())
        written.insert(key);
    return name;
}

std::string Runner::resolve_path(const std::string &name) const {
    if (name.empty() || name[0] == '/')
        return name;
    if (!written.empty() && written.count(written_key(name)))
        return name; // written by this script, relative to the current folder
    size_t slash = script_path.find_last_of('/');
    return slash == std::string::npos ? name : script_path.substr(0, slash + 1) + name;
}

bool Runner::inlet_number(void *b, const Words &w, size_t i, int32_t *inlet) {
    if (!w.is_int(i))
        return fail("inlet number expected");
    int32_t n = w[i].a_w.w_long;
    if (n < 0 || n >= inlet_count(b))
        return fail("no inlet " + std::to_string(n) + " (the box has " + std::to_string(inlet_count(b)) + ")");
    *inlet = n;
    return true;
}

bool Runner::outlet_number(void *b, const Words &w, size_t i, int32_t *outlet) {
    if (!w.is_int(i))
        return fail("outlet number expected");
    int32_t n = w[i].a_w.w_long;
    if (n < 0 || n >= outlet_count(b))
        return fail("no outlet " + std::to_string(n) + " (the box has " + std::to_string(outlet_count(b)) + ")");
    *outlet = n;
    return true;
}

bool attribute_text(void *x, symbol *name, std::string *text) {
    int32_t argc = 0;
    atom *argv = nullptr;
    if (object_attr_getvalueof(x, name, &argc, &argv) != err_none)
        return false;
    *text = atoms_to_text(argc, argv, gettext_flags_default);
    sysmem_freeptr(argv);
    return true;
}

void register_command(const std::string &name, Command command) { commands()[name] = std::move(command); }

const Command *find_command(const std::string &name) {
    auto it = commands().find(name);
    return it == commands().end() ? nullptr : &it->second;
}

void add_end_hook(std::function<void(Runner &)> hook) { end_hooks().push_back(std::move(hook)); }

int run_stream(std::istream &in, const std::string &script_path) {
    Runner runner;
    runner.script_path = script_path;
    std::string raw;
    Runner::active = &runner;
    LineReader lines(*in.rdbuf());
    for (;;) {
        try {
            if (!lines.next(&raw))
                break;
        } catch (const std::exception &) {
            // A read error (the file buffer throws), or a line too long for
            // memory: what follows cannot be told apart into lines.
            ++runner.line;
            runner.fail("the script cannot be read from here on");
            break;
        }
        ++runner.line;
        // Editors that mark UTF-8 text put a byte-order mark before the
        // first line; it is no part of the first word.
        if (runner.line == 1 && raw.compare(0, utf8_bom.size(), utf8_bom) == 0)
            raw.erase(0, utf8_bom.size());
        // An allocation that fails while a line is carried out ends that
        // line only; the script goes on with the next.
        try {
            run_line(runner, raw);
            run_queue();
        } catch (const std::bad_alloc &) {
            runner.fail("out of memory");
        }
    }
    for (auto &hook : end_hooks())
        hook(runner);
    // Boxes go in the reverse order of their making.
    for (auto it = runner.made.rbegin(); it != runner.made.rend(); ++it)
        if (void *x = handle_resolve(*it))
            object_free(x);
    runner.made.clear();
    runner.boxes.clear();
    run_queue();
    Runner::active = nullptr;
    return runner.had_error ? exit_bad_line : exit_ran;
}

int run_file(const std::string &path) {
    if (path == "-")
        return run_stream(std::cin, std::string());
    auto unreadable = [&](const std::string &why) {
        std::fprintf(stderr, "quarn: %s: %s\n", path.c_str(), why.c_str());
        return exit_unreadable;
    };
    // A folder opens as a stream that reads nothing: ask first.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return unreadable(std::string("cannot be read (") + std::strerror(errno) + ")");
    if (S_ISDIR(st.st_mode))
        return unreadable("is a folder, not a script");
    std::ifstream in(path);
    if (!in)
        return unreadable(std::string("cannot be read (") + std::strerror(errno) + ")");
    return run_stream(in, path);
}

} // namespace quarn::script
