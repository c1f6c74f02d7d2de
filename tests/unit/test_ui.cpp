// The user-interface layer where a script cannot see: the layout of the
// records plug-ins share with the host, text measured against pango itself,
// the pixels of a painted box, and the colour picker's own copy.
#include "graphics_internal.h"
#include "internal.h"
#include "ui_internal.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace quarn;

namespace {

// ---- Layout of the shared records ------------------------------------------

static_assert(sizeof(box_header) == 208);
static_assert(offsetof(box_header, b_user) == 96);
static_assert(offsetof(box_drawparams, d_cornersize) == 8);
static_assert(offsetof(box_drawparams, d_borderthickness) == 12);
static_assert(offsetof(box_drawparams, d_bordercolor) == 16);
static_assert(offsetof(box_drawparams, d_boxfillcolor) == 48);
static_assert(sizeof(box_drawparams) == 80);
static_assert(sizeof(jrgba) == 32 && sizeof(rect) == 32 && sizeof(point) == 16);

class UiLayer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool loaded = false;
        if (loaded)
            return;
        std::string why;
        ASSERT_TRUE(load_plugin(std::string(QUARN_TEST_PLUGIN_DIR) + "/testobj.kbx", &why)) << why;
        loaded = true;
    }
    void TearDown() override { console_take(); }
};

// ---- Text measured against pango -------------------------------------------

struct PangoMeasure {
    PangoFontMap *map = pango_cairo_font_map_new();
    PangoContext *context = pango_font_map_create_context(map);
    PangoMeasure() {
        cairo_font_options_t *options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context, FALSE);
    }
    ~PangoMeasure() {
        g_object_unref(context);
        g_object_unref(map);
    }
    // Logical width and height in pixels of text in DejaVu Sans of size px.
    std::pair<double, double> measure(const char *text, double px, bool bold) {
        PangoFontDescription *d = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_absolute_size(d, px * PANGO_SCALE);
        if (bold)
            pango_font_description_set_weight(d, PANGO_WEIGHT_BOLD);
        PangoLayout *l = pango_layout_new(context);
        pango_layout_set_font_description(l, d);
        pango_layout_set_text(l, text, -1);
        PangoRectangle logical;
        pango_layout_get_extents(l, nullptr, &logical);
        g_object_unref(l);
        pango_font_description_free(d);
        return {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
    }
};

TEST_F(UiLayer, TextMeasuresAsPangoLaysItOut) {
    PangoMeasure pango;
    struct Case {
        const char *text;
        double size;
        int32_t weight;
    };
    for (Case c : {Case{"M", 12, 0}, Case{"hello", 12, 0}, Case{"3.141590", 12, 0}, Case{"é ü €", 12, 0},
                   Case{"M", 24, 1}, Case{"", 12, 0}}) {
        jfont *f = jfont_create("DejaVu Sans", 0, c.weight, c.size);
        ASSERT_NE(f, nullptr);
        double w = -1, h = -1;
        jfont_text_measure(f, c.text, &w, &h);
        auto [pw, ph] = pango.measure(c.text, c.size, c.weight != 0);
        EXPECT_EQ(w, pw) << c.text << " at " << c.size;
        EXPECT_EQ(h, ph) << c.text << " at " << c.size;
        jfont_destroy(f);
    }
}

TEST_F(UiLayer, TheDefaultBoxFontMakesLinesTwentyHigh) {
    jfont *f = jfont_create(nullptr, 0, 0, 12);
    double w = 0, h = 0;
    jfont_text_measure(f, "M", &w, &h);
    jfont_destroy(f);
    EXPECT_GT(h, 13);
    EXPECT_LE(h, 14);
    EXPECT_EQ(std::ceil(h - 0.0001) + 6, 20);
}

// ---- Character boxes ---------------------------------------------------------

// A one-line layout of text as pango itself makes it, tabs included (the
// host places those itself, pango's way, without pango's cost).
ui::PangoLayoutOwner pango_layout_of(jfont *f, const std::string &text) {
    ui::PangoLayoutOwner layout(pango_layout_new(ui::text_context()));
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    pango_layout_set_width(layout.get(), -1);
    pango_layout_set_font_description(layout.get(), f->description.get());
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    return layout;
}

