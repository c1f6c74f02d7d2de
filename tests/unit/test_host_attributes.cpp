// Attributes: declaration, attribute-attributes, clip filters, setters,
// sticky properties and creation arguments.
#include "internal.h"

#include <gtest/gtest.h>

using namespace quarn;

namespace {

// Loads the test plugin on first use only. The static flag is set even when loading fails, so a
// failed load is reported once and not retried. The text is then parsed into atoms and passed to
// box_new as the creation arguments for testobj.
void *make(const char *text) {
    static bool loaded = false;
    if (!loaded) {
        std::string why;
        EXPECT_TRUE(load_plugin(std::string(QUARN_TEST_PLUGIN_DIR) + "/testobj.kbx", &why)) << why;
        loaded = true;
    }
    std::vector<atom> args;
    parse_text(text, args);
    return box_new(gensym("testobj"), static_cast<int32_t>(args.size()), args.data(), nullptr);
}

// On success the getter hands back an atom array, which is freed with sysmem_freeptr once it is
// turned into text. Any failed lookup reads as "(none)".
std::string value_text(void *x, const char *name) {
    int32_t argc = 0;
    atom *argv = nullptr;
    if (object_attr_getvalueof(x, gensym(name), &argc, &argv) != err_none)
        return "(none)";
    std::string t = atoms_to_text(argc, argv, 0);
    sysmem_freeptr(argv);
    return t;
}

// attr_args_offset counts the atoms before the first @name: "3 x" gives 2, and an empty list gives
// 0. Each @name takes every atom up to the next @name, so values gets all three numbers.
TEST(Attributes, CreationArgumentsFollowTypedArguments) {
    // Empties the console so that the lines checked below come from this creation only.
    console_take();
    EXPECT_EQ(attr_args_offset(0, nullptr), 0);
    std::vector<atom> args;
    parse_text("3 x @mode fast @values 7 8 9 @gain 2.5", args);
    EXPECT_EQ(attr_args_offset(static_cast<int16_t>(args.size()), args.data()), 2);
    void *x = make("3 x @mode fast @values 7 8 9 @gain 2.5");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(inlet_count(x), 3);
    EXPECT_EQ(value_text(x, "mode"), "fast");
    EXPECT_EQ(value_text(x, "values"), "7 8 9");
    EXPECT_EQ(value_text(x, "gain"), "2.5");
    // Only the gain setter posts. Its line comes before the creation message, and mode and values
    // add none.
    auto lines = console_take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(format_line(lines[0]), "[post testobj] gain set to 2.5"); // through the bound setter
    EXPECT_EQ(format_line(lines[1]), "[post testobj] created with 3 inlets");
    object_free(x);
}

// Each case sets one value and reads it back. gain is clipped to 0..10, so -3 gives 0. and 25
// gives 10. flag is clipped to 0..1, so 7 gives 1 and -1 gives 0.
TEST(Attributes, ClipFiltersRunBeforeTheSetter) {
    void *x = make("");
    struct Case {
        const char *name;
        double in;
        const char *stored;
    } cases[] = {{"gain", -3, "0."}, {"gain", 25, "10."}, {"gain", 4.5, "4.5"}, {"flag", 7, "1"}, {"flag", -1, "0"}};
    for (const Case &c : cases) {
        atom a;
        atom_setfloat(&a, c.in);
        // flag gets an integer atom and gain a float, so the stored text shows each type: 0. for
        // gain, 0 for flag.
        if (std::string(c.name) == "flag")
            atom_setlong(&a, static_cast<int32_t>(c.in));
        object_attr_setvalueof(x, gensym(c.name), 1, &a);
        EXPECT_EQ(value_text(x, c.name), c.stored) << c.name << " " << c.in;
    }
    console_take();
    object_free(x);
}

// values keeps at most four atoms: six in gives the first four, and zero in empties it. An
// attribute the object lacks gives err_not_found, and flag reads 0 on a fresh object.
TEST(Attributes, ArraysKeepTheirCountAndBound) {
    void *x = make("");
    symbol *syms[2] = {gensym("a"), gensym("b")};
    EXPECT_EQ(object_attr_setsym(x, gensym("mode"), gensym("slow")), err_none);
    EXPECT_EQ(object_attr_getsym(x, gensym("mode")), gensym("slow"));
    std::vector<atom> many;
    parse_text("1 2 3 4 5 6", many);
    object_attr_setvalueof(x, gensym("values"), 6, many.data());
    EXPECT_EQ(value_text(x, "values"), "1 2 3 4"); // never past the bound
    object_attr_setvalueof(x, gensym("values"), 0, nullptr);
    EXPECT_EQ(value_text(x, "values"), "");
    EXPECT_EQ(object_attr_setsym_array(x, gensym("nothing"), 2, syms), err_not_found);
    EXPECT_EQ(object_attr_getlong(x, gensym("flag")), 0);
    console_take();
    object_free(x);
}

TEST(Attributes, AttributeObjectsAnswerTheirProperties) {
    void *x = make("");
    int32_t count = 0;
    symbol **names = nullptr;
    ASSERT_EQ(object_attr_getnames(x, &count, &names), err_none);
    std::vector<std::string> got;
    for (int32_t i = 0; i < count; ++i)
        got.push_back(names[i]->s_name);
    sysmem_freeptr(names);
    // The names come in a fixed order. Only the array is freed, not the symbols in it.
    EXPECT_EQ(got, (std::vector<std::string>{"gain", "mode", "values", "flag"}));

    // object_attr_get returns the attribute object itself. It answers gettype and getname, and it
    // holds properties of its own such as label, category, style and default.
    void *gain = object_attr_get(x, gensym("gain"));
    EXPECT_EQ(object_method(gain, gensym("gettype")), gensym("float64"));
    EXPECT_EQ(object_method(gain, gensym("getname")), gensym("gain"));
    EXPECT_EQ(object_attr_getsym(gain, gensym("label")), gensym("Gain"));
    // Sticky category: on for mode and values only.
    EXPECT_EQ(object_attr_getsym(gain, gensym("category")), gensym(""));
    EXPECT_EQ(object_attr_getsym(object_attr_get(x, gensym("mode")), gensym("category")), gensym("Behavior"));
    EXPECT_EQ(object_attr_getsym(object_attr_get(x, gensym("values")), gensym("category")), gensym("Behavior"));
    EXPECT_EQ(object_attr_getsym(object_attr_get(x, gensym("flag")), gensym("category")), gensym(""));
    EXPECT_EQ(object_attr_getsym(object_attr_get(x, gensym("flag")), gensym("style")), gensym("onoff"));
    EXPECT_EQ(value_text(object_attr_get(x, gensym("values")), "default"), "1 2");
    // getsize comes back as a pointer-sized value, and 4 matches the cap on values seen above.
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(object_attr_get(x, gensym("values")), gensym("getsize"))), 4);
    EXPECT_TRUE(object_attr_usercanset(x, gensym("gain")));
    console_take();
    object_free(x);
}

