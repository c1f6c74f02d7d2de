// The kelvane classes as the host's attribute inspector sees them, beyond
// what `quarn help` lists: which attributes are basic, painted, saved, their
// styles and enumerations; and the menu-entry class kelvane_item.
#include "internal.h"
#include "kelvane.h"
#include "ui_internal.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace quarn;

namespace {

// Each test gets a fresh kelvane box made with no arguments, so it carries only its class
// defaults. The plug-in folders are loaded once for the whole suite.
class KelvaneClass : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::vector<std::string> errors;
        // Load errors are gathered into a local vector and not looked at again. A kelvane class
        // that failed to load shows up instead as the null-box assertion in SetUp.
        load_plugin_folders({QUARN_SHIPPED_PLUGIN_DIR, QUARN_TEST_PLUGIN_DIR}, &errors);
        // The sink drops every console line so tests run quiet. menu_entries swaps it out for a
        // moment so it can read the lines a click produces.
        console_set_sink([](const ConsoleLine &) {});
    }
    void SetUp() override
    {
        bool unknown = false;
        box = box_new(gensym("kelvane"), 0, nullptr, &unknown);
        ASSERT_NE(box, nullptr);
    }
    void TearDown() override { object_free(box); }

    // An attribute-attribute's value as text, or "(none)".
    std::string property(const char *attribute, const char *name)
    {
        // A box with no attribute of that name gives "(no attribute)". This keeps that case apart
        // from "(none)", which means the attribute exists but lacks that attribute-attribute.
        void *a = object_attr_get(box, gensym(attribute));
        if (a == nullptr)
            return "(no attribute)";
        int32_t count = 0;
        atom *atoms = nullptr;
        if (object_attr_getvalueof(a, gensym(name), &count, &atoms) != err_none)
            return "(none)";
        // Values come back space-separated with multi-word entries quoted, which is the form the
        // Enumerations test compares against.
        std::string text = atoms_to_text(count, atoms, gettext_flags_default);
        sysmem_freeptr(atoms);
        return text;
    }

    void *box = nullptr;
};

// These are the eighteen names every property loop walks. An attribute left out of this list is
// checked by none of those loops.
const char *const all_attributes[] = {
    "attr",    "bordercolor", "bgcolor", "bgcolor2",   "arrowcolor",  "textcolor",
    "tricolor", "htricolor",  "orientation", "align",  "rounded",     "lock",
    "text_width", "showcaption", "displaymode", "attrfilter", "attr_display", "menu_display"};

TEST_F(KelvaneClass, EveryAttributeSavedAndAllButTwoPainted)
{
    for (const char *name : all_attributes) {
        EXPECT_EQ(property(name, "save"), "1") << name;
        // Only orientation and showcaption are expected to have no paint attribute-attribute at
        // all; every other name must report "1".
        bool unpainted = std::string(name) == "orientation" || std::string(name) == "showcaption";
        EXPECT_EQ(property(name, "paint"), unpainted ? "(none)" : "1") << name;
    }
}

TEST_F(KelvaneClass, BasicStylesAndCategories)
{
    // Any name in all_attributes that is absent from this map must have no basic
    // attribute-attribute, not a "0".
    const std::map<std::string, std::string> basic = {{"bgcolor", "1"},   {"orientation", "1"},
                                                      {"align", "1"},     {"lock", "1"},
                                                      {"showcaption", "1"}, {"displaymode", "1"}};
    for (const char *name : all_attributes) {
        auto it = basic.find(name);
        EXPECT_EQ(property(name, "basic"), it == basic.end() ? "(none)" : it->second) << name;
    }
    const std::map<std::string, std::string> styles = {
        {"bordercolor", "rgba"}, {"bgcolor", "rgba"},       {"bgcolor2", "rgba"},
        {"arrowcolor", "rgba"},  {"textcolor", "rgba"},     {"tricolor", "rgba"},
        {"htricolor", "rgba"},   {"orientation", "enumindex"}, {"align", "enumindex"},
        {"lock", "onoff"},       {"showcaption", "onoff"},  {"displaymode", "enumindex"},
        {"attr_display", "enumindex"}, {"menu_display", "enumindex"}};
    for (const char *name : all_attributes) {
        auto it = styles.find(name);
        EXPECT_EQ(property(name, "style"), it == styles.end() ? "(none)" : it->second) << name;
    }
    EXPECT_EQ(property("textcolor", "category"), "Color");
    EXPECT_EQ(property("align", "category"), "Text");
    EXPECT_EQ(property("rounded", "category"), "Appearance");
    // These five have no category, unlike the three checked just above.
    for (const char *name : {"attr", "displaymode", "attrfilter", "attr_display", "menu_display"})
        EXPECT_EQ(property(name, "category"), "(none)") << name;
}

TEST_F(KelvaneClass, Enumerations)
{
    EXPECT_EQ(property("orientation", "enumvals"), "Horizontal Vertical");
    EXPECT_EQ(property("align", "enumvals"), "Left Center Right");
    EXPECT_EQ(property("attr_display", "enumvals"), "Name Label");
    EXPECT_EQ(property("menu_display", "enumvals"), "Label Name \"Label & Attribute\"");
    EXPECT_EQ(property("displaymode", "enumvals"),
              "Automatic \"Single Number (int)\" \"Single Number (float)\" \"Multi Number (int)\" "
              "\"Multi Number (float)\" List \"Color (RGBA)\" \"Color (ARGB)\" Checkbox");
}