// pango's answer for each character of text asked one index at a time, as a
// box from the layout's top-left corner: what jtextlayout_getcharbox gives
// (from the layout's origin) whatever way the host works it out.
std::vector<rect> boxes_index_by_index(jfont *f, const std::string &text) {
    ui::PangoLayoutOwner layout = pango_layout_of(f, text);
    std::vector<rect> out;
    for (const char *p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        PangoRectangle pos;
        pango_layout_index_to_pos(layout.get(), static_cast<int>(p - text.c_str()), &pos);
        double x = static_cast<double>(pos.x) / PANGO_SCALE, w = static_cast<double>(pos.width) / PANGO_SCALE;
        if (w < 0) {
            x += w;
            w = -w;
        }
        out.push_back(rect{x, static_cast<double>(pos.y) / PANGO_SCALE, w, static_cast<double>(pos.height) / PANGO_SCALE});
    }
    return out;
}

// Texts whose characters pango places in every way it has: line breaks
// shown as characters, several scripts and fonts in one line (runs),
// right-to-left runs inside left-to-right text, combining marks and
// emoji sequences (clusters of several characters, not all of them cursor
// positions), ligatures, tabs, invalid UTF-8 (made valid).
const std::vector<std::string> &placement_texts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t = {
            "hello, world",
            "first line\nsecond line\r\nthird\u2029fourth",
            "\u00e9 \u00fc \u20ac \u00df \u0141\u00f3d\u017a",
            "e\u0301a\u0308o\u0302\u0323 x\u0338\u20dd",
            "office affluent fjord ffi",
            "abc \u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd def",
            "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 123 end",
            "\u05d0\u05d1 12.5 \u05d2\u0591\u05b7 (x) \u05d3",
            "\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8 and \u4e2d\u6587",
            "tab\there\tand\tthere",
            // Tabs: each goes to the next stop at least a space away, also
            // between runs of other directions, next to characters the
            // font lacks, first and last.
            "\t\tlead\t",
            "AV\tAV\t\tx \t",
            "\u05e9\u05dc\u05d5\u05dd\t\u05e2\u05d5\u05dc\u05dd\tabc",
            "abc\t\u05e9\u05dc\u05d5\u05dd 12\t34 \u0645\u0631\u062d\u0628\u0627\t123",
            "\u65e5\u672c\t\u8a9e\t. e\t\u0301x \u200d\t\u200d",
            "\U0001F44D\U0001F3FD family \U0001F468\u200d\U0001F469\u200d\U0001F467 flag \U0001F1EB\U0001F1F7",
            "a\u200db\u200c\u00adc  d",
            "bad \xff\xfe bytes \xc3",
            "\u0915\u094d\u0937 \u0e01\u0e33 \u1100\u1161\u11a8",
            " \u0301leading mark",
            // Marks of another script than their base letter, shaped in
            // runs of their own: a character's edges lie in another run.
            "a\u05b0a\u05b0\u05b1b \u05e9\u0301x\u0591\u0301 e\u0301\u05b0\u064b\u05b0.",
            "\u05b0\u05b0x\u200d\u05b0 \u200e\u200f\u05b0",
        };
        std::string stops; // texts ending ever further past a stop
        for (int i = 1; i <= 24; ++i)
            stops += std::string(static_cast<size_t>(i), 'i') + "\t";
        t.push_back(stops);
        std::string mixed; // many runs in one long line
        for (int i = 0; i < 40; ++i)
            mixed += t[static_cast<size_t>(i) % t.size()] + " ";
        t.push_back(mixed);
        return t;
    }();
    return texts;
}

