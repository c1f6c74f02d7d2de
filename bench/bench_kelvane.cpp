// The attribute inspector driven through the host as a patch would drive it.
//
// BM_kelvane_write/N: an integer at the inlet of one kelvane box corded to N
// specimen targets, written into each of them, with the refreshes that
// follow (the text field's text and the queued paint). After the runs the
// ratio time(1000) / time(100) is printed: a write that grows linearly with
// the targets stays near 10 (goal: at most 12).
//
// BM_kelvane_paint/STYLE/ORIENTATION/HATCH: one paint of a 150 x 20 box
// (150 x 40 vertical) as the host shows it (draw parameters, "paint", the
// text field's text) into an image, for each effective display style, both
// orientations, without and with the disagreement hatch (a second target
// holding another value). Goal: each under 100 us.
//
// BM_kelvane_floor/STYLE/ORIENTATION/HATCH: the same face drawn straight on
// cairo and pango, the least any host could spend on it: one image surface,
// the face's fills and strokes as the recorded paint lists them (the hatch
// lines stroked through a clip instead of an image of their own), its texts
// each through one pango layout, the box's face, field text and border.
// After the runs each paint's ratio to its floor is printed (goal: at most
// 1.5 for every face).
//
// BM_kelvane_long_text/BYTES/TABS: one paint of a 150 x 20 box whose value
// is a symbol of BYTES bytes, "abcdefgh<TAB>ijk " over and over (TABS 1),
// or the same text with a space for each tab (TABS 0): the text field lays
// the whole text out, finds what fits and draws its start and "…". After the
// runs the ratio time(tabs) / time(spaces) is printed for each length: a tab
// costs about what a space costs (goal: at most 3, at 400 KB and at 4 MB).
//
// BM_kelvane_text/SHAPE/BYTES/WHERE/WIDTH: one paint and one look at the
// text field (what `textfield` prints) of a WIDTH x 20 box showing a text of
// BYTES bytes of one shape: Latin letters, Latin words with Hebrew ones
// ("abc <Hebrew> "), a Hebrew point on each Latin letter (a mark of another
// script), alternating LRM and RLM, or Latin letters with one invalid UTF-8
// sequence near the start. WHERE: the text field at rest, an enumeration's
// text (drawn by kelvane, cut to fit), the label column, the text field
// being edited. After the runs the ratios are printed with their goals:
// mixed 200 KB / Latin 200 KB at most 3 and mixed 200 KB / mixed 50 KB at
// most 6 (field, menu text, label); marks 16 KB / Latin 16 KB at most 3
// (menu text, edited field); invalid 4 KB / Latin 4 KB in a 30,000-pixel
// box at most 3 (menu text); 1 MB of LRM and RLM under a second (field,
// menu text).
//
// BM_kelvane_typing/N: N digits typed into a number field one key at a
// time, the box painted after each (as a script of `key` lines does).
// After the runs time(4000) / time(500) is printed (goal: at most 12; a
// key that costs the same whatever the field holds gives 8).
#include "box_internal.h"
#include "graphics_internal.h"
#include "internal.h"
#include "ui_internal.h"
#include "bench_host.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The targets are the test plug-in's specimen boxes.
void load_plugins()
{
    load_plugins_once("bench_kelvane", {quarn::default_plugin_folder(), QUARN_TEST_PLUGIN_DIR});
}


void BM_kelvane_write(benchmark::State &state)
{
    load_plugins();
    const int n = static_cast<int>(state.range(0));
    void *inspector = box_from_words("kelvane", {"@attr", "level"});
    std::vector<void *> targets;
    for (int i = 0; i < n; i++) {
        void *t = box_from_words("specimen", {});
        if (t)
            targets.push_back(t);
        if (inspector && t)
            quarn::connect(inspector, 0, t, 0);
    }
    if (!inspector || static_cast<int>(targets.size()) != n) {
        state.SkipWithError("kelvane or specimen could not be made (is the test plug-in built?)");
        return;
    }
    quarn::run_queue();
    int32_t value = 0;
    symbol *s_int = gensym("int");
    for (auto _ : state) {
        atom a;
        atom_setlong(&a, ++value);
        quarn::deliver(inspector, 0, s_int, 1, &a);
        quarn::run_queue();
    }
    if (object_attr_getlong(targets.back(), gensym("level")) != value)
        state.SkipWithError("the last target did not receive the value");
    object_free(inspector);
    for (void *t : targets)
        object_free(t);
}