TEST_F(KelvaneClass, NewBoxRecord)
{
    // The box pointer is the instance record itself, so it can be cast and its fields read
    // directly. The fields are checked as the constructor leaves them, before any target is
    // connected.
    auto *x = static_cast<kelvane_instance *>(box);
    EXPECT_EQ(x->box.b_user, x);
    EXPECT_EQ(x->orientation, 0);
    EXPECT_EQ(x->element_index, -1);
    EXPECT_EQ(x->element_count, 0);
    EXPECT_EQ(x->display_style, style_text);
    EXPECT_EQ(x->saved_text_width, 100);
    EXPECT_EQ(x->picker_open, 0);
    EXPECT_NE(x->color_proxy, nullptr);
    EXPECT_EQ(class_is_ui(object_class(box)), 1);
}

TEST_F(KelvaneClass, MenuEntryCountsFromOne)
{
    // The item counts from 1 and each "inc" adds one, so two calls give 1 + 2 = 3.
    void *item = object_new_typed(gensym("nobox"), gensym("kelvane_item"), 0, nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(static_cast<kelvane_item_instance *>(item)->count, 1);
    object_method(item, gensym("inc"));
    object_method(item, gensym("inc"));
    EXPECT_EQ(static_cast<kelvane_item_instance *>(item)->count, 3);
    object_attr_setsym(item, gensym("name"), gensym("size"));
    EXPECT_EQ(object_attr_getsym(item, gensym("name")), gensym("size"));
    object_free(item);
}

// A user-interface class of the test's own with one attribute that carries
// the host's user-interface-only mark ("knob") and one that does not.
struct ui_target {
    box_header box;
    int32_t level;
    // This is the one attribute that register_ui_target marks as user-interface-only.
    int32_t knob;
};
class_record *ui_target_class;

void *ui_target_new(symbol *, int16_t argc, atom *argv)
{
    // The constructor needs a dictionary among its arguments and returns nullptr without one.
    dictionary *state = object_dictionaryarg(argc, argv);
    if (!state)
        return nullptr;
    auto *x = static_cast<ui_target *>(object_alloc(ui_target_class));
    if (!x)
        return nullptr;
    // Order matters here: the box header is set up before attributes are applied from the
    // dictionary, and jbox_ready comes only after they are set.
    jbox_new(&x->box, 0, argc, argv);
    x->box.b_user = x;
    attr_dictionary_process(x, state);
    jbox_ready(&x->box);
    return x;
}

void ui_target_free(ui_target *x) { jbox_free(&x->box); }

void register_ui_target()
{
    // The class is registered at most once per process, since every test after the first finds the
    // static pointer already set.
    if (ui_target_class)
        return;
    common_symbols_table *cs = common_symbols_gettable();
    class_record *c = class_new("kelvane_ui_target", QUARN_METHOD(ui_target_new),
                                QUARN_METHOD(ui_target_free), sizeof(ui_target), nullptr,
                                argtype_list, argtype_end);
    c->c_flags |= class_flag_saved_state;
    jbox_initclass(c, 0);
    class_addattr(c, attr_offset_new("level", cs->s_long, 0, nullptr, nullptr, offsetof(ui_target, level)));
    class_addattr(c, attr_offset_new("knob", cs->s_long, 0, nullptr, nullptr, offsetof(ui_target, knob)));
    // Only knob gets the uionly attribute-attribute with value 1, which makes level the unmarked
    // control.
    class_attr_addattr_parse(c, "knob", cs->s_uionly->s_name, cs->s_long, 0, "1");
    class_register(cs->s_box, c);
    ui_target_class = c;
}

// The entries of the menu a click on the label of box pops up.
std::string menu_entries(void *box)
{
    // A null sink keeps lines so console_take can return them. The first take empties older lines,
    // so only the click's lines are searched.
    console_set_sink(nullptr); // keep the lines
    console_take();
    // A press and release at (50, 10) fall on the label, which pops up the attribute menu.
    ui::mouse(box, ui::Mouse::Down, point{50, 10}, 0);
    ui::mouse(box, ui::Mouse::Up, point{50, 10}, 0);
    std::vector<ConsoleLine> lines = console_take();
    console_set_sink([](const ConsoleLine &) {});
    for (const ConsoleLine &line : lines) {
        size_t at = line.text.find(": menu at ");
        // The entries start after the next ": " past the marker. For example, "...: menu at 3 4:
        // knob | level" gives "knob | level".
        if (at != std::string::npos)
            return line.text.substr(line.text.find(": ", at + 2) + 2);
    }
    return "(no popup)";
}

TEST_F(KelvaneClass, UserInterfaceOnlyNamesOnlyOnUserInterfaceTargets)
{
    register_ui_target();
    bool unknown = false;
    void *ui_box = box_new(gensym("kelvane_ui_target"), 0, nullptr, &unknown);
    void *plain = box_new(gensym("specimen"), 0, nullptr, &unknown);
    ASSERT_TRUE(ui_box && plain);
    atom names[3];
    atom_setsym(names + 0, gensym("knob"));
    atom_setsym(names + 1, gensym("level"));
    atom_setsym(names + 2, gensym("uionly"));
    // The filter names knob, level and uionly. Both targets are then checked against this same
    // filter.
    object_attr_setvalueof(box, gensym("attrfilter"), 3, names);

    // The first target is a user-interface box: its marked name is offered.
    ASSERT_EQ(connect(box, 0, ui_box, 0), err_none);
    // On a user-interface target, both names pass the filter and are shown by name.
    EXPECT_EQ(menu_entries(box), "knob | level");
    disconnect(box, 0, ui_box, 0);
    // A first target that is no user-interface box: the marked name is not.
    ASSERT_EQ(connect(box, 0, plain, 0), err_none);
    // With a plain first target, the marked knob is dropped and only the level entry is offered.
    EXPECT_EQ(menu_entries(box), "Level");
    disconnect(box, 0, plain, 0);

    object_free(plain);
    object_free(ui_box);
}

} // namespace