TEST_F(UiLayer, CharacterBoxesArePangosAnswerForEachIndex) {
    struct Font {
        int32_t slant, weight;
        double size;
    };
    for (Font font : {Font{0, 0, 12}, Font{1, 1, 17.5}}) {
        jfont *f = jfont_create("DejaVu Sans", font.slant, font.weight, font.size);
        ASSERT_NE(f, nullptr);
        for (const std::string &given : placement_texts()) {
            std::string text = ui::valid_utf8(given.c_str());
            std::vector<rect> want = boxes_index_by_index(f, text);
            std::vector<int32_t> codes;
            ASSERT_TRUE(ui::code_points(text, &codes));
            jtextlayout *l = jtextlayout_create();
            // Room for every character, laid out for measuring or not.
            for (int32_t flags : {0, static_cast<int32_t>(jtextlayout_flag_measure)}) {
                jtextlayout_set(l, given.c_str(), f, 10, 5, 100000, 20, jtextlayout_justify_left, flags);
                ASSERT_EQ(jtextlayout_getnumchars(l), static_cast<int32_t>(want.size())) << text;
                for (size_t i = 0; i < want.size(); ++i) {
                    rect got;
                    ASSERT_EQ(jtextlayout_getcharbox(l, static_cast<int32_t>(i), &got), err_none);
                    EXPECT_EQ(jtextlayout_getchar(l, static_cast<int32_t>(i)), codes[i]) << text << " #" << i;
                    EXPECT_EQ(got.x, 10 + want[i].x) << text << " #" << i;
                    EXPECT_EQ(got.y, 5 + want[i].y) << text << " #" << i;
                    EXPECT_EQ(got.width, want[i].width) << text << " #" << i;
                    EXPECT_EQ(got.height, want[i].height) << text << " #" << i;
                }
            }
            jtextlayout_destroy(l);
        }
        jfont_destroy(f);
    }
}

// True when pango lays some of text out right to left.
bool runs_right_to_left(jfont *f, const std::string &text) {
    ui::PangoLayoutOwner layout = pango_layout_of(f, text);
    const PangoLayoutLine *line = pango_layout_get_line_readonly(layout.get(), 0);
    for (const GSList *r = line->runs; r; r = r->next)
        if (static_cast<const PangoGlyphItem *>(r->data)->item->analysis.level % 2)
            return true;
    return false;
}

// Whether a text runs right to left somewhere is read from its characters
// as pango reads them: right-to-left letters, and embeddings, overrides and
// isolates (whose neutrals, or whose overridden letters, pango may lay out
// right to left), whatever the paragraph's direction.
TEST_F(UiLayer, RightToLeftIsWhatPangoLaysOut) {
    std::vector<std::string> texts = placement_texts();
    for (const char *t : {"\u202bab\u202c", "\u202b ab \u202c", "\u202eabc\u202c", "x\u202e\u202c",
                          "\u2067abc\u2069", "\u2067 abc \u2069 d", "\u2068\u05d0\u2069", "\u2068abc\u2069",
                          "\u202aab\u202c", "\u2066x\u2069", "\u200f", "\u200e", "12 34", "\u0661\u0662",
                          "abc \u0661\u0662", "\u202a\u05d0\u202c", "a\u2067\u2069", "1\u202b2\u202c3"})
        texts.push_back(t);
    jfont *f = jfont_create("DejaVu Sans", 0, 0, 12);
    jtextlayout *l = jtextlayout_create();
    for (const std::string &given : texts) {
        jtextlayout_set(l, given.c_str(), f, 0, 0, 100, 20, jtextlayout_justify_left, 0);
        EXPECT_EQ(l->right_to_left, runs_right_to_left(f, ui::valid_utf8(given.c_str()))) << given;
    }
    jtextlayout_destroy(l);
    jfont_destroy(f);
}

// The first k characters of a valid UTF-8 text.
std::string first_chars(const std::string &text, size_t k) {
    const char *end = g_utf8_offset_to_pointer(text.c_str(), static_cast<glong>(k));
    return text.substr(0, static_cast<size_t>(end - text.c_str()));
}

double pango_width(jfont *f, const std::string &text) {
    PangoRectangle logical;
    pango_layout_get_extents(pango_layout_of(f, text).get(), nullptr, &logical);
    return static_cast<double>(logical.width) / PANGO_SCALE;
}

