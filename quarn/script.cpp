// The patch script runner: reads a script line by line and carries out each
// command; bad lines are reported with their number and the script goes on.
#include "script.h"
#include "text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <new>

namespace quarn::script {
namespace {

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

// Carries out one line of the script (one that holds no NUL byte: the
// reader refuses those).
void run_line(Runner &runner, const std::string &raw) {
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

void Runner::begin_line(int number) {
    line = number;
    failures_at_start = allocation_failure_count();
    reported_out_of_memory = false;
    made_in_line = 0;
}

bool Runner::ran_out_of_memory() const { return allocation_failure_count() != failures_at_start; }

bool Runner::fail(const std::string &text) {
    had_error = true;
    // Once memory ran out, whatever else went wrong follows from it: the
    // line says so, once.
    const bool memory = ran_out_of_memory();
    if (memory && reported_out_of_memory)
        return false;
    reported_out_of_memory = memory;
    ConsoleLine l;
    l.kind = ConsoleLine::Runner;
    l.text = "line " + std::to_string(line) + ": " + (memory ? std::string("out of memory") : text);
    console_emit(std::move(l));
    return false;
}

void *Runner::box(const std::string &id) {
    auto it = boxes.find(id);
    if (it == boxes.end()) {
        fail("unknown box " + id);
        return nullptr;
    }
    const Named &named = it->second;
    if (!named.handle) {
        fail(id + " was not created (line " + std::to_string(named.not_created) + ")");
        return nullptr;
    }
    void *x = handle_resolve(named.handle);
    if (!x)
        fail("box " + id + " is gone");
    return x;
}

bool Runner::bound(const std::string &id) const {
    auto it = boxes.find(id);
    return it != boxes.end() && it->second.handle;
}

void Runner::bind(const std::string &id, void *x) {
    const uint32_t handle = handle_of(x);
    auto named = boxes.end();
    bool fresh = false;
    try {
        reserve_more(made);
        std::tie(named, fresh) = boxes.try_emplace(id);
        ids.emplace(handle, &*named);
    } catch (const std::bad_alloc &) {
        if (fresh)
            boxes.erase(named);
        object_free(x);
        throw;
    }
    named->second.handle = handle;
    made.push_back(handle); // room was made
}

namespace {

// Holds the console's lines while it lives, from its making until release:
// they go into `lines` instead of the sink. Holding allocates nothing; a
// line that finds no memory to be held is lost and counted, as every line
// that finds none on its way out is.
class HeldConsole {
public:
    HeldConsole() : outer_(console_exchange_sink([this](const ConsoleLine &l) { lines.push_back(l); })) {}
    ~HeldConsole() { release(); }
    HeldConsole(const HeldConsole &) = delete;
    HeldConsole &operator=(const HeldConsole &) = delete;
    // Puts the sink of before back.
    void release() {
        if (holding_)
            console_exchange_sink(std::move(outer_));
        holding_ = false;
    }
    std::vector<ConsoleLine> lines;

private:
    std::function<void(const ConsoleLine &)> outer_;
    bool holding_ = true;
};

} // namespace

bool Runner::make_and_bind(const std::string &id, const std::function<void *()> &make, bool note_refusal) {
    // Until the box is bound, ID says it was not created: so it stays,
    // however memory runs out on the way. (The entry never moves: a
    // reference to it stays good.)
    auto [entry, fresh] = boxes.try_emplace(id);
    Named &named = entry->second;
    const int noted_before = std::exchange(named.not_created, line);
    void *x = nullptr;
    {
        HeldConsole held;
        x = make();
        if (x && ran_out_of_memory()) {
            object_free(x); // what it says as it goes is held, and dropped
            x = nullptr;
        }
        held.release();
        if (ran_out_of_memory())
            throw std::bad_alloc();
        for (ConsoleLine &l : held.lines)
            console_emit(std::move(l));
    }
    if (!x) {
        // A line that refuses no box of its own leaves ID as it was.
        if (!note_refusal && fresh)
            boxes.erase(id);
        else if (!note_refusal)
            named.not_created = noted_before;
        return false;
    }
    // Neither the binding nor a box that goes now says anything of its own.
    HeldConsole dropped;
    if (ran_out_of_memory()) {
        object_free(x); // the line could not say what the box said
        throw std::bad_alloc();
    }
    bind(id, x);
    made_in_line = named.handle;
    return true;
}

void Runner::end_line(bool memory) {
    const uint32_t handle = std::exchange(made_in_line, 0);
    if (!handle || !memory)
        return;
    auto id = ids.find(handle);
    if (id == ids.end())
        return;
    // The ID names no box again, and says it was not created at this line
    // (as the box line noted when it began).
    id->second->second.handle = 0;
    ids.erase(id);
    HeldConsole dropped;
    if (void *x = handle_resolve(handle))
        object_free(x);
}

void Runner::unbind(const std::string &id) {
    auto it = boxes.find(id);
    if (it == boxes.end())
        return;
    ids.erase(it->second.handle);
    boxes.erase(it);
}

std::string Runner::id_of(uint32_t handle) const {
    auto it = ids.find(handle);
    return it == ids.end() ? std::string() : it->second->first;
}

symbol *Runner::symbol_of(const std::string &text) { return gensym_or_throw(text.c_str()); }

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
    const quarn_err e = object_attr_getvalueof(x, name, &argc, &argv);
    throw_if_out_of_memory(e);
    if (e != err_none)
        return false;
    // Freed however this ends.
    HostMemory<atom> held(argv);
    *text = atoms_to_text(argc, argv, gettext_flags_default);
    return true;
}

void register_command(const std::string &name, Command command) { commands()[name] = std::move(command); }

const Command *find_command(const std::string &name) {
    auto it = commands().find(name);
    return it == commands().end() ? nullptr : &it->second;
}

void add_end_hook(std::function<void(Runner &)> hook) { end_hooks().push_back(std::move(hook)); }

namespace {

// Carries out one line, then the queue elements it set. When memory runs
// out on the way, the line reports it once: a command that gets no memory
// throws std::bad_alloc before it delivers anything, which ends the line;
// a failure that a host call or a plug-in took in its stride (a lost
// console line among them) is seen in the host's count of failed
// allocations. Either way the script goes on with the next line, and a box
// the line made is gone (Runner::end_line).
void run_one(Runner &runner, const std::string &line) {
    bool thrown = false;
    try {
        run_line(runner, line);
        run_queue();
    } catch (const std::bad_alloc &) {
        thrown = true;
    }
    const bool memory = thrown || runner.ran_out_of_memory();
    runner.end_line(memory);
    if (memory)
        runner.fail("out of memory");
}

// Reads and runs the script's lines until its end, or until a line leaves
// no way to tell where the next one starts. With unreadable given, input
// that fails at its first read is no script at all: its errno goes there
// and nothing is reported.
void run_lines(Runner &runner, LineReader &lines, int *unreadable) {
    std::string line;
    for (;;) {
        // The transcript so far reaches standard output before the next
        // line is read or runs: whatever ends the process later (a library
        // that aborts, a kill), what earlier lines printed is not lost in a
        // buffer, and a script fed through a pipe sees each line's answer.
        // One write a line at most: a line's transcript is buffered until
        // here, however many pieces it prints.
        std::fflush(stdout);
        const LineEvent e = lines.next(&line);
        runner.begin_line(lines.line_number());
        switch (e) {
        case LineEvent::Line:
            run_one(runner, line);
            break;
        case LineEvent::Nul:
            // The words would stop at a NUL byte (a symbol's text ends at
            // the first) and the rest of the line be lost unsaid: the whole
            // line is refused, at once, before its rest is read.
            runner.fail("holds a NUL byte (at column " + std::to_string(lines.nul_column()) + ")");
            break;
        case LineEvent::OutOfMemory:
            runner.fail("out of memory");
            break;
        case LineEvent::TooLong:
            runner.fail("is longer than " + size_text(max_script_line_bytes) + "; the script stops here");
            return;
        case LineEvent::ReadError:
            if (unreadable && lines.bytes_read() == 0) {
                *unreadable = lines.read_error();
                return;
            }
            runner.fail(std::string("the script cannot be read from here on (") + std::strerror(lines.read_error()) +
                        ")");
            return;
        case LineEvent::End:
            return;
        }
    }
}

} // namespace

int run_source(ByteSource &in, const std::string &script_path, int *unreadable) {
    if (unreadable)
        *unreadable = 0;
    Runner runner;
    runner.script_path = script_path;
    Runner::active = &runner;
    // The reader is large (one piece of input): not on the stack.
    auto lines = std::make_unique<LineReader>(in, max_script_line_bytes);
    run_lines(runner, *lines, unreadable);
    for (auto &hook : end_hooks())
        hook(runner);
    // Boxes go in the reverse order of their making.
    for (auto it = runner.made.rbegin(); it != runner.made.rend(); ++it)
        if (void *x = handle_resolve(*it))
            object_free(x);
    runner.made.clear();
    runner.ids.clear();
    runner.boxes.clear();
    run_queue();
    Runner::active = nullptr;
    if (unreadable && *unreadable)
        return exit_unreadable;
    return runner.had_error ? exit_bad_line : exit_ran;
}

int run_stream(std::istream &in, const std::string &script_path) {
    StreamSource source(*in.rdbuf());
    return run_source(source, script_path);
}

int run_file(const std::string &path, bool standard_input_closed) {
    std::string name = path + ":";
    if (path == "-")
        name = "standard input";
    auto unreadable = [&](const std::string &why) {
        std::fprintf(stderr, "quarn: %s %s\n", name.c_str(), why.c_str());
        return exit_unreadable;
    };
    auto cannot_read = [&](int error) { return unreadable(cannot_be_read(error)); };
    // The script from fd, files named relative to script_path (the current
    // folder when empty); a script whose first read fails cannot be read.
    auto run_descriptor = [&](int fd, const std::string &script_path) {
        int failed = 0;
        DescriptorSource source(fd);
        const int status = run_source(source, script_path, &failed);
        return failed ? cannot_read(failed) : status;
    };
    if (path == "-") {
        if (standard_input_closed)
            return cannot_read(EBADF);
        return run_descriptor(STDIN_FILENO, std::string()); // a folder fails at its first read
    }
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return cannot_read(errno);
    // A folder opens, and fails only when read: ask first.
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return cannot_read(errno);
    if (S_ISDIR(st.st_mode))
        return unreadable("is a folder, not a script");
    return run_descriptor(fd.get(), path);
}

} // namespace quarn::script