// One specimen attribute per effective display style, in style order, with
// the value its first target holds and the one a second target holds.
struct styled_attribute {
    const char *style;
    const char *attr;
    std::vector<double> value;
    const char *symbol_value;
};
const styled_attribute styled[] = {
    {"text", "payload", {1, 2, 3}, nullptr},  {"symbol", "title", {}, "hello"},
    {"checkbox", "enabled", {1}, nullptr},    {"color", "tint", {1, 0.5, 0, 1}, nullptr},
    {"enum_value", "shape", {}, "square"},    {"enum_index", "mode", {2}, nullptr},
    {"int", "level", {7}, nullptr},           {"float", "gain", {3.25}, nullptr},
    {"multi_int", "steps", {1, 2, 3}, nullptr}, {"multi_float", "point", {0.5, 1.5, 2.5}, nullptr},
};
constexpr int64_t style_count = static_cast<int64_t>(std::size(styled));

void set_value(void *target, const styled_attribute &a)
{
    std::vector<atom> atoms;
    for (double v : a.value) {
        atom x;
        atom_setfloat(&x, v);
        atoms.push_back(x);
    }
    if (a.symbol_value) {
        atom x;
        atom_setsym(&x, gensym(a.symbol_value));
        atoms.push_back(x);
    }
    object_attr_setvalueof(target, gensym(a.attr), static_cast<int32_t>(atoms.size()),
                           atoms.data());
}

// One face as the benchmark's arguments give it: a kelvane over one
// specimen (two when hatched), with the first target's value set.
struct face_boxes {
    void *inspector = nullptr;
    void *first = nullptr;
    void *second = nullptr;
    std::string label;

    explicit face_boxes(const benchmark::State &state)
    {
        load_plugins();
        const styled_attribute &a = styled[state.range(0)];
        const bool vertical = state.range(1) != 0;
        const bool hatch = state.range(2) != 0;
        inspector = box_from_words("kelvane", {"@attr", a.attr});
        first = box_from_words("specimen", {});
        second = hatch ? box_from_words("specimen", {}) : nullptr;
        if (!ok(hatch))
            return;
        if (vertical)
            object_attr_setlong(inspector, gensym("orientation"), 1);
        set_value(first, a);
        quarn::connect(inspector, 0, first, 0);
        if (second)
            quarn::connect(inspector, 0, second, 0);
        quarn::run_queue();
        label = std::string(a.style) + (vertical ? " vertical" : " horizontal") +
                (hatch ? " hatched" : "");
    }
    ~face_boxes()
    {
        for (void *x : {inspector, first, second})
            if (x)
                object_free(x);
    }
    face_boxes(const face_boxes &) = delete;
    face_boxes &operator=(const face_boxes &) = delete;
    bool ok(bool hatch) const { return inspector && first && (!hatch || second); }
};

const char *const no_boxes = "kelvane or specimen could not be made (is the test plug-in built?)";

void BM_kelvane_paint(benchmark::State &state)
{
    face_boxes face(state);
    if (!face.ok(state.range(2) != 0)) {
        state.SkipWithError(no_boxes);
        return;
    }
    state.SetLabel(face.label);
    for (auto _ : state)
        benchmark::DoNotOptimize(quarn::ui::paint_offscreen(face.inspector));
}

// ---- The floor ----------------------------------------------------------------

// One drawing call of the recorded paint, read back from its line.
struct floor_call {
    std::string name;
    std::vector<double> args;
    bool on_image = false;     // "draw@N": made on an image of the paint
    std::string text;          // "text": the text drawn
    int32_t justification = 0; // "text": as given
    int32_t flags = 0;
};