// Measuring in a narrow rectangle places the whole characters from the
// first that fit its width. In a text that runs left to right throughout,
// they are those whose right edges lie within the width where the whole
// text's line places them. In a text that runs right to left somewhere
// (whose first character may lie at the line's right end), they are the
// longest start of the text whose own layout fits, and their boxes (and
// what is drawn) are those of that start laid out alone.
TEST_F(UiLayer, MeasuringPlacesTheCharactersThatFit) {
    std::vector<std::string> texts = placement_texts();
    for (const char *t : {"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd",
                          "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
                          "\u05e9\u05dc abcdefgh", "\u05e9\u05dc\u05d5\u05dd abc def"})
        texts.push_back(t);
    jfont *f = jfont_create("DejaVu Sans", 0, 0, 12);
    jtextlayout *l = jtextlayout_create();
    for (const std::string &given : texts) {
        const std::string text = ui::valid_utf8(given.c_str());
        const std::vector<rect> whole = boxes_index_by_index(f, text);
        const bool right_to_left = runs_right_to_left(f, text);
        for (double width : {0.0, 20.0, 36.0, 84.0, 200.0}) {
            size_t fit = 0;
            if (!right_to_left) {
                while (fit < whole.size() && whole[fit].x + whole[fit].width <= width)
                    ++fit;
            } else {
                // Every start, until one is far wider than the room.
                for (size_t k = 1; k <= whole.size(); ++k) {
                    double w = pango_width(f, first_chars(text, k));
                    if (w <= width)
                        fit = k;
                    else if (w > width + 5 * 12)
                        break;
                }
            }
            jtextlayout_set(l, given.c_str(), f, 3, 0, width, 20, jtextlayout_justify_left,
                            jtextlayout_flag_measure);
            ASSERT_EQ(jtextlayout_getnumchars(l), static_cast<int32_t>(fit)) << text << " in " << width;
            if (!right_to_left || fit == whole.size())
                continue;
            const std::vector<rect> own = boxes_index_by_index(f, first_chars(text, fit));
            for (size_t i = 0; i < fit; ++i) {
                rect got;
                ASSERT_EQ(jtextlayout_getcharbox(l, static_cast<int32_t>(i), &got), err_none);
                EXPECT_EQ(got.x, 3 + own[i].x) << text << " #" << i << " in " << width;
                EXPECT_EQ(got.width, own[i].width) << text << " #" << i << " in " << width;
            }
        }
    }
    jtextlayout_destroy(l);
    jfont_destroy(f);
}

// What a layout answers and draws, as set last: its characters, their
// codes and boxes, and the pixels it draws into an image of its own.
struct LayoutAnswers {
    std::vector<int32_t> codes;
    std::vector<rect> boxes;
    std::vector<unsigned char> pixels;

    explicit LayoutAnswers(jtextlayout *l) {
        int32_t n = jtextlayout_getnumchars(l);
        for (int32_t i = 0; i < n; ++i) {
            rect box{0, 0, 0, 0};
            EXPECT_EQ(jtextlayout_getcharbox(l, i, &box), err_none);
            codes.push_back(jtextlayout_getchar(l, i));
            boxes.push_back(box);
        }
        EXPECT_EQ(jtextlayout_getchar(l, n), -1);
        jsurface *s = jgraphics_image_surface_create(jgraphics_format_argb32, 160, 40);
        jgraphics *g = jgraphics_create(s);
        jtextlayout_draw(l, g);
        jgraphics_destroy(g);
        cairo_surface_flush(s->surface.get());
        const unsigned char *data = cairo_image_surface_get_data(s->surface.get());
        pixels.assign(data, data + cairo_image_surface_get_stride(s->surface.get()) * 40);
        jgraphics_surface_destroy(s);
    }
    bool operator==(const LayoutAnswers &o) const {
        if (codes != o.codes || pixels != o.pixels || boxes.size() != o.boxes.size())
            return false;
        for (size_t i = 0; i < boxes.size(); ++i)
            if (std::memcmp(&boxes[i], &o.boxes[i], sizeof(rect)) != 0)
                return false;
        return true;
    }
};

