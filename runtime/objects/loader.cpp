// Loading plug-ins and making boxes.
//
// Each .kbx library is opened with dlopen and its main called once. A class
// that a library sets up without a name (the older setup call) is
// registered in the box namespace under the library's base name. The file
// aliases.txt in the plug-in folder maps further class names to a library's
// class: a line "isorvel~ sorvel~" makes "isorvel~" create the class of
// sorvel~.kbx, with "isorvel~" as the creation symbol.
#include "internal.h"
#include "text_file.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#ifndef QUARN_DEFAULT_PLUGIN_DIR
#define QUARN_DEFAULT_PLUGIN_DIR "plugins"
#endif

namespace quarn {

namespace {

std::map<symbol *, symbol *> &aliases() {
    static auto *m = new std::map<symbol *, symbol *>;
    return *m;
}

std::string base_name(const std::string &path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind(".kbx");
    if (dot != std::string::npos && dot + 4 == name.size())
        name.resize(dot);
    return name;
}

// What a plug-in folder may hold, so that a folder or a file that someone
// else made cannot take the host's memory: an alias file of at most 1 MiB
// (some tens of thousands of aliases) and at most 4096 plug-ins (each of
// which is opened and its main run).
constexpr size_t max_alias_file_bytes = size_t{1} << 20;
constexpr size_t max_plugins_per_folder = 4096;

// Reads a folder's aliases.txt; a folder need have none. Within one file a
// later line wins; an alias that an earlier folder gave is kept. A file that
// cannot be read, holds a NUL byte or is larger than max_alias_file_bytes
// gives no alias: false, with the reason in *why.
bool read_aliases(const std::string &file, std::string *why) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0 && errno == ENOENT)
        return true;
    std::string text;
    if (!read_file_or_empty(file, max_alias_file_bytes, &text, why))
        return false;
    std::map<symbol *, symbol *> found;
    std::istringstream lines(std::move(text));
    std::string line;
    while (std::getline(lines, line)) {
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string alias, target;
        if (words >> alias >> target) {
            // (a failure throws to the caller of the loader)
            found[gensym_or_throw(alias.c_str())] = gensym_or_throw(target.c_str());
        }
    }
    for (const auto &[alias, target] : found)
        aliases().try_emplace(alias, target);
    return true;
}

// The *.kbx file names of a folder, sorted; false, with the reason in *why,
// when it is no folder or holds more than max_plugins_per_folder of them.
bool plugin_files(const std::string &folder, std::vector<std::string> *files, std::string *why) {
    DIR *dir = opendir(folder.c_str());
    if (!dir) {
        *why = "no such plug-in folder";
        return false;
    }
    while (dirent *e = readdir(dir)) {
        std::string n = e->d_name;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".kbx") == 0) {
            if (files->size() == max_plugins_per_folder) {
                closedir(dir);
                files->clear();
                *why = "holds more than " + std::to_string(max_plugins_per_folder) + " plug-ins; none loaded from it";
                return false;
            }
            files->push_back(n);
        }
    }
    closedir(dir);
    std::sort(files->begin(), files->end());
    return true;
}

} // namespace

std::string default_plugin_folder() { return QUARN_DEFAULT_PLUGIN_DIR; }

std::vector<std::string> default_plugin_folders() {
    std::vector<std::string> folders;
    if (const char *env = std::getenv("QUARN_PLUGINS")) {
        std::istringstream list(env);
        std::string folder;
        while (std::getline(list, folder, ':'))
            if (!folder.empty())
                folders.push_back(folder);
    }
    if (folders.empty())
        folders.push_back(default_plugin_folder());
    return folders;
}

bool load_plugin(const std::string &path, std::string *error) {
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        if (error) {
            const char *why = dlerror();
            std::string text = why ? why : "cannot be opened";
            // The loader puts the path first; the caller names the file itself.
            if (text.compare(0, path.size() + 2, path + ": ") == 0)
                text.erase(0, path.size() + 2);
            *error = text;
        }
        return false;
    }
    using entry = int (*)(void);
    auto main_fn = reinterpret_cast<entry>(dlsym(lib, "main"));
    if (!main_fn) {
        if (error)
            *error = "no entry point main";
        dlclose(lib);
        return false;
    }
    std::string name = base_name(path);
    set_loading_library(name);
    main_fn(); // libraries stay open: their classes live as long as the host
    symbol *box = common_symbols_gettable()->s_box;
    for (ClassInfo *c : take_unnamed_classes()) {
        name_class(c, gensym(name.c_str()));
        class_register(box, c->record);
    }
    return true;
}

int load_plugin_folder(const std::string &folder, std::vector<std::string> *errors) {
    return load_plugin_folders({folder}, errors);
}

