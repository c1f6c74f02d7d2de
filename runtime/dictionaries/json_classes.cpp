// The host classes "json_reader" and "json_writer" ("nobox" namespace): the
// reader and writer as objects that plug-ins make with object_new and call
// with object_method.
//
//   reader "parse" (const char *text, atom *result) -> int32
//       0 with *result holding a new dictionary (the caller owns it); any
//       other value when the text is no JSON object, *result then untouched.
//   writer "write" (dictionary *d) -> int32
//       0 when the writer now holds the JSON text of d.
//   writer "output" (mem_handle *h) -> int32
//       0 with *h the writer's own handle, holding the text NUL-terminated;
//       the handle belongs to the writer and goes when the writer is freed.
//       Before a successful "write" there is no text: nonzero, *h null.
#include "internal.h"
#include "json_internal.h"

#include <cstring>
#include <string>

namespace quarn {
namespace {

struct json_reader_instance {
    object_header ob;
};

struct json_writer_instance {
    object_header ob;
    mem_handle text; // the last JSON text written, or null
};

int32_t json_reader_parse(json_reader_instance *, const char *text, atom *result) {
    if (!text || !result)
        return err_invalid_ptr;
    dictionary *d = json_parse_dictionary(text, std::strlen(text), nullptr);
    if (!d)
        return err_bad_argument;
    atom_setobj(result, d);
    return err_none;
}

bool is_dictionary(const void *d) {
    ObjectInfo *info = d ? object_info(const_cast<void *>(d)) : nullptr;
    return info && info->cls && info->cls->name == gensym("dictionary");
}

void json_writer_drop_text(json_writer_instance *x) {
    if (x->text)
        sysmem_freehandle(x->text);
    x->text = nullptr;
}

int32_t json_writer_write(json_writer_instance *x, const dictionary *d) {
    json_writer_drop_text(x);
    if (!is_dictionary(d))
        return err_invalid_ptr;
    std::string json;
    if (!json_write_dictionary(d, json))
        return err_generic;
    mem_handle h = sysmem_newhandle(json.size() + 1);
    if (!h)
        return err_out_of_memory;
    std::memcpy(*h, json.c_str(), json.size() + 1);
    x->text = h;
    return err_none;
}

int32_t json_writer_output(json_writer_instance *x, mem_handle *h) {
    if (!h)
        return err_invalid_ptr;
    *h = x->text;
    return x->text ? err_none : err_generic;
}

void json_writer_free(void *x) { json_writer_drop_text(static_cast<json_writer_instance *>(x)); }

} // namespace

void json_classes_init() {
    static bool done = false;
    if (done)
        return;
    done = true;

    ClassInfo *reader = host_class_new("json_reader", sizeof(json_reader_instance), nullptr, "nobox");
    host_class_addmethod(reader, "parse", QUARN_METHOD(json_reader_parse),
                         Signature{Arg::Int32, {Arg::Pointer, Arg::Pointer}});

    ClassInfo *writer = host_class_new("json_writer", sizeof(json_writer_instance), json_writer_free,
                                       "nobox");
    host_class_addmethod(writer, "write", QUARN_METHOD(json_writer_write),
                         Signature{Arg::Int32, {Arg::Pointer}});
    host_class_addmethod(writer, "output", QUARN_METHOD(json_writer_output),
                         Signature{Arg::Int32, {Arg::Pointer}});
}

} // namespace quarn

namespace {
// Made at load time so that object_new finds the classes by name at once.
struct Init {
    Init() { quarn::json_classes_init(); }
} init;
} // namespace