// A layout set again (with the same text or another, any rectangle,
// justification and flags) answers and draws as a new layout set once with
// the same arguments: nothing of an earlier placement stays.
TEST_F(UiLayer, ALayoutSetAgainAnswersAsANewOne) {
    struct Setting {
        const char *text;
        double x, y, width, height;
        int32_t justification, flags;
    };
    const int32_t measure = jtextlayout_flag_measure, clip = jtextlayout_flag_clip;
    const int32_t left = jtextlayout_justify_left, right = jtextlayout_justify_right,
                  centred = jtextlayout_justify_hcentered | jtextlayout_justify_vcentered,
                  bottom = jtextlayout_justify_bottom | jtextlayout_justify_right;
    const char *cut = "0.25\u2026 AVAVA \u65e5\u672c\u8a9e";
    const Setting sequence[] = {
        {cut, 5, 0, 150, 40, left | jtextlayout_justify_vcentered, measure | clip},
        {cut, 5, 0, 30, 40, left | jtextlayout_justify_vcentered, measure | clip}, // cut to "0.25"
        {cut, 5, 0, 30, 40, left, measure | clip},                                   // the same, from the top
        {cut, 9, 3, 30, 20, right, measure},
        {cut, 9, 3, 30, 20, right, 0},                                               // all of it again
        {cut, 0, 0, 70, 40, centred, measure | clip},
        {cut, 0, 0, 0, 40, bottom, measure},                                         // none fits
        {"0.25", 0, 0, 70, 40, centred, measure | clip},                             // another text
        {cut, 0, 0, 70, 40, centred, measure | clip},
        {"\u05d0\u05d1 12.5 \u05d2", 2, 2, 40, 30, bottom, measure},
        {"\u05d0\u05d1 12.5 \u05d2", 2, 2, 400, 30, left, measure},
        {"", 2, 2, 40, 30, centred, measure},
    };
    jfont *f = jfont_create("DejaVu Sans", 0, 0, 12);
    jfont *other = jfont_create("DejaVu Sans", 0, 1, 12);
    jtextlayout *again = jtextlayout_create();
    for (jfont *font : {f, other, f}) {
        for (const Setting &s : sequence) {
            jtextlayout_set(again, s.text, font, s.x, s.y, s.width, s.height, s.justification, s.flags);
            jtextlayout *fresh = jtextlayout_create();
            jtextlayout_set(fresh, s.text, font, s.x, s.y, s.width, s.height, s.justification, s.flags);
            EXPECT_TRUE(LayoutAnswers(again) == LayoutAnswers(fresh))
                << s.text << " in " << s.width << " justified 0x" << std::hex << s.justification << " flags "
                << s.flags;
            jtextlayout_destroy(fresh);
        }
    }
    jtextlayout_destroy(again);
    jfont_destroy(other);
    jfont_destroy(f);
}

// A text cut to the characters that fit is placed by their own size: the
// justification centres or right-aligns them, not the whole text (the
// characters shown come from a font of lower lines than those that do not
// fit: mathematical letters that only the fallback font has).
TEST_F(UiLayer, ACutTextIsJustifiedByWhatItShows) {
    jfont *f = jfont_create("DejaVu Sans", 0, 0, 12);
    const std::string shown = "\U0001D6FC\U0001D6FD\U0001D6FE";
    const std::string text = shown + "abcdef";
    double shown_width = 0, shown_height = 0, whole_width = 0, whole_height = 0;
    jfont_text_measure(f, shown.c_str(), &shown_width, &shown_height);
    jfont_text_measure(f, text.c_str(), &whole_width, &whole_height);
    ASSERT_NE(shown_height, whole_height);
    std::vector<rect> want = boxes_index_by_index(f, text);
    const double width = want[2].x + want[2].width + 1; // "abc" and no more
    jtextlayout *l = jtextlayout_create();
    for (int32_t flags : {static_cast<int32_t>(jtextlayout_flag_measure), jtextlayout_flag_measure | jtextlayout_flag_clip}) {
        jtextlayout_set(l, text.c_str(), f, 10, 5, width, 40,
                        jtextlayout_justify_right | jtextlayout_justify_vcentered, flags);
        ASSERT_EQ(jtextlayout_getnumchars(l), 3);
        for (int32_t i = 0; i < 3; ++i) {
            rect got;
            ASSERT_EQ(jtextlayout_getcharbox(l, i, &got), err_none);
            EXPECT_EQ(got.x, 10 + width - shown_width + want[static_cast<size_t>(i)].x) << i;
            EXPECT_EQ(got.y, 5 + (40 - shown_height) / 2 + want[static_cast<size_t>(i)].y) << i;
        }
    }
    jtextlayout_destroy(l);
    jfont_destroy(f);
}

