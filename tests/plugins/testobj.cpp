// A plug-in built only for the tests: it exercises the host mechanisms that
// the shipped plug-ins use (proxies, attribute arguments and setters, clip
// filters, the "anything" fallback, outlet order, console lines, calls by
// name with doubles and pointers, queue elements, attachment and
// notification, and a constructor that gives no object). Its main also
// registers the classes of test_classes.h.
#include "quarn.h"
#include "test_classes.h"

#include <cstdio>

namespace {

// Proxies has room for the most inlets the constructor allows less one; outlets[0] is the
// leftmost; inlets keeps the count after clamping, which assist reads.
struct testobj_instance {
    object_header header;
    void *proxies[8];
    int32_t inlet_number;
    void *outlets[3]; // left to right
    double gain;
    symbol *mode;
    int32_t values[4];
    int32_t values_count;
    char flag;
    void *deferred;
    int32_t inlets;
};

// Both records and the namespace are set in main before any instance can be made.
class_record *testobj_class;
class_record *testfail_class;
// Namespace for register, watch and unwatch, so names here never clash with other classes.
symbol *testobj_space;

// Only the first atom is used; an empty argument list changes nothing and posts nothing, and the
// setter always reports 0.
int32_t testobj_gain_set(testobj_instance *x, void *, int32_t argc, atom *argv) {
    if (argc > 0) {
        x->gain = atom_getfloat(argv);
        object_post(x, "gain set to %g", x->gain);
    }
    return 0;
}

void testobj_deferred(testobj_instance *x) { object_post(x, "deferred"); }

// Attr_args_offset counts the arguments before the first attribute; a leading long sets the inlet
// count, clamped to 1..8, else 2: "testobj 12 @gain 2" gives 8, "testobj @gain 2" gives 2,
// "testobj 0" gives 1.
void *testobj_new(symbol *, int16_t argc, atom *argv) {
    auto *x = static_cast<testobj_instance *>(object_alloc(testobj_class));
    if (!x)
        return nullptr;
    int32_t typed = attr_args_offset(argc, argv);
    int32_t inlets = typed > 0 && atom_gettype(argv) == atomtype_long ? atom_getlong(argv) : 2;
    if (inlets < 1)
        inlets = 1;
    if (inlets > 8)
        inlets = 8;
    x->inlets = inlets;
    // Proxy for inlet i is stored in proxies[i-1], made from the highest inlet down: with 3
    // inlets, inlet 2 into proxies[1], then inlet 1 into proxies[0].
    for (int32_t i = inlets - 1; i >= 1; --i)
        x->proxies[i - 1] = proxy_new(x, i, &x->inlet_number);
    // Made from index 2 down, so outlets[0] is made last.
    for (int i = 2; i >= 0; --i)
        x->outlets[i] = outlet_new(x, nullptr);
    x->mode = gensym("plain");
    x->deferred = qelem_new(x, QUARN_METHOD(testobj_deferred));
    // Runs after the defaults, so "@mode loud" replaces "plain".
    attr_args_process(x, argc, argv);
    object_post(x, "created with %ld inlets", static_cast<long>(inlets));
    return x;
}

// The queue element goes first; only proxy slots that are non-null are freed.
void testobj_free(testobj_instance *x) {
    qelem_free(x->deferred);
    for (void *p : x->proxies)
        if (p)
            freeobject(p);
}

// Posts the inlet the int arrived at, then passes it unchanged out the left outlet.
void testobj_int(testobj_instance *x, int32_t v) {
    object_post(x, "int %ld at inlet %ld", static_cast<long>(v), static_cast<long>(proxy_getinlet(x)));
    outlet_int(x->outlets[0], v);
}

// Scaled by the clipped gain and sent out the middle outlet: 0.5 with gain 4 gives 2.
void testobj_float(testobj_instance *x, double v) { outlet_float(x->outlets[1], v * x->gain); }

void testobj_bang(testobj_instance *x) {
    // Right to left.
    outlet_anything(x->outlets[2], gensym("right"), 0, nullptr);
    outlet_anything(x->outlets[1], gensym("middle"), 0, nullptr);
    outlet_bang(x->outlets[0]);
}

// Argc is narrowed to int16_t for outlet_list.
void testobj_list(testobj_instance *x, symbol *s, int32_t argc, atom *argv) {
    outlet_list(x->outlets[0], s, static_cast<int16_t>(argc), argv);
}

void testobj_anything(testobj_instance *x, symbol *s, int32_t argc, atom *argv) {
    object_post(x, "anything %s with %ld arguments at inlet %ld", s->s_name, static_cast<long>(argc),
                static_cast<long>(proxy_getinlet(x)));
    outlet_anything(x->outlets[0], s, static_cast<int16_t>(argc), argv);
}

// Checks that a typed method gets a float, a symbol and a long in that order.
void testobj_mix(testobj_instance *x, double a, symbol *s, int32_t n) {
    object_post(x, "mix %g %s %ld", a, s->s_name, static_cast<long>(n));
}

// Posts only to show a private method was reached.
void testobj_hidden(testobj_instance *x, void *, int32_t, int32_t, void *) { object_post(x, "hidden called"); }

// Sets the element twice before it can run, so a test can count how many "deferred" lines two sets
// give.
void testobj_defer(testobj_instance *x) {
    qelem_set(x->deferred);
    qelem_set(x->deferred);
    object_post(x, "defer set");
}

// Object_register gives back something other than x when another object already holds the name.
void testobj_register(testobj_instance *x, symbol *name) {
    if (object_register(testobj_space, name, x) != x)
        object_error(x, "name %s is taken", name->s_name);
}

// Fails when nothing is registered under name or attaching reports an error; once attached, x's
// notify method receives the other object's notifications.
void testobj_watch(testobj_instance *x, symbol *name) {
    void *other = object_findregistered(testobj_space, name);
    if (!other || object_attach_byptr(x, other) != err_none)
        object_error(x, "cannot watch %s", name->s_name);
}

void testobj_unwatch(testobj_instance *x, symbol *name) {
    if (void *other = object_findregistered(testobj_space, name))
        object_detach_byptr(x, other);
}

// For attr_modified with data, data is the attribute and its name is posted; any other message
// posts an empty detail; sender is not used.
int32_t testobj_notify(testobj_instance *x, symbol *s, symbol *msg, void *sender, void *data) {
    symbol *detail = gensym("");
    if (msg == gensym("attr_modified") && data)
        detail = static_cast<symbol *>(object_method(data, gensym("getname")));
    object_post(x, "notified by %s: %s %s", s->s_name, msg->s_name, detail->s_name);
    (void)sender;
    return 0;
}

// Three console lines: one tied to x, one tied to no object, and a plain post whose %% prints a
// literal percent sign.
void testobj_complain(testobj_instance *x) {
    object_error(x, "something went wrong: %s", "detail");
    error("testobj: a line of no object");
    post("a plain line with 100%% of its %s", "text");
}

// Inlet texts only for indices below the clamped count, outlet text only for index 0; any other
// query leaves text as it was.
void testobj_assist(testobj_instance *x, void *, int32_t kind, int32_t index, char *text) {
    if (kind == assist_inlet && index < x->inlets)
        snprintf_zero(text, 256, "inlet %ld", static_cast<long>(index));
    else if (kind == assist_outlet && index == 0)
        strncpy_zero(text, "left outlet", 256);
}

// Inlet 1 gets flag 0, every other inlet 1.
void testobj_inletinfo(testobj_instance *, void *, int32_t inlet, char *flag) { *flag = inlet == 1 ? 0 : 1; }

// A class whose constructor gives no object after making parts of one: the
// host releases the instance.
struct testfail_instance {
    object_header header;
    void *outlet;
    void *proxy;
    int32_t inlet_number;
};

// An outlet and a proxy are made before returning null, so releasing the instance must cope with
// those parts.
void *testfail_new(symbol *, int16_t, atom *) {
    auto *x = static_cast<testfail_instance *>(object_alloc(testfail_class));
    if (!x)
        return nullptr;
    x->outlet = outlet_new(x, nullptr);
    x->proxy = proxy_new(x, 1, &x->inlet_number);
    error("testfail: refusing to be made");
    return nullptr;
}

// Frees the proxy made before the refusal; the outlet is not freed here.
void testfail_free(testfail_instance *x) {
    if (x->proxy)
        freeobject(x->proxy);
}

} // namespace

