// Text objects: a growing text that handlers build and read.
#include "internal.h"

namespace quarn {
namespace {

struct StringObject {
    object_header header;
    std::string *text;
};

void string_init(void *x) { static_cast<StringObject *>(x)->text = new std::string; }
void string_release(void *x) { delete static_cast<StringObject *>(x)->text; }

ClassInfo *string_class() {
    static ClassInfo *c = [] {
        ClassInfo *c = host_class_new("string", sizeof(StringObject), string_release, "nobox");
        c->host_init = string_init;
        return c;
    }();
    return c;
}

StringObject *as_string(void *x) {
    ObjectInfo *info = object_info(x);
    return info && info->cls == string_class() ? static_cast<StringObject *>(x) : nullptr;
}

} // namespace
} // namespace quarn

using namespace quarn;

void *string_new(const char *text) {
    auto *s = static_cast<StringObject *>(allocate_object(string_class()));
    if (s && text)
        *s->text = text;
    return s;
}

void string_append(void *s, const char *text) {
    if (StringObject *o = as_string(s); o && text)
        *o->text += text;
}

const char *string_getptr(void *s) {
    StringObject *o = as_string(s);
    return o ? o->text->c_str() : "";
}

namespace {
// Made at load time so that object_new finds the class by name at once.
struct Init {
    Init() { quarn::string_class(); }
} init;
} // namespace