// ---- Tabs ------------------------------------------------------------------------

// What GLib and the toolkits on it (pango, cairo's glue) log while it lives.
class ToolkitMessages {
public:
    ToolkitMessages() : previous_(g_log_set_default_handler(record, this)) {}
    ~ToolkitMessages() { g_log_set_default_handler(previous_, nullptr); }
    ToolkitMessages(const ToolkitMessages &) = delete;
    ToolkitMessages &operator=(const ToolkitMessages &) = delete;
    std::vector<std::string> lines;

private:
    static void record(const gchar *domain, GLogLevelFlags, const gchar *message, gpointer self) {
        auto *m = static_cast<ToolkitMessages *>(self);
        if (m->lines.size() < 10)
            m->lines.push_back(std::string(domain ? domain : "") + ": " + (message ? message : ""));
    }
    GLogFunc previous_;
};

// Texts with tabs of any length are laid out, measured, counted, boxed and
// drawn without a word from the toolkit: a line far longer than pango's int
// range of positions (in the largest font), a line of tabs alone, a long
// line of many short words between tabs.
TEST_F(UiLayer, TabsOfAnyLineLayOutWithoutAToolkitWarning) {
    auto repeated = [](const std::string &unit, size_t bytes) {
        std::string text;
        while (text.size() < bytes)
            text += unit;
        return text;
    };
    struct Case {
        double size;
        std::string text;
    };
    const Case cases[] = {
        {4096, repeated("abcdefgh\tijk ", 2600)}, // some 4 million pixels
        {12, std::string(5000, '\t')},
        {12, repeated("abcdefgh\tijk ", 200000)},
        {12, repeated("\u05e9\u05dc\u05d5\u05dd\tabc\t", 20000)},
    };
    ToolkitMessages messages;
    for (const Case &c : cases) {
        jfont *f = jfont_create("DejaVu Sans", 0, 0, c.size);
        ASSERT_NE(f, nullptr);
        double w = 0, h = 0;
        jfont_text_measure(f, c.text.c_str(), &w, &h);
        EXPECT_GT(h, 0);
        jtextlayout *l = jtextlayout_create();
        // Every character unmeasured; measured, in a room wider than the
        // text, as many as one measured layout holds, and those of the
        // first few hundred pixels.
        const int32_t length = static_cast<int32_t>(g_utf8_strlen(c.text.c_str(), -1));
        for (double width : {-1.0, 1e12, 300.0}) {
            jtextlayout_set(l, c.text.c_str(), f, 0, 0, std::max(width, 300.0), 40, jtextlayout_justify_left,
                            width < 0 ? jtextlayout_flag_clip : jtextlayout_flag_measure | jtextlayout_flag_clip);
            const int32_t n = jtextlayout_getnumchars(l);
            if (width < 0) {
                EXPECT_EQ(n, length);
            } else if (width > 1e9) {
                EXPECT_EQ(n, static_cast<int32_t>(ui::laid_out_limit(l)));
            }
            rect last{0, 0, 0, 0};
            if (n > 0) {
                EXPECT_EQ(jtextlayout_getcharbox(l, n - 1, &last), err_none);
            }
            jsurface *s = jgraphics_image_surface_create(jgraphics_format_argb32, 160, 40);
            jgraphics *g = jgraphics_create(s);
            jtextlayout_draw(l, g);
            jgraphics_destroy(g);
            jgraphics_surface_destroy(s);
        }
        jtextlayout_destroy(l);
        jfont_destroy(f);
    }
    EXPECT_TRUE(messages.lines.empty()) << messages.lines.front();
}

// ---- A painted box ------------------------------------------------------------

struct Pixels {
    cairo_surface_t *surface;
    explicit Pixels(const std::string &path) : surface(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Pixels() { cairo_surface_destroy(surface); }
    bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface); }
    int height() const { return cairo_image_surface_get_height(surface); }
    // Alpha, red, green, blue (premultiplied) of one pixel.
    std::vector<int> at(int x, int y) const {
        const unsigned char *row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        uint32_t p;
        std::memcpy(&p, row + 4 * x, sizeof p);
        return {static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
                static_cast<int>(p & 255)};
    }
};

