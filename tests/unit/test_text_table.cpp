// What a text shows, over a generated table of texts of every shape (both
// writing directions, marks on letters of another script, invalid UTF-8,
// zero-width characters, tabs, ligatures and kerning, emoji sequences) and
// lengths up to 2,000 characters, at many widths. Each case's answer is
// compared with the table in text_table.expected, byte for byte:
//   - a measured text layout: the characters it places and each one's box;
//   - the same text unmeasured: every character's box;
//   - a kelvane's enumeration text (its value text as the trace draws it);
//   - a text field at rest (what `textfield` says it shows);
//   - a text field being edited, with autoscroll on and off.
// The table was made from layouts of each text whole; a layout that lays
// out only what can show must give the same answers.
// QUARN_TEXT_TABLE_WRITE=FILE writes the answers to FILE instead.
//
// A text with invalid UTF-8 also shows as the same text with U+FFFD in
// place of each byte that starts no valid sequence (as the host draws it).
#include "box_internal.h"
#include "internal.h"
#include "ui_internal.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace quarn;

namespace {

struct Shape {
    const char *name;
    const char *unit;       // repeated to make the texts
    const char *lead = ""; // once before them
};

// clang-format off
const Shape shapes[] = {
    {"latin", "AVAWAY To. ffi fl "},                 // kerning pairs and ligatures
    {"mixed", "abc \u05e9\u05dc\u05d5\u05dd "},        // left to right with right-to-left words
    {"rtl_first", "\u05e9\u05dc\u05d5\u05dd abc 123 "}, // a right-to-left paragraph
    {"arabic", "\u0645\u0631\u062d\u0628\u0627 abc "}, // joined letters
    {"marks", "a\u05b0"},                             // a Hebrew point on a Latin letter
    {"latin_marks", "e\u0301o\u0308\u0323 "},          // marks of the base's own script
    {"invalid", "ab\xc0\x80\143d\xe2\x82 \xed\xa0\x80x\xf5y\x80z "},
    {"zero_width", "a\u200bb\u200dc\u200e\u200f d "},  // ZWSP, ZWJ, LRM, RLM
    {"lrm_rlm", "\u200e\u200f"},
    {"tabs", "abc\t\u05e9\u05dc\u05d5\u05dd\t123\t"},
    {"tabs_latin", "ab\tcd\t"},
    {"emoji", "\U0001f1eb\U0001f1f7\U0001f44d\U0001f3fd x "},
    {"flags", "\U0001f1eb\U0001f1f7", "."},            // pairs counted from the first of a run
    {"sparse_tabs", "Lorem ipsum dolor sit amet, consectetur adipiscing elit\t"}, // stops far apart
    {"no_font", "abcdefghijklmnopqrstuvwxyz \u6f22\u5b57 \u0e01\u0e33 "}, // characters no font has (boxes)
};
// clang-format on

const size_t lengths[] = {1, 9, 61, 400, 2000}; // characters (bytes for invalid UTF-8)
const double layout_widths[] = {0, 5, 17.25, 40, 95.5, 200, 610, 2000, 8000, 30000};
const double box_widths[] = {106, 112, 125, 150, 199.5, 320, 600, 1500, 6000, 16000};

bool is_invalid(const Shape &s) { return std::string(s.name) == "invalid"; }

// The unit repeated up to n characters (n bytes for the invalid shape).
std::string text_of(const Shape &s, size_t n) {
    std::string out = s.lead;
    const std::string unit = s.unit;
    size_t count = static_cast<size_t>(g_utf8_strlen(s.lead, -1));
    while (count < n) {
        for (size_t i = 0; i < unit.size() && count < n;) {
            size_t end = i + 1;
            if (!is_invalid(s))
                while (end < unit.size() && (static_cast<unsigned char>(unit[end]) & 0xc0) == 0x80)
                    ++end;
            out.append(unit, i, end - i);
            i = end;
            ++count;
        }
    }
    return out;
}

// Each byte that starts no valid sequence as U+FFFD, as the host draws it.
std::string replaced(const std::string &text) {
    char *valid = g_utf8_make_valid(text.c_str(), -1);
    std::string out = valid;
    g_free(valid);
    return out;
}

uint64_t fnv(const std::string &s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// An answer as one table line: short ones as they are, long ones by their
// length, start and digest.
std::string shown(const std::string &answer) {
    if (answer.size() <= 100)
        return ui::quoted_text(answer);
    char digest[64];
    std::snprintf(digest, sizeof digest, "(%zu bytes, %016" PRIx64 ")", answer.size(), fnv(answer));
    return digest;
}

class TextTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::vector<std::string> errors;
        load_plugin_folders({QUARN_SHIPPED_PLUGIN_DIR, QUARN_TEST_PLUGIN_DIR}, &errors);
        console_set_sink([](const ConsoleLine &line) {
            if (capturing)
                captured.push_back(line.text);
        });
    }