extern "C" QUARN_EXPORT int main(void) {
    // Set first, since register, watch and unwatch look names up in this namespace.
    testobj_space = gensym("testobj");
    class_record *c = class_new("testobj", QUARN_METHOD(testobj_new), QUARN_METHOD(testobj_free),
                                sizeof(testobj_instance), nullptr, argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(testobj_int), "int", argtype_long, argtype_end);
    class_addmethod(c, QUARN_METHOD(testobj_float), "float", argtype_float, argtype_end);
    class_addmethod(c, QUARN_METHOD(testobj_bang), "bang", argtype_end);
    class_addmethod(c, QUARN_METHOD(testobj_list), "list", argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(testobj_anything), "anything", argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(testobj_mix), "mix", argtype_float, argtype_symbol, argtype_long, argtype_end);
    class_addmethod(c, QUARN_METHOD(testobj_hidden), "hidden", argtype_private, argtype_end);
    class_addmethod(c, QUARN_METHOD(testobj_defer), "defer", argtype_end);
    class_addmethod(c, QUARN_METHOD(testobj_register), "register", argtype_symbol, argtype_end);
    class_addmethod(c, QUARN_METHOD(testobj_watch), "watch", argtype_symbol, argtype_end);
    class_addmethod(c, QUARN_METHOD(testobj_unwatch), "unwatch", argtype_symbol, argtype_end);
    class_addmethod(c, QUARN_METHOD(testobj_notify), "notify", argtype_private, argtype_end);
    class_addmethod(c, QUARN_METHOD(testobj_complain), "complain", argtype_end);
    class_addmethod(c, QUARN_METHOD(testobj_assist), "assist", argtype_private, argtype_end);
    class_addmethod(c, QUARN_METHOD(testobj_inletinfo), "inletinfo", argtype_private, argtype_end);

    void *gain = attr_offset_new("gain", gensym("float64"), 0, nullptr, nullptr, offsetof(testobj_instance, gain));
    class_addattr(c, gain);
    // Installs testobj_gain_set as the setter, so every gain change posts a line.
    object_method(class_attr_get(c, gensym("gain")), gensym("setmethod"), gensym("set"), testobj_gain_set);
    // Clips gain to 0..10 at both ends.
    attr_addfilter_clip(gain, 0.0, 10.0, 1, 1);
    class_attr_addattr_format(c, "gain", "label", gensym("symbol"), 0, "s", gensym_tr("Gain"));

    // The sticky category "Behavior" goes on attributes added while it is set: mode and values get
    // it, flag does not.
    class_sticky(c, gensym("sticky_attr"), gensym("category"), attribute_new_parse("category", nullptr, 0, "Behavior"));
    class_addattr(c, attr_offset_new("mode", gensym("symbol"), 0, nullptr, nullptr, offsetof(testobj_instance, mode)));
    class_addattr(c, attr_offset_array_new("values", gensym("long"), 4, 0, nullptr, nullptr,
                                           offsetof(testobj_instance, values_count), offsetof(testobj_instance, values)));
    class_sticky_clear(c, gensym("sticky_attr"), gensym("category"));
    // Values defaults to two elements, 1 and 2.
    class_attr_addattr_parse(c, "values", "default", gensym("long"), 0, "1 2");
    void *flag = attr_offset_new("flag", gensym("char"), 0, nullptr, nullptr, offsetof(testobj_instance, flag));
    class_addattr(c, flag);
    // Flag is clipped to 0..1 and styled as an on/off switch.
    attr_addfilter_clip(flag, 0, 1, 1, 1);
    class_attr_addattr_parse(c, "flag", "style", gensym("symbol"), 0, "onoff");
    class_register(gensym("box"), c);
    testobj_class = c;

    // Registered in the box namespace like testobj so a case can try to make one and see the
    // refusal.
    class_record *f = class_new("testfail", QUARN_METHOD(testfail_new), QUARN_METHOD(testfail_free),
                                sizeof(testfail_instance), nullptr, argtype_list, argtype_end);
    class_register(gensym("box"), f);
    testfail_class = f;

    // The further classes are registered after testobj and testfail; main always returns 0.
    specimen_setup();
    uitest_setup();
    return 0;
}