std::string temporary_png(const char *name) {
    return (std::filesystem::temp_directory_path() / (std::string("quarn-ui-") + std::to_string(getpid()) + "-" + name))
        .string();
}

void expect_near(const std::vector<int> &got, const std::vector<int> &want, const char *what) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1) << what << ", channel " << i;
}

TEST_F(UiLayer, APaintedBoxShowsItsFaceAndItsFieldText) {
    void *x = box_new(gensym("uitest"), 0, nullptr, nullptr);
    ASSERT_NE(x, nullptr);
    for (double scale : {1.0, 2.0}) {
        std::string path = temporary_png(scale == 1 ? "1.png" : "2.png"), error;
        ASSERT_TRUE(ui::paint_png(x, path, scale, &error)) << error;
        Pixels png(path);
        std::filesystem::remove(path);
        ASSERT_TRUE(png.ok());
        int s = static_cast<int>(scale);
        EXPECT_EQ(png.width(), 150 * s);
        EXPECT_EQ(png.height(), 20 * s);
        // The swatch the box fills in "color" (0.2 0.4 0.6), and the
        // background in "bgcolor" (the host's control_text_bg, white).
        expect_near(png.at(6 * s, 10 * s), {255, 51, 102, 153}, "swatch");
        expect_near(png.at(14 * s, 10 * s), {255, 255, 255, 255}, "background");
        // The text field's text ("hello", black) inside its margins 16 2 44 2,
        // and nothing dark right of it.
        int dark_inside = 0, dark_after = 0;
        for (int y = 2 * s; y < 18 * s; ++y) {
            for (int px = 16 * s; px < 60 * s; ++px)
                dark_inside += png.at(px, y)[1] < 100;
            for (int px = 60 * s; px < 100 * s; ++px)
                dark_after += png.at(px, y)[1] < 100;
        }
        EXPECT_GT(dark_inside, 20 * s * s);
        EXPECT_EQ(dark_after, 0);
    }
    object_free(x);
}

// ---- The colour picker ----------------------------------------------------------

struct Picked {
    bool closed = false;
    jrgba colour{0, 0, 0, 0};
    int calls = 0;
};
Picked picked;

void on_pick(void *, void *, const jrgba *c) {
    ++picked.calls;
    picked.closed = !c;
    if (c)
        picked.colour = *c;
}

TEST_F(UiLayer, ThePickerKeepsItsOwnCopyOfTheColour) {
    picked = Picked{};
    void *owner = box_new(gensym("testobj"), 0, nullptr, nullptr);
    void *proxy = object_new(gensym("nobox"), gensym("colorproxy"), on_pick, owner);
    ASSERT_NE(proxy, nullptr);
    {
        jrgba local{0.1, 0.2, 0.3, 0.4};
        object_method(proxy, common_symbols_gettable()->s_openpicker, &local);
        local = jrgba{9, 9, 9, 9}; // the caller's colour changes (or goes)
    }
    jrgba shown;
    ASSERT_TRUE(ui::open_picker_colour(&shown));
    EXPECT_EQ(shown.red, 0.1);
    EXPECT_EQ(shown.alpha, 0.4);
    jrgba red{1, 0, 0, 1};
    EXPECT_TRUE(ui::pick(owner, &red));
    EXPECT_EQ(picked.calls, 1);
    EXPECT_EQ(picked.colour.red, 1);
    // Freeing the proxy closes its picker, and no callback follows.
    object_free(proxy);
    EXPECT_FALSE(ui::open_picker_colour(&shown));
    EXPECT_FALSE(ui::pick(owner, &red));
    EXPECT_EQ(picked.calls, 1);
    object_free(owner);
}

TEST_F(UiLayer, NoCallbackReachesAnOwnerThatIsGone) {
    picked = Picked{};
    void *owner = box_new(gensym("testobj"), 0, nullptr, nullptr);
    void *proxy = object_new(gensym("nobox"), gensym("colorproxy"), on_pick, owner);
    jrgba c{0, 0, 1, 1};
    object_method(proxy, common_symbols_gettable()->s_openpicker, &c);
    object_free(owner);
    EXPECT_FALSE(ui::pick(owner, &c));
    EXPECT_EQ(picked.calls, 0);
    object_free(proxy);
}

} // namespace