    void TearDown() override {
        for (void *b : boxes)
            object_free(b);
        run_queue();
    }

    void *make(const char *class_name, std::vector<std::string> words = {}) {
        std::vector<atom> args;
        for (const std::string &w : words) {
            atom a;
            atom_setsym(&a, gensym(w.c_str()));
            args.push_back(a);
        }
        bool unknown = false;
        void *x = box_new(gensym(class_name), static_cast<int32_t>(args.size()), args.empty() ? nullptr : args.data(),
                          &unknown);
        if (x)
            boxes.insert(boxes.begin(), x);
        run_queue();
        return x;
    }

    static void set_width(void *box, double width) {
        atom r[4];
        atom_setfloat(r + 0, 0);
        atom_setfloat(r + 1, 0);
        atom_setfloat(r + 2, width);
        atom_setfloat(r + 3, 20);
        object_attr_setvalueof(box, gensym("patching_rect"), 4, r);
        run_queue();
    }

    static void set_symbol(void *x, const char *attr, const std::string &text) {
        atom a;
        atom_setsym(&a, gensym(text.c_str()));
        object_attr_setvalueof(x, gensym(attr), 1, &a);
        run_queue();
    }

    // The characters a layout places, each with its box.
    static std::string layout_answer(jtextlayout *l) {
        const int32_t n = jtextlayout_getnumchars(l);
        std::string boxes;
        for (int32_t i = 0; i < n; ++i) {
            rect r{0, 0, 0, 0};
            char one[160];
            const quarn_err e = jtextlayout_getcharbox(l, i, &r);
            std::snprintf(one, sizeof one, "%d %d %a %a %a %a;", static_cast<int>(jtextlayout_getchar(l, i)),
                          static_cast<int>(e), r.x, r.y, r.width, r.height);
            boxes += one;
        }
        return std::to_string(n) + " " + shown(boxes);
    }

    // The value's text as the trace draws it (the lines of the value's
    // texts, not the label's).
    static std::string traced_texts(void *box) {
        captured.clear();
        capturing = true;
        ui::trace_paint(box);
        capturing = false;
        std::string out;
        for (const std::string &line : captured)
            if (line.find("draw text ") != std::string::npos && line.find("draw text 5 ") == std::string::npos)
                out += line.substr(line.find("draw text ")) + "|";
        return out;
    }

    static std::string field_answer(void *box) {
        ui::TextFieldView f;
        if (!ui::text_field_view(box, &f))
            return "no field";
        return f.differs ? "shows " + shown(f.shows) : "whole";
    }

    std::vector<void *> boxes;
    static inline bool capturing = false;
    static inline std::vector<std::string> captured;
};

