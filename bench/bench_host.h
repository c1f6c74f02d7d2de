// What the benchmarks that drive plug-ins through the host share: loading
// the plug-ins once for the whole run, and making a box as a script's
// `box ID CLASS WORD...` line makes it.
#pragma once

#include "internal.h"

#include <cstdio>
#include <string>
#include <vector>

// Loads the plug-ins of `folders` on the first call; later calls only give
// the first call's answer. The console's lines go nowhere from then on: the
// host's work is measured, not its printing. Load errors go to standard
// error, headed by `program`. True when every plug-in loaded.
inline bool load_plugins_once(const char *program, const std::vector<std::string> &folders) {
    static bool loaded = [&] {
        std::vector<std::string> errors;
        quarn::load_plugin_folders(folders, &errors);
        for (const std::string &e : errors)
            std::fprintf(stderr, "%s: %s\n", program, e.c_str());
        quarn::console_set_sink([](const quarn::ConsoleLine &) {});
        return errors.empty();
    }();
    return loaded;
}

// A box of `class_name` with the words as its symbol arguments, or null.
inline void *box_from_words(const char *class_name, const std::vector<const char *> &words) {
    std::vector<atom> args;
    for (const char *w : words) {
        atom a;
        atom_setsym(&a, gensym(w));
        args.push_back(a);
    }
    bool unknown = false;
    return quarn::box_new(gensym(class_name), static_cast<int32_t>(args.size()),
                          args.empty() ? nullptr : args.data(), &unknown);
}
