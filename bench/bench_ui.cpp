// Speed of the user-interface layer: one paint of a 150 x 20 box with a
// label and a value text into an image, as the host paints a box (face,
// "paint", the text field's text, border), and jfont_text_measure of one
// word. Goals on this machine: a paint under 100 us, a measure under 10 us.
// The box is a class of the benchmark's own that draws what an inspector
// box draws: label column, label text, separator, menu arrow.
//
// BM_LayoutText/N: a text of N characters laid out for measuring (every
// character placed, with its box) and its last character's box read.
// After the runs the ratio time(100000) / time(10000) is printed: laying
// out stays linear in the text's length when it is near 10.
#include "internal.h"
#include "ratio_reporter.h"
#include "ui_internal.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

struct bench_box {
    box_header box;
};

class_record *bench_class;

void bench_paint(bench_box *x, void *view) {
    rect r;
    jbox_get_rect_for_view(&x->box, view, &r);
    jgraphics *g = patcherview_get_jgraphics(view);
    jgraphics_set_source_rgba(g, 0.87, 0.87, 0.87, 1);
    jgraphics_rectangle_rounded(g, 0, 0, 100, r.height, 8, 8);
    jgraphics_rectangle(g, 90, 0, 10, r.height);
    jgraphics_fill(g);
    jfont *font = jfont_create(jbox_get_fontname(&x->box)->s_name, jbox_get_font_slant(&x->box),
                               jbox_get_font_weight(&x->box), jbox_get_fontsize(&x->box));
    jtextlayout *label = jtextlayout_create();
    jrgba text{0, 0, 0, 1};
    jtextlayout_settextcolor(label, &text);
    jtextlayout_set(label, "Gain", font, 5, 0, 81, r.height, 0x21, 3);
    jtextlayout_draw(label, g);
    jtextlayout_destroy(label);
    jfont_destroy(font);
    jgraphics_set_source_rgba(g, 0.5, 0.5, 0.5, 1);
    jgraphics_set_line_width(g, 1);
    jgraphics_move_to(g, 100, 0);
    jgraphics_line_to(g, 100, r.height);
    jgraphics_stroke(g);
    jgraphics_move_to(g, 91, 8);
    jgraphics_line_to(g, 97, 8);
    jgraphics_line_to(g, 94, 12);
    jgraphics_close_path(g);
    jgraphics_fill(g);
}

void bench_getdrawparams(bench_box *, void *, box_drawparams *p) {
    p->d_cornersize = 8;
    p->d_borderthickness = 2;
}

void *bench_new(symbol *, int16_t argc, atom *argv) {
    auto *x = static_cast<bench_box *>(object_alloc(bench_class));
    jbox_new(&x->box, 0, argc, argv);
    void *field = jbox_get_textfield(&x->box);
    textfield_set_textmargins(field, 105, 3, 3, 3);
    object_method(field, common_symbols_gettable()->s_settext, "0.75");
    jbox_ready(&x->box);
    return x;
}

void bench_free(bench_box *x) { jbox_free(&x->box); }

void *make_box() {
    if (!bench_class) {
        bench_class = class_new("bench_box", QUARN_METHOD(bench_new), QUARN_METHOD(bench_free), sizeof(bench_box),
                                nullptr, argtype_list, argtype_end);
        bench_class->c_flags |= class_flag_saved_state;
        jbox_initclass(bench_class, jbox_class_textfield);
        class_addmethod(bench_class, QUARN_METHOD(bench_paint), "paint", argtype_private, argtype_end);
        class_addmethod(bench_class, QUARN_METHOD(bench_getdrawparams), "getdrawparams", argtype_private,
                        argtype_end);
        class_attr_addattr_parse(bench_class, "patching_rect", "default", gensym("float64"), 0, "0. 0. 150. 20.");
        class_register(gensym("box"), bench_class);
    }
    return quarn::box_new(gensym("bench_box"), 0, nullptr, nullptr);
}

void BM_PaintBox(benchmark::State &state) {
    void *x = make_box();
    for (auto _ : state)
        benchmark::DoNotOptimize(quarn::ui::paint_offscreen(x));
    object_free(x);
}
BENCHMARK(BM_PaintBox)->Unit(benchmark::kMicrosecond);

void BM_MeasureWord(benchmark::State &state) {
    jfont *font = jfont_create(nullptr, 0, 0, 12);
    double w = 0, h = 0;
    for (auto _ : state) {
        jfont_text_measure(font, "Gain", &w, &h);
        benchmark::DoNotOptimize(w);
    }
    jfont_destroy(font);
}
BENCHMARK(BM_MeasureWord)->Unit(benchmark::kMicrosecond);

// A text of n characters: words of a few scripts, with spaces and a line
// break now and then (one line still: breaks are shown as characters).
std::string long_text(size_t n) {
    static const char *const words[] = {"value", "gain", "3.25", "\u00e9t\u00e9", "na\u00efve", "\u20ac12", "x", "\n"};
    auto next = [](const char *p) { // the next character's first byte
        do
            ++p;
        while ((*p & 0xc0) == 0x80);
        return p;
    };
    std::string text;
    size_t chars = 0;
    for (size_t i = 0; chars < n; ++i) {
        const char *w = words[i % (sizeof words / sizeof *words)];
        for (const char *p = w; *p && chars < n; p = next(p), ++chars)
            text.append(p, static_cast<size_t>(next(p) - p));
        if (chars < n) {
            text += ' ';
            ++chars;
        }
    }
    return text;
}

void BM_LayoutText(benchmark::State &state) {
    const std::string text = long_text(static_cast<size_t>(state.range(0)));
    jfont *font = jfont_create(nullptr, 0, 0, 12);
    jtextlayout *layout = jtextlayout_create();
    rect last{0, 0, 0, 0};
    for (auto _ : state) {
        // A new layout each time: one set again with the same text keeps
        // what it laid out.
        jtextlayout_destroy(layout);
        layout = jtextlayout_create();
        jtextlayout_set(layout, text.c_str(), font, 0, 0, 1e9, 20, jtextlayout_justify_left,
                        jtextlayout_flag_measure);
        jtextlayout_getcharbox(layout, jtextlayout_getnumchars(layout) - 1, &last);
        benchmark::DoNotOptimize(last);
    }
    if (jtextlayout_getnumchars(layout) != state.range(0))
        state.SkipWithError("not every character was placed");
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}
BENCHMARK(BM_LayoutText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// time(100000) / time(10000) of the layout.
void print_layout_ratio(const RatioReporter &reporter) {
    double ratio = 0;
    if (time_ratio(reporter, "BM_LayoutText/100000", "BM_LayoutText/10000", &ratio))
        std::printf("BM_LayoutText: time(100000)/time(10000) = %.1f (linear: about 10)\n", ratio);
}

} // namespace

int main(int argc, char **argv) { return run_then_print_ratios(argc, argv, print_layout_ratio); }