TEST(Attributes, ParsedPropertiesTakeTheTypeGiven) {
    void *x = make("");
    class_record *c = object_class(x);
    void *gain = object_attr_get(x, gensym("gain"));
    // The atoms' type letters (l integer, f float, s symbol) and their text.
    struct Case {
        const char *type; // null: none given
        const char *text;
        const char *kinds;
        const char *stored;
    } cases[] = {
        {"long", "8 2.5 word", "lls", "8 2 word"}, {"char", "1.", "l", "1"},
        {"float64", "8 100", "ff", "8. 100."},     {"float32", "3", "f", "3."},
        {"symbol", "7 1.5 word", "sss", "\"7\" \"1.5\" word"}, {"atom", "8 2.5", "lf", "8 2.5"},
        {nullptr, "8 2.5", "lf", "8 2.5"},
    };
    // Each case replaces the typed_probe property on gain's attribute object and reads it back.
    // long truncates 2.5 to 2, symbol turns numbers into quoted symbols, and atom or no type keeps
    // the parsed types.
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.type ? k.type : "(none)") + " " + k.text);
        ASSERT_EQ(class_attr_addattr_parse(c, "gain", "typed_probe", k.type ? gensym(k.type) : nullptr, 0, k.text),
                  err_none);
        int32_t argc = 0;
        atom *argv = nullptr;
        ASSERT_EQ(object_attr_getvalueof(gain, gensym("typed_probe"), &argc, &argv), err_none);
        std::string kinds;
        for (int32_t i = 0; i < argc; ++i)
            kinds += argv[i].a_type == atomtype_long ? 'l' : argv[i].a_type == atomtype_float ? 'f' : 's';
        EXPECT_EQ(kinds, k.kinds);
        EXPECT_EQ(atoms_to_text(argc, argv, 0), k.stored);
        sysmem_freeptr(argv);
    }
    console_take();
    object_free(x);
}

// An unknown @name is reported and skipped together with its value. The attributes after it are
// still set.
TEST(Attributes, UnknownAttributeArgumentIsReported) {
    console_take();
    void *x = make("@colour red @mode m");
    auto lines = console_take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(format_line(lines[0]), "[error testobj] no attribute named \"colour\"");
    EXPECT_EQ(value_text(x, "mode"), "m");
    object_free(x);
}

} // namespace
