// kelvane: a user-interface box that inspects one attribute of the objects
// its outlet is corded to, shows the first one's value and writes every value
// it receives, or the user edits, into all of them. kelvane_item is one entry
// of its attribute menu.
//
// This file registers both classes; the handlers live in one source per
// concern (see kelvane.h).
#include "kelvane.h"

#include <stddef.h>

// Set once by main when it registers the box class; the handlers create their instances from it.
class_record *kelvane_class;
// Set by declare_item_class once that class is registered; kelvane_item_new and the menu code
// depend on it.
class_record *kelvane_item_class;
// Every declaration below reads ready-made symbols from this table, so main loads it before it
// declares anything.
common_symbols_table *kelvane_symbols;
symbol *kelvane_sym_hidefromquickref;
// The symbols here and on the next lines are interned at the end of main, after both classes are
// registered.
symbol *kelvane_sym_tostring;
symbol *kelvane_sym_item;
symbol *kelvane_sym_createfont;
symbol *kelvane_sym_attr;
symbol *kelvane_sym_gettextptr;
symbol *kelvane_sym_insertboxtext;
symbol *kelvane_sym_endeditbox;

namespace {

// Flags box classes ask of the host: a user-interface box with a text field
// and the box font attributes.
constexpr int32_t kelvane_box_class_flags = 0x1c0800;

// One attribute of the box, as main declares it.
struct attribute_declaration {
    const char *name;
    const char *type;
    size_t offset;
    // A nonzero value makes the host store a fixed array of this many values: 4 for each colour
    // and kelvane_attrfilter_capacity (64) for "attrfilter".
    int32_t array_size;   // 0: a single value
    // Only "attrfilter" names a count field (attrfilter_count), so the host tracks how many of its
    // 64 slots are filled; 0 means every slot counts.
    size_t count_offset;  // arrays: the count field, 0 for a fixed count
    // When non-NULL, declare_attribute binds it as the attribute's set method through the
    // attribute object.
    method setter;        // NULL: the host stores the value
    const char *label;
    // The property the default text is stored under; every colour uses "defaultname", everything
    // else uses "default" except "showcaption".
    const char *default_key; // "default" or "defaultname"
    const char *default_text;
    bool basic;
    bool paint;
    const char *style;    // NULL: none
    const char *enumvals; // NULL: none
    // Set only on "textcolor" ("Color") and "align" ("Text"); it is added on top of the sticky
    // category that is on at that point.
    const char *category; // explicit category, NULL: only the sticky one
    // Names the host colour that class_parameter_register_default_color links this attribute to;
    // NULL, as for "bgcolor2", registers none.
    const char *host_colour;
    bool clip_low = false;  // values set through the attribute are clipped first
    bool clip_high = false;
    // For "rounded" the bounds 0 and 20 apply at both ends, so 25 is stored as 20; "text_width"
    // clips only from below, so 5 is stored as 14 and there is no upper bound.
    double low = 0, high = 0;
};

// Expands, for example for bgcolor, to {"bgcolor", "float64", offsetof(kelvane_instance, bgcolor),
// 4, 0, setter, "Background Color", "defaultname", "1. 1. 1. 1.", true, true, "rgba", NULL, NULL,
// "control_text_bg"}: a fixed array of four doubles that always repaints the box.
#define KELVANE_COLOUR(field, setter, label, def, basic, category, host)                      \
    {#field, "float64", offsetof(kelvane_instance, field), 4, 0, QUARN_METHOD(setter), label,  \
     "defaultname", def, basic, true, "rgba", NULL, category, host}

// The seven colours, declared under the sticky category "Color". The host's
// colour setter stores them; the text colour's own setter also hands it to
// the text field, which shows the value text.
const attribute_declaration kelvane_colours[] = {
    KELVANE_COLOUR(bordercolor, jgraphics_attr_setrgba, "Border Color", "0.5 0.5 0.5 1.", false,
                   NULL, "control_bg"),
    KELVANE_COLOUR(bgcolor, jgraphics_attr_setrgba, "Background Color", "1. 1. 1. 1.", true,
                   NULL, "control_text_bg"),
    KELVANE_COLOUR(bgcolor2, jgraphics_attr_setrgba, "Second Background Color",
                   "0.87 0.87 0.87 1.", false, NULL, NULL),
    KELVANE_COLOUR(arrowcolor, jgraphics_attr_setrgba, "Arrow Color", "0.22 0.22 0.22 1.",
                   false, NULL, "control_bg"),
    KELVANE_COLOUR(textcolor, kelvane_textcolor_set, "Text Color", "0. 0. 0. 1.", false,
                   "Color", "control_fg_on"),
    KELVANE_COLOUR(tricolor, jgraphics_attr_setrgba, "Triangle Color", "0.75 0.75 0.75 1.",
                   false, NULL, "control_bg"),
    KELVANE_COLOUR(htricolor, jgraphics_attr_setrgba, "Highlighted Triangle Color",
                   "0.87 0.82 0.24 1.", false, NULL, "numbox_triangle"),
};

#undef KELVANE_COLOUR

// Declared under the sticky category "Appearance".
const attribute_declaration kelvane_appearance[] = {
    {"orientation", "long", offsetof(kelvane_instance, orientation), 0, 0,
     QUARN_METHOD(kelvane_orientation_set), "Orientation", "default", "0", true, false,
     "enumindex", "Horizontal Vertical", NULL, NULL},
    {"align", "long", offsetof(kelvane_instance, align), 0, 0, NULL, "Alignment", "default", "0",
     true, true, "enumindex", "Left Center Right", "Text", NULL},
    {"rounded", "float64", offsetof(kelvane_instance, rounded), 0, 0,
     QUARN_METHOD(kelvane_rounded_set), "Round-ness of Box Corners", "default", "8", false, true,
     NULL, NULL, NULL, NULL, true, true, 0.0, 20.0},
    {"lock", "long", offsetof(kelvane_instance, lock), 0, 0, NULL, "Lock Attribute", "default",
     "0", true, true, "onoff", NULL, NULL, NULL},
    {"text_width", "float64", offsetof(kelvane_instance, text_width), 0, 0,
     QUARN_METHOD(kelvane_text_width_set), "Text Width", "default", "100", false, true, NULL,
     NULL, NULL, NULL, true, false, 14.0, 0.0},
    {"showcaption", "char", offsetof(kelvane_instance, showcaption), 0, 0, NULL, "Show Caption",
     "defaultname", "0", true, false, "onoff", NULL, NULL, NULL},
};

// Declared with no category.
const attribute_declaration kelvane_attr = {
    "attr", "symbol", offsetof(kelvane_instance, attr), 0, 0, QUARN_METHOD(kelvane_attr_set),
    "Inspected Attribute", "default", "nothing", false, true, NULL, NULL, NULL, NULL};

// Declared after the sticky category is switched off, so these attributes get no category from it;
// "displaymode"'s enum strings are ordered to match the displaymode_ constants 0 to 8.
const attribute_declaration kelvane_behaviour[] = {
    {"displaymode", "long", offsetof(kelvane_instance, displaymode), 0, 0,
     QUARN_METHOD(kelvane_displaymode_set), "Display Mode", "default", "0", true, true,
     "enumindex",
     "Automatic \"Single Number (int)\" \"Single Number (float)\" \"Multi Number (int)\" "
     "\"Multi Number (float)\" List \"Color (RGBA)\" \"Color (ARGB)\" Checkbox",
     NULL, NULL},
    {"attrfilter", "symbol", offsetof(kelvane_instance, attrfilter), kelvane_attrfilter_capacity,
     offsetof(kelvane_instance, attrfilter_count), QUARN_METHOD(kelvane_attrfilter_set),
     "Attribute Filter", "default", "none", false, true, NULL, NULL, NULL, NULL},
    {"attr_display", "long", offsetof(kelvane_instance, attr_display), 0, 0, NULL,
     "Attribute Display", "default", "0", false, true, "enumindex", "Name Label", NULL, NULL},
    {"menu_display", "long", offsetof(kelvane_instance, menu_display), 0, 0, NULL,
     "Menu Display", "default", "0", false, true, "enumindex",
     "Label Name \"Label & Attribute\"", NULL, NULL},
};

// An attribute's own type, as the host declared it.
symbol *attribute_type(class_record *c, const char *name)
{
    // Queries the attribute object already added to the class for its type, so a default is parsed
    // as the declared type; for a colour that is "float64", and "0.5 0.5 0.5 1." becomes four
    // doubles.
    return (symbol *)object_method(class_attr_get(c, gensym(name)), kelvane_symbols->s_gettype);
}

// Declares one attribute: the declaration and class_addattr first (a sticky
// category that is on is attached then), then its properties, each its own.
void declare_attribute(class_record *c, const attribute_declaration &d)
{
    // A fixed count is passed as d.array_size; the count field offset decides whether the host
    // also keeps a live count.
    void *attribute =
        d.array_size
            ? attr_offset_array_new(d.name, gensym(d.type), d.array_size, 0, NULL, NULL,
                                    d.count_offset, d.offset)
            : attr_offset_new(d.name, gensym(d.type), 0, NULL, NULL, d.offset);
    // This has to come first: every class_attr_get and class_attr_addattr_ call below looks the
    // attribute up on the class by name.
    class_addattr(c, attribute);

    if (d.setter) {
        // The host's own getter stays; the setter is bound.
        void *a = class_attr_get(c, gensym(d.name));
        // Both calls go through the same attribute object, the get method first and then the set
        // method.
        object_method(a, kelvane_symbols->s_setmethod, kelvane_symbols->s_get, NULL);
        object_method(a, kelvane_symbols->s_setmethod, kelvane_symbols->s_set, d.setter);
    }
    // The filter is attached only when at least one bound is active; this applies to "rounded" and
    // "text_width".
    if (d.clip_low || d.clip_high)
        attr_addfilter_clip(class_attr_get(c, gensym(d.name)), d.low, d.high, d.clip_low,
                            d.clip_high);
    // The label is passed through gensym_tr and the category through str_tr before they are
    // stored.
    class_attr_addattr_format(c, d.name, "label", kelvane_symbols->s_symbol, 0, "s",
                              gensym_tr(d.label));
    class_attr_addattr_parse(c, d.name, d.default_key, attribute_type(c, d.name), 0,
                             d.default_text);
    // Every declared attribute is marked to be saved, whatever else its declaration says.
    class_attr_addattr_parse(c, d.name, "save", kelvane_symbols->s_long, 0, "1");
    if (d.paint)
        class_attr_addattr_parse(c, d.name, "paint", kelvane_symbols->s_long, 0, "1");
    if (d.basic)
        class_attr_addattr_parse(c, d.name, "basic", kelvane_symbols->s_long, 0, "1");
    if (d.style)
        class_attr_addattr_parse(c, d.name, "style", kelvane_symbols->s_symbol, 0, d.style);
    if (d.enumvals)
        class_attr_addattr_parse(c, d.name, "enumvals", kelvane_symbols->s_atom, 0, d.enumvals);
    if (d.category)
        class_attr_addattr_parse(c, d.name, "category", kelvane_symbols->s_symbol, 0,
                                 str_tr(d.category));
    if (d.host_colour)
        class_parameter_register_default_color(c, gensym(d.name), gensym(d.host_colour));
}

// Until sticky_category_off runs, each attribute added to the class is given this category; main
// wraps the colour and the appearance loops in such a pair.
void sticky_category_on(class_record *c, const char *category)
{
    class_sticky(c, gensym("sticky_attr"), kelvane_symbols->s_category,
                 attribute_new_parse("category", NULL, 0, category));
}

void sticky_category_off(class_record *c)
{
    // Clears only the "sticky_attr" category entry that sticky_category_on set.
    class_sticky_clear(c, gensym("sticky_attr"), kelvane_symbols->s_category);
}

// Registers the menu entry class; only the inspector's menu code creates instances of it.
void declare_item_class(void)
{
    // The constructor is bound with a list argument and the free routine releases each entry when
    // its list is freed.
    class_record *c = class_new("kelvane_item", QUARN_METHOD(kelvane_item_new),
                                QUARN_METHOD(kelvane_item_free), sizeof(kelvane_item_instance),
                                NULL, argtype_list, argtype_end);
    // "inc" takes no arguments; each call adds one to the item's count of targets offering the
    // name.
    class_addmethod(c, QUARN_METHOD(kelvane_item_inc), "inc", argtype_end);
    // "name" and "label" are stored directly at their offsets, with no setter, no filter and no
    // properties.
    class_addattr(c, attr_offset_new("name", kelvane_symbols->s_symbol, 0, NULL, NULL,
                                     offsetof(kelvane_item_instance, name)));
    class_addattr(c, attr_offset_new("label", kelvane_symbols->s_symbol, 0, NULL, NULL,
                                     offsetof(kelvane_item_instance, label)));
    // Registered under the table's s_nobox symbol, where the box class at the end of main uses
    // s_box.
    class_register(kelvane_symbols->s_nobox, c);
    kelvane_item_class = c;
}

// Fetches the host's table of ready-made symbols and keeps it in the
// plug-in's global, where every handler reads it; returns it.
common_symbols_table *symbols_table_load()
{
    kelvane_symbols = common_symbols_gettable();
    return kelvane_symbols;
}

} // namespace

