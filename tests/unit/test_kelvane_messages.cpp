// kelvane's messages where a script cannot reach: "tostring" with the
// caller's own buffer, "notify" sent straight to the box, "key" with its
// answer, the effective display style itself, a target class whose
// attribute is read-only, and the repaints that the focus asks for.
#include "internal.h"
#include "kelvane.h"
#include "ui_internal.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

using namespace quarn;

namespace {

// A target of another class: "level" is read-only here (writable on a
// specimen), "gain" writable; reading "gain" is counted, so that a test
// sees whether a paint (which reads the first target's value) took place.
struct twin_instance {
    object_header ob;
    int32_t level;
    double gain;
};

int gain_reads = 0;

int32_t twin_gain_get(twin_instance *x, void *, int32_t *argc, atom **argv)
{
    ++gain_reads;
    if (*argv == nullptr || *argc < 1)
        *argv = static_cast<atom *>(sysmem_newptr(sizeof(atom)));
    *argc = 1;
    atom_setfloat(*argv, x->gain);
    return 0;
}

class_record *twin_class()
{
    static class_record *c = [] {
        class_record *c = class_new("kelvane_twin", nullptr, nullptr, sizeof(twin_instance), nullptr,
                                    argtype_list, argtype_end);
        class_addattr(c, attr_offset_new("level", gensym("long"), attr_set_opaque_user, nullptr, nullptr,
                                         offsetof(twin_instance, level)));
        class_addattr(c, attr_offset_new("gain", gensym("float64"), 0, QUARN_METHOD(twin_gain_get), nullptr,
                                         offsetof(twin_instance, gain)));
        return c;
    }();
    return c;
}

class KelvaneMessages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::vector<std::string> errors;
        load_plugin_folders({QUARN_SHIPPED_PLUGIN_DIR, QUARN_TEST_PLUGIN_DIR}, &errors);
        console_set_sink(nullptr); // lines are kept for console_take
    }
    void SetUp() override
    {
        k = static_cast<kelvane_instance *>(make("kelvane"));
        ASSERT_NE(k, nullptr);
    }
    void TearDown() override
    {
        ui::focus(nullptr);
        for (void *x : made)
            object_free(x);
        run_queue();
        console_take();
    }

    void *make(const char *class_name)
    {
        bool unknown = false;
        void *x = box_new(gensym(class_name), 0, nullptr, &unknown);
        if (x)
            made.insert(made.begin(), x); // freed newest first
        run_queue();
        return x;
    }
    void *make_twin()
    {
        void *x = object_alloc(twin_class());
        if (x)
            made.insert(made.begin(), x);
        return x;
    }
    void cord(void *target)
    {
        ASSERT_EQ(connect(k, 0, target, 0), err_none);
        run_queue();
    }
    // Sets an attribute from message text, as `attr` does in a script.
    static void set(void *x, const char *name, const char *text)
    {
        std::vector<atom> atoms;
        parse_text(text, atoms);
        object_attr_setvalueof(x, gensym(name), static_cast<int32_t>(atoms.size()),
                               atoms.empty() ? nullptr : atoms.data());
        run_queue();
    }
    std::string field_text()
    {
        ui::TextFieldView view;
        EXPECT_TRUE(ui::text_field_view(k, &view));
        return view.text;
    }
    intptr_t notify(symbol *message, void *sender, void *data)
    {
        return reinterpret_cast<intptr_t>(
            object_method(k, gensym("notify"), gensym("sender"), message, sender, data));
    }

    kelvane_instance *k = nullptr;
    std::vector<void *> made;
    common_symbols_table *cs = common_symbols_gettable();
};

TEST_F(KelvaneMessages, TostringLeavesTheBufferOfNoValueAndCutsALongText)
{
    // No target: the caller's buffer stays exactly as it was.
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';
    const std::string before = buffer;
    object_method(k, gensym("tostring"), buffer, static_cast<int32_t>(sizeof buffer));
    EXPECT_EQ(std::string(buffer), before);

    // A whole-value text longer than the buffer: cut to size - 1 bytes and
    // ended, nothing written past them; the text field gets it whole.
    void *s = make("specimen");
    cord(s);
    const std::string long_title(600, 't');
    set(k, "attr", "title");
    set(s, "title", long_title.c_str());
    std::memset(buffer, '#', sizeof buffer);
    object_method(k, gensym("tostring"), buffer, static_cast<int32_t>(16));
    EXPECT_EQ(std::string(buffer), std::string(15, 't'));
    EXPECT_EQ(buffer[16], '#');
    EXPECT_EQ(field_text(), long_title);
}

TEST_F(KelvaneMessages, AddedOrDeletedAttributesResolveTheStyleAgain)
{
    void *s = make("specimen");
    set(s, "steps", "1");
    cord(s);
    set(k, "attr", "steps");
    EXPECT_EQ(k->display_style, style_int);
    // A changed value alone resolves nothing.
    set(s, "steps", "1 2 3");
    EXPECT_EQ(k->display_style, style_int);
    EXPECT_EQ(notify(cs->s_attr_added, s, nullptr), 0);
    EXPECT_EQ(k->display_style, style_multi_int);
    EXPECT_EQ(k->element_count, 3);
    set(s, "steps", "5");
    EXPECT_EQ(notify(cs->s_attr_deleted, s, nullptr), 0);
    EXPECT_EQ(k->display_style, style_int);
    EXPECT_EQ(k->element_count, 1);
}