// The text between the double quotes, unescaped.
std::string unquoted(const std::string &line, size_t open)
{
    std::string out;
    for (size_t i = open + 1; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size())
            ++i;
        out += line[i];
    }
    return out;
}

// "NAME: draw[@N] CALL ARG...": one call, or false for another line.
bool read_call(const std::string &line, floor_call *call)
{
    size_t at = line.find(": draw");
    if (at == std::string::npos)
        return false;
    std::istringstream words(line.substr(at + 2));
    std::string draw;
    words >> draw >> call->name;
    call->on_image = draw != "draw";
    if (call->name == "text") {
        double v;
        for (int i = 0; i < 4 && words >> v; ++i)
            call->args.push_back(v);
        std::string justification;
        words >> justification >> call->flags;
        call->justification = static_cast<int32_t>(std::stol(justification, nullptr, 16));
        for (int i = 0; i < 4 && words >> v; ++i)
            call->args.push_back(v);
        call->text = unquoted(line, line.find('"', at));
        return true;
    }
    for (double v; words >> v;)
        call->args.push_back(v);
    return true;
}

// The calls of one recorded paint of x.
std::vector<floor_call> recorded_calls(void *x)
{
    std::vector<std::string> lines;
    quarn::console_set_sink([&](const quarn::ConsoleLine &l) { lines.push_back(l.text); });
    quarn::ui::trace_paint(x);
    quarn::console_set_sink([](const quarn::ConsoleLine &) {});
    std::vector<floor_call> calls;
    for (const std::string &line : lines) {
        floor_call c;
        if (read_call(line, &c))
            calls.push_back(c);
    }
    return calls;
}

// What the floor draws: the box's part (face, field text, border) and the
// recorded calls of its "paint".
struct floor_face {
    int width = 1, height = 1;
    box_drawparams params{};
    std::vector<floor_call> calls;
    std::string field_text;
    rect field_rect{0, 0, 0, 0};
    jrgba field_colour{0, 0, 0, 1};
    quarn::ui::FontDescription font;
};

floor_face floor_of(void *x)
{
    floor_face f;
    quarn::ui::BoxState *s = quarn::ui::box_state(x);
    rect r = quarn::ui::box_rect(s->box, common_symbols_gettable()->s_patching_rect);
    f.width = std::max(1, static_cast<int>(std::ceil(r.width)));
    f.height = std::max(1, static_cast<int>(std::ceil(r.height)));
    f.params = quarn::ui::draw_parameters(x);
    f.calls = recorded_calls(x);
    quarn::ui::TextFieldView view;
    if (quarn::ui::text_field_view(x, &view)) {
        f.field_text = view.differs ? view.shows : view.text; // what the field draws
        f.field_colour = view.colour;
        f.field_rect = quarn::ui::textfield_text_rect(s->field, r);
    }
    jfont *font = quarn::ui::box_font_new(s->box);
    f.font.reset(pango_font_description_copy(font->description.get()));
    // A text laid out for measuring shows only its characters that fit:
    // the floor draws just those (found here, outside the timing).
    jtextlayout *layout = jtextlayout_create();
    for (floor_call &c : f.calls) {
        if (c.name != "text" || !(c.flags & jtextlayout_flag_measure))
            continue;
        jtextlayout_set(layout, c.text.c_str(), font, c.args[0], c.args[1], c.args[2], c.args[3],
                        c.justification, c.flags);
        // Those are its first characters.
        int32_t n = jtextlayout_getnumchars(layout);
        c.text.resize(static_cast<size_t>(g_utf8_offset_to_pointer(c.text.c_str(), n) - c.text.c_str()));
    }
    jtextlayout_destroy(layout);
    jfont_destroy(font);
    return f;
}