// The plug-in's one export. It loads the symbols, builds and registers the box class, then the
// item class, then interns the handlers' symbols, and returns 0.
extern "C" QUARN_EXPORT int main(void)
{
    // Must run first: declare_attribute, declare_item_class and class_register all read
    // kelvane_symbols.
    symbols_table_load();

    class_record *c = class_new("kelvane", QUARN_METHOD(kelvane_new), QUARN_METHOD(kelvane_free),
                                sizeof(kelvane_instance), NULL, argtype_list, argtype_end);
    // Flags can only be changed before class_register, which is called further down.
    c->c_flags |= class_flag_saved_state;
    jbox_initclass(c, kelvane_box_class_flags);

    // Handlers bound with argtype_private are called by the host with their own argument lists, as
    // their prototypes in kelvane.h show.
    class_addmethod(c, QUARN_METHOD(kelvane_paint), "paint", argtype_private, argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_getdrawparams), "getdrawparams", argtype_private,
                    argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_oksize), "oksize", argtype_private, argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_patchlineupdate), "patchlineupdate",
                    argtype_private, argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_notify), "notify", argtype_private, argtype_end);
    // "int", "float", "list" and "anything" are the messages the box receives; per kelvane.h, each
    // value is written into every target.
    class_addmethod(c, QUARN_METHOD(kelvane_int), "int", argtype_long, argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_float), "float", argtype_float, argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_list), "list", argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_anything), "anything", argtype_list, argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_getcaptioninfo), "getcaptioninfo", argtype_private,
                    argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_mousedown), "mousedown", argtype_private,
                    argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_mousedrag), "mousedrag", argtype_private,
                    argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_mousedragdelta), "mousedragdelta", argtype_private,
                    argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_mouseup), "mouseup", argtype_private, argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_mouseleave), "mouseleave", argtype_private,
                    argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_mousemove), "mousemove", argtype_private,
                    argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_mousedoubleclick), "mousedoubleclick",
                    argtype_private, argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_assist), "assist", argtype_private, argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_key), "key", argtype_private, argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_keyfilter), "keyfilter", argtype_private,
                    argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_enter), "enter", argtype_private, argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_tostring), "tostring", argtype_private, argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_focusgained), "focusgained", argtype_private,
                    argtype_end);
    class_addmethod(c, QUARN_METHOD(kelvane_focuslost), "focuslost", argtype_private,
                    argtype_end);

    // Declared before any sticky category is on, so "attr" gets no category.
    declare_attribute(c, kelvane_attr);
    // Every colour after this point gets "Color", and "textcolor" sets that same category
    // explicitly as well.
    sticky_category_on(c, "Color");
    for (const attribute_declaration &d : kelvane_colours)
        declare_attribute(c, d);
    sticky_category_off(c);
    // "align" additionally gets its explicit "Text" category.
    sticky_category_on(c, "Appearance");
    for (const attribute_declaration &d : kelvane_appearance)
        declare_attribute(c, d);
    sticky_category_off(c);
    for (const attribute_declaration &d : kelvane_behaviour)
        declare_attribute(c, d);

    // Gives the box a default 150 by 20 rectangle at 0 0; the attribute's type is looked up on the
    // class instead of being spelled out here.
    class_attr_addattr_parse(c, "patching_rect", "default", attribute_type(c, "patching_rect"), 0,
                             "0. 0. 150. 20.");

    class_register(kelvane_symbols->s_box, c);
    kelvane_class = c;

    // Runs only after the box class is registered; main does not check either registration.
    declare_item_class();

    kelvane_sym_hidefromquickref = gensym("hidefromquickref");
    kelvane_sym_tostring = gensym("tostring");
    kelvane_sym_item = gensym("kelvane_item");
    kelvane_sym_createfont = gensym("createfont");
    kelvane_sym_attr = gensym("attr");
    kelvane_sym_gettextptr = gensym("gettextptr");
    kelvane_sym_insertboxtext = gensym("insertboxtext");
    kelvane_sym_endeditbox = gensym("endeditbox");
    return 0;
}
