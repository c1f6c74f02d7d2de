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
#include <fcntl.h>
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
// gives no alias: false, with the reason in *why; so does anything there that
// is not a regular file (a folder, a FIFO, a socket, a device), which is
// neither waited on nor read. A link to an alias file is followed.
bool read_aliases(const std::string &file, std::string *why) {
    // Without O_NONBLOCK a FIFO that no one writes would hold the open for
    // ever; the kind is then asked of what was opened, not of the name.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            return true;
        *why = cannot_be_read(errno);
        return false;
    }
    std::string text;
    if (!read_open_file(fd.get(), max_alias_file_bytes, true, &text, why))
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

// Why a plug-in folder did not open (errno from opendir).
std::string folder_failure(const std::string &folder, int error) {
    if (error == ENOENT)
        return "no such plug-in folder";
    struct stat st;
    if (error == ENOTDIR && ::stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        return std::string("is ") + file_kind(st.st_mode) + ", not a folder";
    return cannot_be_read(error);
}

// The *.kbx file names of a folder, sorted; false, with the reason in *why,
// when it is no folder or holds more than max_plugins_per_folder of them.
// (opendir opens with O_DIRECTORY: a FIFO named as the folder is refused at
// once, not waited on.)
bool plugin_files(const std::string &folder, std::vector<std::string> *files, std::string *why) {
    DIR *dir = opendir(folder.c_str());
    if (!dir) {
        *why = folder_failure(folder, errno);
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

namespace {

// Only a regular file can be a plug-in: dlopen would wait for ever on a FIFO
// that no one writes. False, with the reason in *why, for anything else (a
// link is followed: a link to a plug-in loads it).
//
// The kind is asked of the name and dlopen opens the name again, so a file
// swapped for a FIFO between the two is still waited on. Loading through
// /proc/self/fd/N of a descriptor checked first would close that window,
// but the loader knows a library by the name it was given (a later load of
// the same /proc/self/fd/N would give back the first library), and debuggers
// and the sanitizers' symbolizer read the library from that name. Only
// someone who can write the folder can swap the file, and they could put
// any code there instead.
bool is_regular_file(const std::string &path, std::string *why) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        *why = cannot_be_read(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = std::string("is ") + file_kind(st.st_mode);
        return false;
    }
    return true;
}

} // namespace

bool load_plugin(const std::string &path, std::string *error) {
    std::string not_a_file;
    if (!is_regular_file(path, &not_a_file)) {
        if (error)
            *error = not_a_file;
        return false;
    }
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
            const std::string path = folder + "/" + f;
            if (load_plugin(path, &why)) {
                seen.insert(f);
                ++loaded;
            } else if (errors)
                errors->push_back(path + ": " + why);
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
