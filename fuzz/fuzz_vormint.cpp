// Messages to a vormint box. The input's first line is the selector's text,
// byte for byte (compressed text, JSON, dictionary syntax or anything); the
// rest is read as the message's arguments, as typed message text is.
#include "internal.h"
#include "json_internal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
void *box = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    quarn::json_classes_init();
    std::string error;
    if (!quarn::load_plugin(quarn::default_plugin_folder() + "/vormint.kbx", &error)) {
        std::fprintf(stderr, "vormint.kbx: %s\n", error.c_str());
        std::abort();
    }
    atom name;
    atom_setsym(&name, gensym("fuzzed"));
    bool unknown = false;
    box = quarn::box_new(gensym("vormint"), 1, &name, &unknown);
    if (!box)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t line = input.find('\n');
    std::string selector = input.substr(0, line);
    std::string rest = line == std::string::npos ? std::string() : input.substr(line + 1);
    // A symbol's text ends at its first NUL.
    symbol *s = gensym(selector.c_str());
    int32_t argc = 0;
    atom *argv = nullptr;
    if (!rest.empty() && atom_setparse(&argc, &argv, rest.c_str()) != err_none)
        argc = 0;
    quarn::deliver(box, 0, s, argc, argv);
    if (argv)
        sysmem_freeptr(argv);
    quarn::run_queue();
    quarn::console_take();
    return 0;
}