TEST_F(TextTable, EveryShapeShowsWhatTheWholeLineShowed) {
    jfont *font = jfont_create("DejaVu Sans", jgraphics_font_slant_normal, jgraphics_font_weight_normal, 12);
    jtextlayout *layout = jtextlayout_create();
    ASSERT_TRUE(font && layout);
    void *target = make("specimen");
    void *menu = make("kelvane", {"@attr", "shape"});
    void *field = make("kelvane", {"@attr", "title"});
    void *edited = make("uitest");
    ASSERT_TRUE(target && menu && field && edited);
    ASSERT_EQ(connect(menu, 0, target, 0), err_none);
    ASSERT_EQ(connect(field, 0, target, 0), err_none);
    run_queue();
    void *edited_field = jbox_get_textfield(reinterpret_cast<box_header *>(edited));

    std::vector<std::string> answers;
    std::map<std::string, std::string> by_case; // for the invalid texts' twins
    auto answer = [&](const std::string &name, const std::string &text) {
        answers.push_back(name + ": " + text);
        by_case[name] = text;
    };
    for (const Shape &s : shapes)
        for (size_t n : lengths) {
            const std::string text = text_of(s, n);
            std::vector<std::pair<std::string, std::string>> variants{{s.name, text}};
            if (is_invalid(s))
                variants.push_back({std::string(s.name) + "_replaced", replaced(text)});
            for (const auto &[name, t] : variants) {
                const std::string id = name + "/" + std::to_string(n);
                jtextlayout_set(layout, t.c_str(), font, 3.5, 0, 100, 20, jtextlayout_justify_left, 0);
                answer(id + "/all", layout_answer(layout));
                for (double w : layout_widths) {
                    const std::string at = id + "/" + ui::number_text(w);
                    jtextlayout_set(layout, t.c_str(), font, 3.5, 0, w, 20, jtextlayout_justify_left,
                                    jtextlayout_flag_measure);
                    answer(at + "/measured", layout_answer(layout));
                    jtextlayout_set(layout, t.c_str(), font, 3.5, 0, w, 20,
                                    jtextlayout_justify_right | jtextlayout_justify_vcentered,
                                    jtextlayout_flag_measure | jtextlayout_flag_clip);
                    answer(at + "/measured_right", layout_answer(layout));
                }
                set_symbol(target, "shape", t);
                set_symbol(target, "title", t);
                for (double w : box_widths) {
                    const std::string at = id + "/box" + ui::number_text(w);
                    set_width(menu, w);
                    answer(at + "/menu", shown(traced_texts(menu)));
                    set_width(field, w);
                    answer(at + "/field", field_answer(field));
                    set_width(edited, w);
                    for (int autoscroll : {0, 1}) {
                        textfield_set_autoscroll(edited_field, autoscroll);
                        object_method(ui::script_view(), gensym("insertboxtext"), edited, t.c_str());
                        run_queue();
                        answer(at + "/edited" + std::to_string(autoscroll), field_answer(edited));
                        ui::key(edited, keycode_escape, 0);
                        run_queue();
                    }
                }
            }
        }
    jtextlayout_destroy(layout);
    jfont_destroy(font);

    // An invalid text shows as its twin with U+FFFD in place, in every case
    // that shows characters (the layouts' boxes and what the fields show).
    for (const auto &[name, text] : by_case) {
        const std::string prefix = "invalid/";
        if (name.rfind(prefix, 0) != 0)
            continue;
        const std::string twin = "invalid_replaced/" + name.substr(prefix.size());
        EXPECT_EQ(text, by_case[twin]) << name;
    }

    std::ostringstream got;
    for (const std::string &a : answers)
        got << a << "\n";
    if (const char *out = std::getenv("QUARN_TEXT_TABLE_WRITE")) {
        std::ofstream(out) << got.str();
        GTEST_SKIP() << "table written to " << out;
    }
    std::ifstream in(QUARN_TEXT_TABLE);
    ASSERT_TRUE(in) << "no table at " << QUARN_TEXT_TABLE;
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);)
        expected.push_back(line);
    ASSERT_EQ(expected.size(), answers.size());
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], expected[i]);
}

} // namespace
