// The face reaches real pixels: boxes rendered to PNG as the host shows
// them, read back, and looked at where the drawing must have left its
// colour (the menu arrow, the swatch, the separator).
#include "internal.h"
#include "ui_internal.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quarn;

namespace {

struct Pixel {
    int r, g, b, a;
};

class KelvaneFace : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::vector<std::string> errors;
        // kelvane from the shipped plug-ins, specimen from the test plug-ins.
        load_plugin_folders({QUARN_SHIPPED_PLUGIN_DIR, QUARN_TEST_PLUGIN_DIR}, &errors);
        console_set_sink([](const ConsoleLine &) {});
    }
    void TearDown() override
    {
        for (void *b : boxes)
            object_free(b);
        if (!getenv("KELVANE_KEEP_PNG"))
            std::remove(path.c_str());
    }

    void *make(const char *class_name, std::vector<const char *> words = {})
    {
        std::vector<atom> args;
        for (const char *w : words) {
            atom a;
            if (std::isdigit(static_cast<unsigned char>(w[0])))
                atom_setfloat(&a, std::atof(w));
            else
                atom_setsym(&a, gensym(w));
            args.push_back(a);
        }
        bool unknown = false;
        void *x = box_new(gensym(class_name), static_cast<int32_t>(args.size()),
                          args.empty() ? nullptr : args.data(), &unknown);
        if (x)
            boxes.insert(boxes.begin(), x);
        // As a script runs the queue after each line.
        run_queue();
        return x;
    }

    // Renders the box and reads the image back (premultiplied ARGB).
    void render(void *box)
    {
        std::string error;
        ASSERT_TRUE(ui::paint_png(box, path, 1, &error)) << error;
        cairo_surface_t *s = cairo_image_surface_create_from_png(path.c_str());
        ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
        width = cairo_image_surface_get_width(s);
        height = cairo_image_surface_get_height(s);
        stride = cairo_image_surface_get_stride(s);
        const unsigned char *data = cairo_image_surface_get_data(s);
        pixels.assign(data, data + static_cast<size_t>(stride) * static_cast<size_t>(height));
        cairo_surface_destroy(s);
    }

    Pixel at(int x, int y) const
    {
        uint32_t v;
        std::memcpy(&v, pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(stride) +
                             static_cast<size_t>(x) * 4,
                    sizeof v);
        return Pixel{static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff),
                     static_cast<int>(v & 0xff), static_cast<int>(v >> 24)};
    }

    // The pixels dark enough to be ink in columns x .. x + w - 1 of the
    // rows y .. y + h - 1.
    int dark_pixels(int x, int y, int w, int h) const
    {
        int dark = 0;
        for (int row = y; row < y + h; row++)
            for (int column = x; column < x + w; column++)
                dark += at(column, row).g < 100;
        return dark;
    }

    std::vector<void *> boxes;
    std::string path = "kelvane_face_" + std::to_string(getpid()) + ".png";
    std::vector<unsigned char> pixels;
    int width = 0, height = 0, stride = 0;
};

TEST_F(KelvaneFace, ArrowSwatchAndSeparatorReachThePixels)
{
    void *target = make("specimen");
    void *box = make("kelvane", {"@attr", "tint", "@arrowcolor", "0", "0", "1", "1",
                                 "@bordercolor", "0", "0", "0", "1"});
    ASSERT_TRUE(target && box);
    ASSERT_EQ(connect(box, 0, target, 0), err_none);
    object_attr_setvalueof(target, gensym("tint"), 0, nullptr);
    atom red[4];
    for (int i = 0; i < 4; i++)
        atom_setfloat(red + i, i == 0 || i == 3 ? 1 : 0);
    object_attr_setvalueof(target, gensym("tint"), 4, red);
    run_queue();
    render(box);
    ASSERT_EQ(width, 150);
    ASSERT_EQ(height, 20);

    // Inside the menu arrow through (91, 8), (97, 8), (94, 12): blue.
    Pixel arrow = at(94, 9);
    EXPECT_EQ(arrow.b, 255);
    EXPECT_EQ(arrow.r, 0);
    EXPECT_EQ(arrow.g, 0);
    // The swatch (105, 5, 40, 10) at its centre: red.
    Pixel swatch = at(125, 10);
    EXPECT_EQ(swatch.r, 255);
    EXPECT_EQ(swatch.g, 0);
    EXPECT_EQ(swatch.b, 0);
    // The separator at x 100, one pixel wide, covers half of columns 99 and
    // 100: both are dark, their neighbours light (label column, face).
    EXPECT_LT(at(99, 10).g, 150);
    EXPECT_LT(at(100, 10).g, 150);
    EXPECT_GT(at(97, 17).g, 200);
    EXPECT_GT(at(102, 17).g, 240);
}

TEST_F(KelvaneFace, VerticalSwatchAndNumberTriangle)
{
    void *target = make("specimen");
    void *swatch_box = make("kelvane", {"@attr", "tint", "@orientation", "1"});
    void *number_box = make("kelvane", {"@attr", "level", "@tricolor", "0", "1", "0", "1"});
    ASSERT_TRUE(target && swatch_box && number_box);
    connect(swatch_box, 0, target, 0);
    connect(number_box, 0, target, 0);
    atom green[4];
    for (int i = 0; i < 4; i++)
        atom_setfloat(green + i, i == 1 || i == 3 ? 1 : 0);
    object_attr_setvalueof(target, gensym("tint"), 4, green);
    run_queue();

    // A new vertical box keeps the saved size and takes two lines.
    render(swatch_box);
    ASSERT_EQ(width, 150);
    ASSERT_EQ(height, 40);
    // The swatch (5, 25, 140, 10) in the lower half: green.
    Pixel p = at(75, 30);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.r, 0);

    render(number_box);
    // The triangle of the single number from (105, 4) to (111, 10): green.
    Pixel t = at(106, 10);
    EXPECT_EQ(t.g, 255);
    EXPECT_EQ(t.r, 0);
}

// Texts that do not fit their room reach the pixels as the trace and the
// text field say: a label that runs right to left shows its first words
// (ink across its column), and a number in a field too narrow for it shows
// its start and "…", which end short of the field's right edge (clipped, it
// would run to that edge).
TEST_F(KelvaneFace, TextsThatDoNotFitShowTheirStart)
{
    void *target = make("specimen");
    void *box = make("kelvane", {"@attr", "level", "@attr_display", "1"});
    ASSERT_TRUE(target && box);
    ASSERT_EQ(connect(box, 0, target, 0), err_none);
    for (const char *label : {"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd \u05d0\u05e8\u05d5\u05da "
                              "\u05de\u05d0\u05d5\u05d3 \u05de\u05d0\u05d5\u05d3",
                              "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 "
                              "\u0645\u0631\u062d\u0628\u0627",
                              "a label far too long for its column"}) {
        atom a;
        atom_setsym(&a, gensym(label));
        ASSERT_EQ(object_attr_attr_setvalue(target, gensym("level"), gensym("label"), 1, &a), err_none);
        atom big;
        atom_setlong(&big, 1234567890);
        object_attr_setvalueof(target, gensym("level"), 1, &big);
        run_queue();
        render(box);
        // Dark ink in the label column's text (5 to 76, before the arrow),
        // in its left and right halves.
        for (int from : {5, 40})
            EXPECT_GT(dark_pixels(from, 3, 35, 14), 10) << label << " from " << from;
        // The field's room is 113.5 to 147: "12…" ends near 136.
        EXPECT_EQ(dark_pixels(140, 3, 7, 14), 0) << label;
    }
}

} // namespace