void floor_rounded(cairo_t *cr, double x, double y, double w, double h, double ow, double oh)
{
    double rx = std::min(ow, w) / 2, ry = std::min(oh, h) / 2;
    if (!(rx > 0) || !(ry > 0)) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    const double corners[4][3] = {{x + w - rx, y + ry, -M_PI / 2},
                                  {x + w - rx, y + h - ry, 0},
                                  {x + rx, y + h - ry, M_PI / 2},
                                  {x + rx, y + ry, M_PI}};
    cairo_new_sub_path(cr);
    for (const auto &c : corners) {
        cairo_save(cr);
        cairo_translate(cr, c[0], c[1]);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, c[2], c[2] + M_PI / 2);
        cairo_restore(cr);
    }
    cairo_close_path(cr);
}

void floor_text(cairo_t *cr, const PangoFontDescription *font, const std::string &text,
                const double *box, int32_t justification, int32_t flags, const jrgba &colour)
{
    quarn::ui::PangoLayoutOwner layout = quarn::ui::new_text_layout(font, text);
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    double w = static_cast<double>(logical.width) / PANGO_SCALE;
    double h = static_cast<double>(logical.height) / PANGO_SCALE;
    double x = box[0], y = box[1];
    if (justification & jtextlayout_justify_right)
        x += box[2] - w;
    else if (justification & jtextlayout_justify_hcentered)
        x += (box[2] - w) / 2;
    if (justification & jtextlayout_justify_vcentered)
        y += (box[3] - h) / 2;
    else if (justification & jtextlayout_justify_bottom)
        y += box[3] - h;
    cairo_save(cr);
    if (flags & jtextlayout_flag_clip) {
        cairo_rectangle(cr, box[0], box[1], box[2], box[3]);
        cairo_clip(cr);
    }
    cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout.get());
    cairo_restore(cr);
}

// The path and painting calls, on cr.
void floor_path_call(cairo_t *cr, const floor_call &c)
{
    const std::vector<double> &a = c.args;
    if (c.name == "color")
        cairo_set_source_rgba(cr, a[0], a[1], a[2], a[3]);
    else if (c.name == "set_line_width")
        cairo_set_line_width(cr, a[0]);
    else if (c.name == "move_to")
        cairo_move_to(cr, a[0], a[1]);
    else if (c.name == "line_to")
        cairo_line_to(cr, a[0], a[1]);
    else if (c.name == "rel_line_to")
        cairo_rel_line_to(cr, a[0], a[1]);
    else if (c.name == "close_path")
        cairo_close_path(cr);
    else if (c.name == "rectangle")
        cairo_rectangle(cr, a[0], a[1], a[2], a[3]);
    else if (c.name == "rectangle_rounded")
        floor_rounded(cr, a[0], a[1], a[2], a[3], a[4], a[5]);
    else if (c.name == "fill")
        cairo_fill(cr);
    else if (c.name == "fill_preserve")
        cairo_fill_preserve(cr);
    else if (c.name == "stroke")
        cairo_stroke(cr);
    else if (c.name == "stroke_preserve")
        cairo_stroke_preserve(cr);
}

// The recorded calls: those made on the hatch image are stroked where the
// paint later fills with that image, clipped to the filled path.
void floor_calls(cairo_t *cr, const floor_face &f)
{
    std::vector<const floor_call *> image;
    bool through_image = false;
    for (const floor_call &c : f.calls) {
        if (c.on_image) {
            image.push_back(&c);
        } else if (c.name == "text") {
            jrgba colour{c.args[4], c.args[5], c.args[6], c.args[7]};
            floor_text(cr, f.font.get(), c.text, c.args.data(), c.justification, c.flags, colour);
        } else if (c.name == "source_surface") {
            through_image = true;
        } else if (c.name == "fill" && through_image) {
            through_image = false;
            cairo_save(cr);
            cairo_clip(cr);
            for (const floor_call *i : image)
                floor_path_call(cr, *i);
            cairo_restore(cr);
        } else {
            floor_path_call(cr, c);
        }
    }
}

