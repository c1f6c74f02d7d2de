// quarn: the command-line host.
//
//   quarn run SCRIPT [--plugins DIR]...   run a patch script, print its transcript
//   quarn help CLASS [--plugins DIR]...   a class's inlets, outlets and attributes
//   quarn --help | -h | --version
//
// Standard output carries the transcript (or the help text) alone; the
// runner's fatal errors and usage errors go to standard error.
#include "library_stop.h"
#include "script.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#ifndef QUARN_VERSION
#define QUARN_VERSION "unknown"
#endif

using namespace quarn;

namespace {

constexpr int exit_plugin_failed = 2;
constexpr int exit_usage = 64;

void print_usage(std::FILE *to) {
    std::fprintf(to,
                 "usage: quarn run SCRIPT [--plugins DIR]...\n"
                 "       quarn help CLASS [--plugins DIR]...\n"
                 "       quarn --help | --version\n"
                 "\n"
                 "  run SCRIPT      run a patch script (- reads it from standard input)\n"
                 "                  and print its transcript on standard output\n"
                 "  help CLASS      print a class's inlets, outlets and attributes\n"
                 "  --plugins DIR   load the plug-ins in DIR; give it again for more\n"
                 "                  folders, searched in order (default: $QUARN_PLUGINS,\n"
                 "                  folders separated by ':', else %s)\n"
                 "  -h, --help      print this help\n"
                 "  --version       print quarn's version\n"
                 "\n"
                 "Exit status: 0 ran; 1 a script line was reported, or help found no such\n"
                 "class; 2 a plug-in failed to load; 64 a usage error; 66 the script\n"
                 "cannot be read.\n",
                 default_plugin_folder().c_str());
}

int usage_error(const std::string &why) {
    std::fprintf(stderr, "quarn: %s\n", why.c_str());
    print_usage(stderr);
    return exit_usage;
}

std::string text_of(void *x, symbol *name) {
    std::string text;
    script::attribute_text(x, name, &text);
    return text;
}

int help(const std::string &class_name) {
    bool unknown = false;
    // What the object says while it is made is no help text.
    console_set_sink([](const ConsoleLine &) {});
    const int64_t failures = allocation_failure_count();
    symbol *name = gensym(class_name.c_str());
    void *x = name ? box_new(name, 0, nullptr, &unknown) : nullptr;
    console_set_sink(nullptr);
    console_take();
    if (!x && allocation_failure_count() != failures)
        throw std::bad_alloc(); // no object for want of memory: said by main
    if (!x) {
        std::fprintf(stderr, "quarn: %s\n", unknown ? ("unknown class " + class_name).c_str()
                                                    : (class_name + " gave no object").c_str());
        return 1;
    }
    std::printf("%s\n", class_name.c_str());
    symbol *assist = common_symbols_gettable()->s_assist;
    for (int kind = assist_inlet; kind <= assist_outlet; ++kind) {
        int32_t n = kind == assist_inlet ? inlet_count(x) : outlet_count(x);
        std::printf("%s:\n", kind == assist_inlet ? "inlets" : "outlets");
        for (int32_t i = 0; i < n; ++i) {
            char text[512] = {0};
            if (object_getmethod(x, assist))
                object_method(x, assist, nullptr, kind, i, text);
            std::printf("  %d: %s\n", i, text[0] ? text : "(no help text)");
        }
    }
    int32_t count = 0;
    symbol **names = nullptr;
    object_attr_getnames(x, &count, &names);
    std::printf("attributes:%s\n", count ? "" : " none");
    for (int32_t i = 0; i < count; ++i) {
        void *attr = object_attr_get(x, names[i]);
        auto *type = static_cast<symbol *>(object_method(attr, gensym("gettype")));
        std::string label = text_of(attr, gensym("label"));
        std::string category = text_of(attr, gensym("category"));
        std::string def = text_of(attr, gensym("default"));
        if (def.empty())
            def = text_of(attr, gensym("defaultname"));
        std::string line = std::string("  ") + names[i]->s_name + " (" + (type ? type->s_name : "?") + ")";
        std::vector<std::string> parts;
        if (!label.empty())
            parts.push_back("label " + label);
        if (!category.empty())
            parts.push_back("category " + category);
        if (!def.empty())
            parts.push_back("default " + def);
        // A colour that follows a host colour starts as that colour, not as
        // its declared default.
        symbol *colour_name = nullptr;
        jrgba colour;
        if (class_host_colour(class_info_of(x), names[i], &colour_name, &colour)) {
            atom parts_of_colour[4];
            jrgba_to_atoms(&colour, parts_of_colour);
            parts.push_back(std::string("a new box gets host colour ") + colour_name->s_name + ": " +
                            atoms_to_text(4, parts_of_colour, gettext_flags_default));
        }
        for (size_t p = 0; p < parts.size(); ++p)
            line += (p ? ", " : ": ") + parts[p];
        std::printf("%s\n", line.c_str());
    }
    sysmem_freeptr(names);
    console_set_sink([](const ConsoleLine &) {});
    object_free(x);
    return 0;
}

// True when quarn started with its standard input closed. /dev/null then
// takes its place, so that no file quarn opens later becomes descriptor 0
// and is read as a script.
bool standard_input_was_closed() {
    if (::fcntl(STDIN_FILENO, F_GETFD) != -1 || errno != EBADF)
        return false;
    ::open("/dev/null", O_RDONLY); // the lowest free descriptor: 0
    return true;
}

int run_command_line(int argc, char **argv) {
    const bool standard_input_closed = standard_input_was_closed();
    std::vector<std::string> folders; // --plugins, in the order given
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            print_usage(stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("quarn %s\n", QUARN_VERSION);
            return 0;
        }
        if (a == "--plugins") {
            if (i + 1 >= argc)
                return usage_error("--plugins needs a folder");
            folders.push_back(argv[++i]);
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("unknown option " + a);
        } else {
            args.push_back(a);
        }
    }
    if (args.empty())
        return usage_error("a command is needed");
    if (args[0] != "run" && args[0] != "help")
        return usage_error("unknown command " + args[0]);
    if (args.size() != 2)
        return usage_error(args[0] + (args[0] == "run" ? " needs one SCRIPT" : " needs one CLASS"));
    if (folders.empty())
        folders = default_plugin_folders();

    console_set_sink([](const ConsoleLine &line) {
        std::string text = format_line(line);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    });

    std::vector<std::string> failures;
    load_plugin_folders(folders, &failures);
    for (const std::string &f : failures)
        std::printf("quarn: plug-in %s\n", f.c_str());

    int status = args[0] == "run" ? script::run_file(args[1], standard_input_closed) : help(args[1]);
    std::fflush(stdout);
    if (!failures.empty() && status != script::exit_unreadable)
        return exit_plugin_failed;
    return status;
}

} // namespace

// No allocation failure ends quarn with an abort: a script line reports its
// own; one outside the script's lines (loading plug-ins, help) ends here;
// one inside GLib, which cannot go on, ends the run with a last line that
// names the script line (library_stop.h).
int main(int argc, char **argv) {
    script::report_library_stops();
    script::small_library_threads();
    try {
        return run_command_line(argc, argv);
    } catch (const std::bad_alloc &) {
        std::fflush(stdout);
        std::fprintf(stderr, "quarn: out of memory\n");
        return 1;
    }
}
