// Speed of the user-interface layer: one paint of a 150 x 20 box with a
// label and a value text into an image, as the host paints a box (face,
// "paint", the text field's text, border), and jfont_text_measure of one
// word. Goals on this machine: a paint under 100 us, a measure under 10 us.
// The box is a class of the benchmark's own that draws what an inspector
// box draws: label column, label text, separator, menu arrow.
#include "internal.h"
#include "ui_internal.h"

#include <benchmark/benchmark.h>

#include <cstdio>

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

} // namespace

BENCHMARK_MAIN();