int load_plugin_folders(const std::vector<std::string> &folders, std::vector<std::string> *errors) {
    std::set<std::string> seen; // file names loaded from an earlier folder
    int loaded = 0;
    for (const std::string &folder : folders) {
        std::vector<std::string> files;
        std::string why;
        if (!plugin_files(folder, &files, &why)) {
            if (errors)
                errors->push_back(folder + ": " + why);
            continue;
        }
        for (const std::string &f : files) {
            if (seen.count(f))
                continue;
            if (load_plugin(folder + "/" + f, &why)) {
                seen.insert(f);
                ++loaded;
            } else if (errors)
                errors->push_back(f + ": " + why);
        }
        const std::string alias_file = folder + "/aliases.txt";
        if (!read_aliases(alias_file, &why) && errors)
            errors->push_back(alias_file + ": " + why + "; none of its aliases taken");
    }
    return loaded;
}

void *box_new(symbol *class_name, int32_t argc, atom *argv, bool *unknown) {
    if (unknown)
        *unknown = false;
    symbol *box = common_symbols_gettable()->s_box;
    ClassInfo *c = class_info(class_findbyname(box, class_name));
    if (!c) {
        auto it = aliases().find(class_name);
        if (it != aliases().end())
            c = class_info(class_findbyname(box, it->second));
    }
    if (!c || !c->constructor) {
        if (unknown)
            *unknown = true;
        return nullptr;
    }
    BoxArguments args(c, argc, argv); // the saved state, for the classes that take it
    argc = args.argc() > INT16_MAX ? INT16_MAX : args.argc();
    Signature sig{Arg::Pointer, {Arg::Int16, Arg::Pointer}};
    return construct(c, [&] {
        return reinterpret_cast<void *>(invoke(c->constructor, class_name, sig,
                                               {ArgValue::int16(static_cast<int16_t>(argc)),
                                                ArgValue::pointer(argc ? args.argv() : nullptr)}));
    });
}

} // namespace quarn

using namespace quarn;

namespace {

// object_new, its arguments in ap. Throws std::bad_alloc.
void *new_object(symbol *name_space, symbol *classname, va_list &ap) {
    ClassInfo *c = class_info(class_findbyname(name_space, classname));
    if (!c)
        return nullptr;
    if (!c->constructor)
        return allocate_object(c); // host classes: no constructor of their own
    if (!c->constructor_types.empty() && c->constructor_types[0] == argtype_list) {
        Signature sig{Arg::Pointer, {Arg::Int16, Arg::Pointer}};
        return construct(c, [&] {
            return reinterpret_cast<void *>(
                invoke(c->constructor, classname, sig, {ArgValue::int16(0), ArgValue::pointer(nullptr)}));
        });
    }
    // Typed constructors: each argument in its own type.
    Signature sig;
    sig.result = Arg::Pointer;
    std::vector<ArgValue> args;
    for (int16_t t : c->constructor_types) {
        switch (t) {
        case argtype_long: sig.args.push_back(Arg::Int32); args.push_back(ArgValue::int32(va_arg(ap, int))); break;
        case argtype_float: sig.args.push_back(Arg::Double); args.push_back(ArgValue::real(va_arg(ap, double))); break;
        default: sig.args.push_back(Arg::Pointer); args.push_back(ArgValue::pointer(va_arg(ap, void *))); break;
        }
    }
    // The constructor of a typed class takes its arguments without the
    // creation symbol.
    if (sig.args.empty())
        return construct(c, [&] {
            return reinterpret_cast<void *>(invoke(c->constructor, nullptr, Signature{Arg::Pointer, {}}, {}));
        });
    void *first = args[0].type == Arg::Pointer ? args[0].p : nullptr;
    Signature rest{Arg::Pointer, std::vector<Arg>(sig.args.begin() + 1, sig.args.end())};
    if (sig.args[0] != Arg::Pointer)
        return nullptr; // host calls pass an object or symbol first
    return construct(c, [&] {
        return reinterpret_cast<void *>(
            invoke(c->constructor, first, rest, std::vector<ArgValue>(args.begin() + 1, args.end())));
    });
}

// object_new_typed. Throws std::bad_alloc.
void *new_object_typed(symbol *name_space, symbol *classname, int32_t argc, atom *argv) {
    ClassInfo *c = class_info(class_findbyname(name_space, classname));
    if (!c)
        return nullptr;
    if (!c->constructor)
        return allocate_object(c);
    if (name_space == common_symbols_gettable()->s_box)
        return box_new(classname, argc, argv, nullptr);
    Signature sig{Arg::Pointer, {Arg::Int16, Arg::Pointer}};
    if (argc > INT16_MAX)
        argc = INT16_MAX;
    return construct(c, [&] {
        return reinterpret_cast<void *>(invoke(c->constructor, classname, sig,
                                               {ArgValue::int16(static_cast<int16_t>(argc)),
                                                ArgValue::pointer(argc > 0 ? argv : nullptr)}));
    });
}

} // namespace

void *object_new(symbol *name_space, symbol *classname, ...) {
    va_list ap;
    va_start(ap, classname);
    void *x = guarded(nullptr, [&] { return new_object(name_space, classname, ap); });
    va_end(ap);
    return x;
}

void *object_new_typed(symbol *name_space, symbol *classname, int32_t argc, atom *argv) {
    return guarded(nullptr, [&] { return new_object_typed(name_space, classname, argc, argv); });
}
