// Colours: colour attributes as atoms, the host's colour setter, and the
// host's named colours that a class's colour attributes may follow.
#include "box_internal.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

namespace quarn::ui {
namespace {

struct NamedColour {
    const char *name;
    jrgba colour;
};

// The host's colours (documented in docs/user-interface.md).
constexpr NamedColour host_colours[] = {
    {"control_bg", {0.4, 0.4, 0.4, 1}},
    {"control_fg", {0.2, 0.2, 0.2, 1}},
    {"control_fg_on", {0, 0, 0, 1}},
    {"control_fg_off", {0.6, 0.6, 0.6, 1}},
    {"control_text_bg", {1, 1, 1, 1}},
    {"numbox_triangle", {0.87, 0.82, 0.24, 1}},
};

// Per class, the colour attributes that follow a host colour: attribute
// name to colour name, in the order registered.
std::unordered_map<ClassInfo *, std::map<symbol *, symbol *>> &followers() {
    static auto *m = new std::unordered_map<ClassInfo *, std::map<symbol *, symbol *>>;
    return *m;
}

// A float atom holds 32 bits. A colour component is the double nearest to
// the shortest text of that float, so that a colour given as 0.2 holds 0.2
// and not the float's own value 0.20000000298023224.
double component(const atom *a) {
    double v = atom_getfloat(a);
    if (a->a_type == atomtype_float && std::isfinite(v)) {
        char text[32];
        auto written = std::to_chars(text, text + sizeof text, static_cast<float>(v));
        std::from_chars(text, written.ptr, v);
    }
    if (!(v > 0)) // also NaN
        return 0;
    return v < 1 ? v : 1;
}

} // namespace

bool host_colour(symbol *name, jrgba *colour) {
    for (const NamedColour &c : host_colours)
        if (name && std::strcmp(name->s_name, c.name) == 0) {
            *colour = c.colour;
            return true;
        }
    return false;
}

bool class_default_colour(ClassInfo *c, symbol *attribute, jrgba *colour) {
    symbol *name = nullptr;
    return class_host_colour(c, attribute, &name, colour);
}

} // namespace quarn::ui

bool quarn::class_host_colour(ClassInfo *c, symbol *attribute, symbol **name, jrgba *colour) {
    auto it = ui::followers().find(c);
    if (it == ui::followers().end())
        return false;
    auto found = it->second.find(attribute);
    if (found == it->second.end() || !ui::host_colour(found->second, colour))
        return false;
    *name = found->second;
    return true;
}

using namespace quarn;
using namespace quarn::ui;

quarn_err jrgba_to_atoms(const jrgba *c, atom *atoms) {
    if (!c || !atoms)
        return err_invalid_ptr;
    atom_setfloat(&atoms[0], c->red);
    atom_setfloat(&atoms[1], c->green);
    atom_setfloat(&atoms[2], c->blue);
    atom_setfloat(&atoms[3], c->alpha);
    return err_none;
}

quarn_err object_attr_getjrgba(void *x, symbol *name, jrgba *c) {
    if (!c)
        return err_invalid_ptr;
    int32_t argc = 0;
    atom *argv = nullptr;
    quarn_err e = object_attr_getvalueof(x, name, &argc, &argv);
    if (e != err_none)
        return e == err_invalid_ptr ? err_not_found : e;
    double *parts[] = {&c->red, &c->green, &c->blue, &c->alpha};
    for (int32_t i = 0; i < argc && i < 4; ++i)
        *parts[i] = atom_getfloat(&argv[i]);
    sysmem_freeptr(argv);
    return err_none;
}

int32_t jgraphics_attr_setrgba(void *x, void *attribute, int32_t argc, atom *argv) {
    std::vector<double> colour = attribute_float64_read(x, attribute);
    colour.resize(4, 0);
    for (int32_t i = 0; i < argc && i < 4 && argv; ++i)
        colour[static_cast<size_t>(i)] = component(&argv[i]);
    attribute_float64_write(x, attribute, colour);
    return 0;
}

quarn_err class_parameter_register_default_color(class_record *c, symbol *attrname, symbol *colorname) {
    ClassInfo *info = class_info(c);
    jrgba unused;
    if (!info || !attrname)
        return err_invalid_ptr;
    if (!class_attr_get(c, attrname) || !host_colour(colorname, &unused))
        return err_not_found;
    followers()[info][attrname] = colorname;
    return err_none;
}
