// The class "specimen" of the test plug-in: a fixture for inspector tests,
// with one attribute of each kind an attribute inspector tells apart
// (types, arrays with and without a count, styles, enumerations, and each
// of the host's marks). Every value starts at zero or empty, "title" at
// untitled. Two inlets, one outlet; every message that is not an
// attribute's is ignored.
#include "quarn.h"
#include "test_classes.h"

namespace {

// Each field from level down backs one attribute through its offset; payload_count and steps_count
// hold how many elements of payload and steps are in use, while tint, point and words have no
// count field and so always hold their full size.
struct specimen_instance {
    object_header header;
    // Made in specimen_new as the object's inlet 1; inlet is the field the proxy writes the number
    // of the inlet a message arrived at.
    void *proxy;
    int32_t inlet;
    void *outlet;
    int32_t level;
    double gain;
    symbol *title;
    float ratio;
    char small;
    atom payload[8];
    int32_t payload_count;
    int32_t enabled;
    double tint[4];
    symbol *shape;
    int32_t mode;
    double point[3];
    int32_t steps[64];
    int32_t steps_count;
    symbol *words[2];
    int32_t secret;
    int32_t hidden;
    int32_t readonly;
    double dimmed;
    int32_t uionly;
    int32_t marked;
};

// Set by specimen_setup and read by specimen_new for object_alloc, so the setup must run before
// any specimen is made.
class_record *specimen_class;

// Title is set before attr_args_process, so an argument such as "@title foo" replaces "untitled";
// the proxy and outlet exist before any attribute argument is applied.
void *specimen_new(symbol *, int16_t argc, atom *argv) {
    auto *x = static_cast<specimen_instance *>(object_alloc(specimen_class));
    if (!x)
        return nullptr;
    x->proxy = proxy_new(x, 1, &x->inlet);
    x->outlet = outlet_new(x, nullptr);
    x->title = gensym("untitled");
    attr_args_process(x, argc, argv);
    return x;
}

// Only the proxy is freed here; the null check covers a proxy_new that gave none.
void specimen_free(specimen_instance *x) {
    if (x->proxy)
        object_free(x->proxy);
}

// Registered as "anything", so any message that is not an attribute's lands here and does nothing.
void specimen_ignore(specimen_instance *, symbol *, int32_t, atom *) {}

// Inlet 0 and every other index get different texts; any outlet query gets "Nothing comes out";
// 512 is the limit passed to strncpy_zero.
void specimen_assist(specimen_instance *, void *, int32_t io, int32_t index, char *text) {
    if (io == assist_inlet)
        strncpy_zero(text, index == 0 ? "Attribute messages" : "Attribute messages too", 512);
    else
        strncpy_zero(text, "Nothing comes out", 512);
}

// Adds one scalar attribute at offset with no getter or setter; flags default to 0.
void add(class_record *c, const char *name, const char *type, size_t offset, int32_t flags = 0) {
    class_addattr(c, attr_offset_new(name, gensym(type), flags, nullptr, nullptr, offset));
}

// Size is the most elements the array holds; a count_offset of 0 gives an array without a count
// field.
void add_array(class_record *c, const char *name, const char *type, int32_t size, size_t count_offset,
               size_t offset) {
    class_addattr(c, attr_offset_array_new(name, gensym(type), size, 0, nullptr, nullptr, count_offset, offset));
}

// Parses value as text of the given type into the named property of the attribute name.
void mark(class_record *c, const char *name, const char *property, symbol *type, const char *value) {
    class_attr_addattr_parse(c, name, property, type, 0, value);
}

} // namespace

void specimen_setup() {
    common_symbols_table *cs = common_symbols_gettable();
    class_record *c = class_new("specimen", QUARN_METHOD(specimen_new), QUARN_METHOD(specimen_free),
                                sizeof(specimen_instance), nullptr, argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(specimen_ignore), "anything", argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(specimen_assist), "assist", argtype_private, argtype_end);

    using S = specimen_instance;
    add(c, "level", "long", offsetof(S, level));
    // Gives level an inspector label through a translatable symbol.
    class_attr_addattr_format(c, "level", "label", cs->s_symbol, 0, "s", gensym_tr("Level"));
    add(c, "gain", "float64", offsetof(S, gain));
    class_attr_addattr_format(c, "gain", "label", cs->s_symbol, 0, "s", gensym_tr("Gain"));
    add(c, "title", "symbol", offsetof(S, title));
    // The type name comes from the common symbol table rather than a literal string.
    add(c, "ratio", cs->s_float32->s_name, offsetof(S, ratio));
    add(c, "small", "char", offsetof(S, small));
    add_array(c, "payload", "atom", 8, offsetof(S, payload_count), offsetof(S, payload));
    add(c, "enabled", "long", offsetof(S, enabled));
    mark(c, "enabled", "style", cs->s_symbol, "onoff");
    // Four float64 values without a count, styled as a colour.
    add_array(c, "tint", "float64", 4, 0, offsetof(S, tint));
    mark(c, "tint", "style", cs->s_symbol, "rgba");
    add(c, "shape", "symbol", offsetof(S, shape));
    mark(c, "shape", "style", cs->s_symbol, cs->s_enum->s_name);
    // Shape stores one of the three symbols, while mode below is styled enumindex and so stores an
    // index into its own three entries.
    mark(c, "shape", "enumvals", cs->s_atom, "circle square triangle");
    add(c, "mode", "long", offsetof(S, mode));
    mark(c, "mode", "style", cs->s_symbol, "enumindex");
    mark(c, "mode", "enumvals", cs->s_atom, "Left Center Right");
    add_array(c, "point", "float64", 3, 0, offsetof(S, point));
    add_array(c, "steps", "long", 64, offsetof(S, steps_count), offsetof(S, steps));
    add_array(c, "words", "symbol", 2, 0, offsetof(S, words));
    add(c, "secret", "long", offsetof(S, secret));
    mark(c, "secret", "hidefromquickref", cs->s_long, "1");
    add(c, "hidden", "long", offsetof(S, hidden));
    mark(c, "hidden", cs->s_hidden->s_name, cs->s_long, "1");
    // Readonly is made by the attr_set_opaque_user flag at creation rather than by a mark.
    add(c, "readonly", "long", offsetof(S, readonly), attr_set_opaque_user);
    add(c, "dimmed", "float64", offsetof(S, dimmed));
    mark(c, "dimmed", cs->s_dim->s_name, cs->s_long, "1");
    add(c, "uionly", "long", offsetof(S, uionly));
    mark(c, "uionly", cs->s_uionly->s_name, cs->s_long, "1");
    add(c, "marked", "long", offsetof(S, marked));
    // Marked is tagged as an alias of level.
    mark(c, "marked", cs->s_alias->s_name, cs->s_symbol, "level");

    // Registered in the box namespace before the class record is published to specimen_new.
    class_register(cs->s_box, c);
    specimen_class = c;
}