TEST_F(KelvaneMessages, AttributeNotificationNeedsItsDataAndFreeingNeedsAListedSender)
{
    void *s = make("specimen");
    void *other = make("specimen");
    cord(s);
    set(k, "attr", "level");
    set(s, "level", "7");
    EXPECT_EQ(field_text(), "7");

    // Without data the notification is passed on: no refresh follows.
    object_method(jbox_get_textfield(&k->box), cs->s_settext, "stale");
    EXPECT_EQ(notify(cs->s_attr_modified, s, nullptr), 0);
    run_queue();
    EXPECT_EQ(field_text(), "stale");
    // With the attribute object of "attr" it refreshes the text.
    EXPECT_EQ(notify(cs->s_attr_modified, s, object_attr_get(s, gensym("level"))), 0);
    run_queue();
    EXPECT_EQ(field_text(), "7");

    // A freeing notification from an object not listed changes nothing.
    EXPECT_EQ(notify(cs->s_free, other, nullptr), 0);
    ASSERT_EQ(linklist_getsize(k->targets), 1);
    EXPECT_EQ(linklist_getindex(k->targets, 0), s);
}

TEST_F(KelvaneMessages, ForcedCheckboxOnAFirstTargetWithoutTheAttribute)
{
    void *s = make("specimen");
    cord(s);
    set(k, "attr", "nosuch");
    EXPECT_EQ(k->display_style, style_text);
    set(k, "displaymode", "8");
    EXPECT_EQ(k->display_style, style_checkbox);
    set(k, "displaymode", "0");
    EXPECT_EQ(k->display_style, style_text);
}

TEST_F(KelvaneMessages, ArrowsOnAnEmptyValueTakeTheKeyAndWriteNothing)
{
    void *s = make("specimen");
    cord(s);
    set(k, "attr", "steps");
    set(k, "displaymode", "1");
    for (int32_t code : {keycode_up, keycode_down}) {
        intptr_t taken = reinterpret_cast<intptr_t>(
            object_method(k, gensym("key"), nullptr, code, static_cast<int32_t>(0), static_cast<int32_t>(0)));
        EXPECT_EQ(taken, 1) << code;
    }
    int32_t argc = -1;
    atom *argv = nullptr;
    ASSERT_EQ(object_attr_getvalueof(s, gensym("steps"), &argc, &argv), err_none);
    EXPECT_EQ(argc, 0);
    sysmem_freeptr(argv);
}

TEST_F(KelvaneMessages, AnAttributeWritableOnOneTargetOnlyIsNotOffered)
{
    // The specimen offers "level" and "gain"; the twin's "level" is
    // read-only, so only "gain" is shared.
    void *s = make("specimen");
    void *twin = make_twin();
    ASSERT_NE(twin, nullptr);
    cord(s);
    cord(twin);
    console_take();
    ui::queue_menu_dismissal();
    ui::mouse(k, ui::Mouse::Down, point{50, 10}, 0);
    ui::mouse(k, ui::Mouse::Up, point{50, 10}, 0);
    std::string menu;
    for (const ConsoleLine &line : console_take()) {
        if (line.text.find("menu at") != std::string::npos)
            menu = line.text;
    }

    EXPECT_NE(menu.find(": Gain"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("Level"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("|"), std::string::npos) << menu; // one entry
}

TEST_F(KelvaneMessages, FocusRepaintsOnlyWhereTheNumberTriangleShows)
{
    // Two targets: every paint compares their values, so it reads "gain".
    for (int i = 0; i < 2; ++i) {
        void *twin = make_twin();
        ASSERT_NE(twin, nullptr);
        cord(twin);
    }
    set(k, "attr", "gain");
    auto painted = [&](void *box) {
        run_queue();
        gain_reads = 0;
        ui::focus(box);
        run_queue();
        return gain_reads > 0;
    };
    run_queue();
    gain_reads = 0;
    ASSERT_TRUE(ui::paint_offscreen(k));
    ASSERT_GT(gain_reads, 0); // what the test relies on
    struct Case {
        const char *displaymode;
        int32_t style;
        bool gained, lost;
    } cases[] = {
        {"0", style_float, true, true},       // a single number
        {"3", style_multi_int, false, true},  // a row of numbers: only losing repaints
        {"8", style_checkbox, false, false},  // no triangle
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("displaymode ") + c.displaymode);
        set(k, "displaymode", c.displaymode);
        ASSERT_EQ(k->display_style, c.style);
        EXPECT_EQ(painted(k), c.gained);
        EXPECT_EQ(k->has_focus, 1);
        EXPECT_EQ(painted(nullptr), c.lost);
        EXPECT_EQ(k->has_focus, 0);
    }
}

} // namespace