void floor_paint(const floor_face &f)
{
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, f.width, f.height);
    cairo_t *cr = cairo_create(surface);
    const box_drawparams &p = f.params;
    floor_rounded(cr, 0, 0, f.width, f.height, p.d_cornersize, p.d_cornersize);
    cairo_set_source_rgba(cr, p.d_boxfillcolor.red, p.d_boxfillcolor.green,
                          p.d_boxfillcolor.blue, p.d_boxfillcolor.alpha);
    cairo_fill(cr);
    floor_calls(cr, f);
    cairo_new_path(cr);
    if (!f.field_text.empty()) {
        const double box[4] = {f.field_rect.x, f.field_rect.y, f.field_rect.width,
                               f.field_rect.height};
        floor_text(cr, f.font.get(), f.field_text, box,
                   jtextlayout_justify_left | jtextlayout_justify_vcentered,
                   jtextlayout_flag_clip, f.field_colour);
    }
    double t = p.d_borderthickness;
    cairo_set_line_width(cr, t);
    floor_rounded(cr, t / 2, t / 2, f.width - t, f.height - t, p.d_cornersize, p.d_cornersize);
    cairo_set_source_rgba(cr, p.d_bordercolor.red, p.d_bordercolor.green, p.d_bordercolor.blue,
                          p.d_bordercolor.alpha);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void BM_kelvane_floor(benchmark::State &state)
{
    floor_face f;
    {
        face_boxes face(state);
        if (!face.ok(state.range(2) != 0)) {
            state.SkipWithError(no_boxes);
            return;
        }
        state.SetLabel(face.label);
        f = floor_of(face.inspector);
    }
    for (auto _ : state)
        floor_paint(f);
}

// ---- Long texts with tabs -----------------------------------------------------

void BM_kelvane_long_text(benchmark::State &state)
{
    load_plugins();
    const size_t bytes = static_cast<size_t>(state.range(0));
    const char *unit = state.range(1) ? "abcdefgh\tijk " : "abcdefgh ijk ";
    std::string text;
    while (text.size() < bytes)
        text += unit;
    text.resize(bytes);
    void *inspector = box_from_words("kelvane", {"@attr", "title"});
    void *target = box_from_words("specimen", {});
    if (!inspector || !target) {
        state.SkipWithError(no_boxes);
    } else {
        quarn::connect(inspector, 0, target, 0);
        atom a;
        atom_setsym(&a, gensym(text.c_str()));
        object_attr_setvalueof(target, gensym("title"), 1, &a);
        quarn::run_queue();
        quarn::ui::TextFieldView view;
        if (!quarn::ui::text_field_view(inspector, &view) || view.text != text)
            state.SkipWithError("the text field does not hold the value");
        for (auto _ : state)
            benchmark::DoNotOptimize(quarn::ui::paint_offscreen(inspector));
    }
    for (void *x : {inspector, target})
        if (x)
            object_free(x);
}
BENCHMARK(BM_kelvane_long_text)
    ->ArgsProduct({{400000, 4000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// ---- Texts of every shape -----------------------------------------------------

enum text_shape : int64_t { shape_latin, shape_mixed, shape_marks, shape_lrm_rlm, shape_invalid };
enum text_place : int64_t { place_field, place_menu, place_label, place_edited };
const char *const shape_names[] = {"latin", "mixed", "marks", "lrm_rlm", "invalid"};
const char *const place_names[] = {"field", "menu text", "label", "edited field"};

// BYTES bytes of the shape (whole characters).
std::string shaped_text(int64_t shape, size_t bytes)
{
    static const char *const units[] = {"abcdefgh ", "abc \u05e9\u05dc\u05d5\u05dd ", "a\u05b0",
                                        "\u200e\u200f", "abcdefgh "};
    const std::string unit = units[shape];
    std::string text;
    if (shape == shape_invalid)
        text = "ab\xc0\x80";
    while (text.size() + unit.size() <= bytes)
        text += unit;
    return text;
}

void BM_kelvane_text(benchmark::State &state)
{
    load_plugins();
    const int64_t shape = state.range(0), place = state.range(2);
    const std::string text = shaped_text(shape, static_cast<size_t>(state.range(1)));
    static const char *const attributes[] = {"title", "shape", "level", "title"};
    void *inspector = box_from_words("kelvane", {"@attr", attributes[place], "@attr_display", "1"});
    void *target = box_from_words("specimen", {});
    if (!inspector || !target) {
        state.SkipWithError(no_boxes);
    } else {
        quarn::connect(inspector, 0, target, 0);
        atom r[4];
        for (int i = 0; i < 4; i++)
            atom_setfloat(r + i, i == 2 ? static_cast<double>(state.range(3)) : i == 3 ? 20 : 0);
        object_attr_setvalueof(inspector, gensym("patching_rect"), 4, r);
        atom a;
        atom_setsym(&a, gensym(text.c_str()));
        if (place == place_label)
            object_attr_attr_setvalue(target, gensym("level"), gensym("label"), 1, &a);
        else
            object_attr_setvalueof(target, gensym(attributes[place]), 1, &a);
        quarn::run_queue();
        if (place == place_edited) {
            object_method(quarn::ui::script_view(), gensym("insertboxtext"), inspector, text.c_str());
            quarn::run_queue();
        }
        state.SetLabel(std::string(shape_names[shape]) + " " + place_names[place]);
        for (auto _ : state) {
            quarn::ui::TextFieldView view;
            benchmark::DoNotOptimize(quarn::ui::text_field_view(inspector, &view));
            benchmark::DoNotOptimize(quarn::ui::paint_offscreen(inspector));
        }
    }
    for (void *x : {inspector, target})
        if (x)
            object_free(x);
    quarn::run_queue();
}
BENCHMARK(BM_kelvane_text)
    ->ArgsProduct({{shape_latin, shape_mixed}, {200000}, {place_field, place_menu, place_label}, {150}})
    ->ArgsProduct({{shape_mixed}, {50000}, {place_field, place_menu, place_label}, {150}})
    ->ArgsProduct({{shape_latin, shape_marks}, {16000}, {place_menu, place_edited}, {150}})
    ->ArgsProduct({{shape_latin, shape_invalid}, {4000}, {place_menu}, {30000}})
    ->ArgsProduct({{shape_lrm_rlm}, {1000000}, {place_field, place_menu}, {150}})
    ->Unit(benchmark::kMillisecond);

void BM_kelvane_typing(benchmark::State &state)
{
    load_plugins();
    void *inspector = box_from_words("kelvane", {"@attr", "level"});
    void *target = box_from_words("specimen", {});
    if (!inspector || !target) {
        state.SkipWithError(no_boxes);
    } else {
        quarn::connect(inspector, 0, target, 0);
        quarn::run_queue();
        quarn::ui::focus(inspector);
        for (auto _ : state) {
            for (int64_t i = 0; i < state.range(0); i++) {
                quarn::ui::key(inspector, '1', '1');
                quarn::run_queue();
            }
            state.PauseTiming();
            quarn::ui::key(inspector, keycode_escape, 0);
            quarn::run_queue();
            state.ResumeTiming();
        }
        quarn::ui::TextFieldView view;
        quarn::ui::text_field_view(inspector, &view);
        quarn::ui::focus(nullptr);
    }
    for (void *x : {inspector, target})
        if (x)
            object_free(x);
    quarn::run_queue();
}
BENCHMARK(BM_kelvane_typing)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);

// The text benchmarks' ratios and times, each with its goal.
void print_text_ratios(const RatioReporter &reporter)
{
    auto name = [](int64_t shape, int64_t bytes, int64_t place, int64_t width) {
        return "BM_kelvane_text/" + std::to_string(shape) + "/" + std::to_string(bytes) + "/" +
               std::to_string(place) + "/" + std::to_string(width);
    };
    double ratio = 0;
    for (int64_t place : {place_field, place_menu, place_label}) {
        if (time_ratio(reporter, name(shape_mixed, 200000, place, 150), name(shape_latin, 200000, place, 150),
                       &ratio))
            std::printf("%s: mixed 200 KB / Latin 200 KB = %.2f (goal <= 3)\n", place_names[place], ratio);
        if (time_ratio(reporter, name(shape_mixed, 200000, place, 150), name(shape_mixed, 50000, place, 150),
                       &ratio))
            std::printf("%s: mixed 200 KB / mixed 50 KB = %.2f (goal <= 6)\n", place_names[place], ratio);
    }
    for (int64_t place : {place_menu, place_edited})
        if (time_ratio(reporter, name(shape_marks, 16000, place, 150), name(shape_latin, 16000, place, 150), &ratio))
            std::printf("%s: marks 16 KB / Latin 16 KB = %.2f (goal <= 3)\n", place_names[place], ratio);
    if (time_ratio(reporter, name(shape_invalid, 4000, place_menu, 30000), name(shape_latin, 4000, place_menu, 30000),
                   &ratio))
        std::printf("menu text in 30,000 px: an invalid sequence in 4 KB / none = %.2f (goal <= 3)\n", ratio);
    for (int64_t place : {place_field, place_menu}) {
        auto t = reporter.times.find(name(shape_lrm_rlm, 1000000, place, 150));
        if (t != reporter.times.end())
            std::printf("%s: 1 MB of LRM and RLM = %.1f ms (goal < 1000)\n", place_names[place], t->second);
    }
    if (time_ratio(reporter, "BM_kelvane_typing/4000", "BM_kelvane_typing/500", &ratio))
        std::printf("BM_kelvane_typing: time(4000)/time(500) = %.1f (goal <= 12)\n", ratio);
}

using face_benchmark = std::pair<const char *, void (*)(benchmark::State &)>;

// Each face's paint, then its floor: the two run side by side, so that a
// busy machine weighs on both alike.
const bool faces_registered = [] {
    for (int64_t hatch = 0; hatch <= 1; hatch++)
        for (int64_t vertical = 0; vertical <= 1; vertical++)
            for (int64_t style = 0; style < style_count; style++)
                for (auto [name, run] : {face_benchmark{"BM_kelvane_paint", BM_kelvane_paint},
                                         face_benchmark{"BM_kelvane_floor", BM_kelvane_floor}})
                    benchmark::RegisterBenchmark(name, run)
                        ->Args({style, vertical, hatch})
                        ->Unit(benchmark::kMicrosecond);
    return true;
}();

BENCHMARK(BM_kelvane_write)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// time(1000) / time(100) of the write, and each paint against its floor.
void print_ratios(const RatioReporter &reporter)
{
    double ratio = 0;
    if (time_ratio(reporter, "BM_kelvane_write/1000", "BM_kelvane_write/100", &ratio))
        std::printf("BM_kelvane_write: time(1000)/time(100) = %.1f (goal <= 12)\n", ratio);
    double worst = 0;
    for (int hatch = 0; hatch <= 1; hatch++) {
        for (int vertical = 0; vertical <= 1; vertical++) {
            for (int64_t style = 0; style < style_count; style++) {
                std::string face = "/" + std::to_string(style) + "/" + std::to_string(vertical) +
                                   "/" + std::to_string(hatch);
                if (!time_ratio(reporter, "BM_kelvane_paint" + face, "BM_kelvane_floor" + face,
                                &ratio))
                    continue;
                worst = std::max(worst, ratio);
                std::printf("paint / floor %-12s %-10s %-7s = %.2f\n", styled[style].style,
                            vertical ? "vertical" : "horizontal", hatch ? "hatched" : "", ratio);
            }
        }
    }
    if (worst > 0)
        std::printf("paint / floor, worst face = %.2f (goal <= 1.5)\n", worst);
    for (const char *bytes : {"400000", "4000000"}) {
        std::string name = std::string("BM_kelvane_long_text/") + bytes;
        if (time_ratio(reporter, name + "/1", name + "/0", &ratio))
            std::printf("BM_kelvane_long_text: %s bytes, time(tabs)/time(spaces) = %.2f (goal <= 3)\n",
                        bytes, ratio);
    }
    print_text_ratios(reporter);
}

} // namespace

int main(int argc, char **argv)
{
    return run_then_print_ratios(argc, argv, print_ratios);
}
