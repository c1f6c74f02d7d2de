// Memory running out in each script command. One line of a script is run
// again and again, the k-th allocation after its start failing on run k
// (the host's own allocators and, through operator new, every container:
// failing_operator_new.cpp), until a run needs fewer than k. Every run whose
// failure came during that line must report "quarn: line N: out of memory"
// for it, once and last; deliver nothing of quarn's own to a probe from it;
// leave no object behind; end with exit status 1; and leave the lines
// before and after it as they were.
#include "internal.h"
#include "script.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quarn;

struct Captured {
    int line;
    ConsoleLine::Kind kind;
    std::string text;
};

std::vector<Captured> captured;

// Whether the failure armed by "failafter" came before "failnone" ran.
bool fired = false;

void register_test_commands() {
    static bool done = false;
    if (done)
        return;
    done = true;
    // failafter K: the K-th allocation from here on fails (-1: none).
    script::register_command("failafter", [](script::Runner &, const script::Words &w) {
        fired = false;
        fail_allocation_after(atom_getlong(&w[0]));
        return true;
    });
    script::register_command("failnone", [](script::Runner &, const script::Words &) {
        fired = allocation_fault_countdown < 0;
        fail_allocation_after(-1);
        return true;
    });
}

struct Outcome {
    std::vector<Captured> lines;
    int status;
    size_t objects_left; // live objects after the run, beyond those before it
};

Outcome run(const std::string &text) {
    captured.clear();
    captured.reserve(256); // no growth while a failure is armed, mostly
    const size_t before = live_object_count();
    std::istringstream in(text);
    Outcome r;
    r.status = script::run_stream(in, std::string());
    fail_allocation_after(-1);
    r.lines = captured;
    r.objects_left = live_object_count() - before;
    return r;
}

std::string show(const std::vector<Captured> &lines) {
    std::string out;
    for (const Captured &c : lines)
        out += std::to_string(c.line) + "| " + c.text + "\n";
    return out;
}

// The lines a run printed while the script was at lines `from` to `to`.
std::vector<Captured> lines_of(const std::vector<Captured> &lines, int from, int to) {
    std::vector<Captured> out;
    for (const Captured &c : lines)
        if (c.line >= from && c.line <= to)
            out.push_back(c);
    return out;
}

struct Case {
    const char *name;
    std::vector<std::string> setup; // lines before the one under test
    std::string line;               // the line under test
    bool delivers;                  // quarn itself delivers the line's probe output
    std::string file = "";          // a file the line reads, written before each run
};

// KEY in a line or a file name is the run's own number, so that its words
// and texts are none that an earlier run made into symbols.
std::string with_key(std::string text, int64_t k) {
    const std::string key = "KEY";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key))
        text.replace(at, key.size(), std::to_string(k));
    return text;
}

class ScriptMemory : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::vector<std::string> errors;
        load_plugin_folders({QUARN_SHIPPED_PLUGIN_DIR, QUARN_TEST_PLUGIN_DIR}, &errors);
        ASSERT_TRUE(errors.empty()) << errors[0];
        register_test_commands();
        console_set_sink([](const ConsoleLine &l) {
            script::Runner *r = script::Runner::active;
            captured.push_back(Captured{r ? r->line : 0, l.kind, format_line(l)});
        });
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("script_memory_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        std::ofstream("ramp.f64", std::ios::binary) << std::string(64 * 8, '\0');
        std::ofstream("state.json") << R"({"class": "uitest", "value": "restored"})";
    }
    static void TearDownTestSuite() {
        console_set_sink(nullptr);
        const std::filesystem::path dir = std::filesystem::current_path();
        std::filesystem::current_path(dir.parent_path());
        std::filesystem::remove_all(dir);
    }

    // A run of the case with KEY as key: its setup, a probe for the last
    // line, "failafter FAIL_AT", the line under test, "failnone", and a
    // last line that must run.
    static Outcome run_case(const Case &c, int64_t key, int64_t fail_at) {
        if (!c.file.empty())
            std::ofstream(with_key(c.file, key)) << with_key(R"({"key": KEY, "text": "KEY"})", key);
        std::string text;
        for (const std::string &l : c.setup)
            text += with_key(l, key) + "\n";
        text += "probe after_the_line\n";
        text += "failafter " + std::to_string(fail_at) + "\n" + with_key(c.line, key) + "\nfailnone\n";
        text += "send after_the_line 0 still running\n";
        return run(text);
    }

    static void check(const Case &c) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.setup.size()) + 3; // the line under test
        // The report of a line, as show() writes it.
        auto oom = [](int line) {
            return std::to_string(line) + "| quarn: line " + std::to_string(line) + ": out of memory\n";
        };
        int failures = 0;
        // What the host makes once for good (the view of user-interface
        // boxes) is made by a first run.
        run_case(c, -1, -1);
        for (int64_t k = 0; k < 20000; ++k) {
            // Run k makes words and texts of its own, then runs them again
            // with no failure.
            const Outcome got = run_case(c, k, k);
            const Outcome base = run_case(c, k, -1);
            SCOPED_TRACE("allocation " + std::to_string(k) + ", transcript:\n" + show(got.lines));
            ASSERT_EQ(base.objects_left, 0u) << show(base.lines);
            EXPECT_EQ(got.objects_left, 0u) << "objects left behind";
            const std::string at_line = show(lines_of(got.lines, n, n));
            if (!fired || at_line.size() < oom(n).size() ||
                at_line.compare(at_line.size() - oom(n).size(), std::string::npos, oom(n)) != 0) {
                // The line needed fewer than k allocations and ran whole
                // ("failnone" may have met the failure).
                EXPECT_EQ(at_line, show(lines_of(base.lines, n, n)));
                if (fired) {
                    EXPECT_EQ(show(lines_of(got.lines, n + 1, n + 1)), oom(n + 1));
                }
                EXPECT_GT(failures, 0) << "no allocation of the line could be made to fail";
                if (c.delivers) {
                    EXPECT_FALSE(lines_of(base.lines, n, n).empty()) << "the line delivers nothing";
                }
                return;
            }
            ++failures;
            EXPECT_EQ(got.status, script::exit_bad_line);
            EXPECT_EQ(show(lines_of(got.lines, 1, n - 1)), show(lines_of(base.lines, 1, n - 1)));
            EXPECT_EQ(show(lines_of(got.lines, n + 1, n + 2)), show(lines_of(base.lines, n + 1, n + 2)));
            // The runner spoke once, and delivered nothing of its own (what
            // a plug-in sends when its own request failed is the plug-in's).
            const std::vector<Captured> said = lines_of(got.lines, n, n);
            for (size_t i = 0; i + 1 < said.size(); ++i) {
                EXPECT_NE(said[i].kind, ConsoleLine::Runner) << "reported twice: " << said[i].text;
                if (c.delivers) {
                    EXPECT_NE(said[i].kind, ConsoleLine::Probe) << "delivered: " << said[i].text;
                }
            }
        }
        ADD_FAILURE() << "the line never ran whole";
    }
};

TEST_F(ScriptMemory, EveryCommandReportsItsLineWhenMemoryRunsOut) {
    const Case cases[] = {
        // Symbols: words no run has had.
        {"send", {"probe p"}, "send p 0 word_KEY", true},
        {"send to a dictionary object", {"box h hollet @name held_KEY", "probe p", "cord h 0 p 0"},
         "send h 0 key_KEY 1 2 3", false},
        {"send a dictionary to fennock",
         // (tembrel shows the two dictionaries it sends without their
         // names, which each run makes anew)
         {"box h hollet @name source_KEY", "send h 0 a 1", "send h 0 c 2", "box f fennock @keys c a",
          "box t tembrel", "probe p", "cord f 0 t 0", "cord f 1 t 0", "cord t 0 p 0"},
         "send f 0 dictionary source_KEY", false},
        // A file's text, and the symbol of that text.
        {"sendtext", {"probe p"}, "sendtext p 0 text_KEY.json", true, "text_KEY.json"},
        {"sendtext to vormint", {"box v vormint @name read_KEY", "probe p", "cord v 0 p 0"},
         "sendtext v 0 text_KEY.json", false, "text_KEY.json"},
        // Boxes, probes and cords.
        {"box", {}, "box b testobj 2", false},
        {"box of a dictionary object", {}, "box b brenlow a : 1 b : KEY @name made_KEY", false},
        {"probe", {}, "probe q", false},
        {"cord", {"box t testobj", "probe p"}, "cord t 0 p 0", false},
        {"uncord", {"box t testobj", "probe p", "cord t 0 p 0"}, "uncord t 0 p 0", false},
        {"free", {"box t testobj", "probe p", "cord t 0 p 0"}, "free t", false},
        // Atom arrays.
        {"attr", {"box t testobj"}, "attr t gain KEY", false},
        {"get", {"box t testobj"}, "get t gain", true},
        {"attrattr", {"box s specimen"}, "attrattr s dimmed dim 1", false},
        // Signals.
        {"signal", {"box f sorvel~ 64"}, "signal f 0 ramp.f64", false},
        {"record", {"box f sorvel~ 64"}, "record f 0 take_KEY.f64", false},
        {"dsp", {"box f sorvel~ 64", "record f 0 take_KEY.f64"}, "dsp 64", false},
        // User-interface boxes and saved state.
        {"restore", {}, "restore u state.json", false},
        {"save", {"box k uitest @value saved"}, "save k saved_KEY.json", false},
        {"mouse", {"box k kelvane @attr gain", "box t testobj", "cord k 0 t 0"}, "mouse k down 150 10", false},
        {"type", {"box k kelvane @attr gain", "box t testobj", "cord k 0 t 0", "mouse k down 150 10"},
         "type k 42", false},
        {"textfield", {"box k uitest"}, "textfield k", true},
        {"textfield of a cut text", {"box k uitest @value a_text_much_too_long_for_its_field_KEY"}, "textfield k",
         true},
        // A trace shows the drawing calls as the paint makes them: those
        // made before memory ran out stand, like a plug-in's own output.
        {"trace", {"box k kelvane @attr gain", "box t testobj", "cord k 0 t 0"}, "trace k", false},
        {"paint", {"box k kelvane @attr gain", "box t testobj", "cord k 0 t 0"}, "paint k face_KEY.png", false},
    };
    for (const Case &c : cases)
        check(c);
}

// A line that makes a box and meets an allocation failure makes nothing:
// whatever the class had made is freed, and the ID says it was not created.
struct BoxCase {
    std::string line;       // makes box b; KEY as in Case
    std::string dictionary; // a name the box registers a dictionary under, or empty
};

// The run of a box case: the line under test is line 3, then a probe shows
// what the dictionary's name holds (line 5), and line 6 names the box.
Outcome run_box_case(const BoxCase &c, int64_t key, int64_t fail_at) {
    const std::string name = c.dictionary.empty() ? "none_KEY" : c.dictionary;
    std::string text = "probe after_the_line\n";
    text += "failafter " + std::to_string(fail_at) + "\n" + with_key(c.line, key) + "\nfailnone\n";
    text += "send after_the_line 0 dictionary " + with_key(name, key) + "\n";
    text += "free b\n";
    text += "send after_the_line 0 still running\n";
    return run(text);
}

TEST_F(ScriptMemory, ABoxLineThatRunsOutOfMemoryMakesNothing) {
    const BoxCase cases[] = {
        // The dictionary objects: an outlet, a named (or unnamed) dictionary,
        // a prototype and tables of keys.
        {"box b vormint @name made_KEY", "made_KEY"},
        {"box b vormint", ""},
        {"box b brenlow a : 1 b : KEY @keys m n @name made_KEY", "made_KEY"},
        {"box b hollet made_KEY", "made_KEY"},
        {"box b caskell a : 0 b : KEY", ""},
        {"box b fennock @keys c a", ""},
        {"box b lumbrate", ""},
        {"box b nestoby a : 0 z : KEY", ""},
        {"box b quillop long short", ""},
        {"box b rovtane", ""},
        {"box b tembrel @mode json @compress 1", ""},
        // The inspector, the transform and its alias.
        {"box b kelvane @attr gain", ""},
        {"box b sorvel~ 64", ""},
        {"box b isorvel~ 64", ""},
        // The test plug-in's classes, and a box made from saved state.
        {"box b testobj 2", ""},
        {"box b uitest @value made_KEY", ""},
        {"box b specimen", ""},
        {"restore b state.json", ""},
    };
    const int n = 3;
    auto oom = [](int line) { return "quarn: line " + std::to_string(line) + ": out of memory"; };
    for (const BoxCase &c : cases) {
        SCOPED_TRACE(c.line);
        run_box_case(c, -1, -1); // what the host makes once for good
        int failures = 0;
        bool noted = false; // a failure came after the ID was known
        for (int64_t k = 0;; ++k) {
            ASSERT_LT(k, 20000) << "the line never ran whole";
            const Outcome got = run_box_case(c, k, k);
            const Outcome base = run_box_case(c, k, -1);
            SCOPED_TRACE("allocation " + std::to_string(k) + ", transcript:\n" + show(got.lines));
            ASSERT_EQ(base.objects_left, 0u) << show(base.lines);
            EXPECT_EQ(got.objects_left, 0u) << "objects left behind";
            const std::vector<Captured> said = lines_of(got.lines, n, n);
            const std::vector<Captured> base_said = lines_of(base.lines, n, n);
            if (!fired || said.empty() || said.back().text != oom(n)) {
                // The line needed fewer than k allocations and ran whole.
                EXPECT_EQ(show(said), show(base_said));
                break;
            }
            ++failures;
            EXPECT_EQ(got.status, script::exit_bad_line);
            // The line said "out of memory" alone; a line the box said
            // stands only when memory ran out while it was passed on, after
            // the box was whole (and then the box said it without a failure
            // too).
            ASSERT_LE(said.size(), base_said.size() + 1);
            for (size_t i = 0; i + 1 < said.size(); ++i)
                EXPECT_EQ(said[i].text, base_said[i].text) << "said while the box was made";
            // Nothing the box did stays: its dictionary is not registered,
            // and its ID was not created (once the line knew it).
            const std::vector<Captured> shown = lines_of(got.lines, n + 2, n + 2);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_NE(shown[0].text.find(" => (not registered)"), std::string::npos);
            const std::string named = show(lines_of(got.lines, n + 3, n + 3));
            const std::string not_created = std::to_string(n + 3) + "| quarn: line " + std::to_string(n + 3) +
                                            ": b was not created (line " + std::to_string(n) + ")\n";
            const std::string unknown = std::to_string(n + 3) + "| quarn: line " + std::to_string(n + 3) +
                                        ": unknown box b\n";
            if (named == not_created)
                noted = true;
            else if (noted || named != unknown)
                ADD_FAILURE() << "the ID after the failure: " << named;
            EXPECT_EQ(show(lines_of(got.lines, n + 4, n + 4)), show(lines_of(base.lines, n + 4, n + 4)));
        }
        EXPECT_GT(failures, 0) << "no allocation of the line could be made to fail";
        EXPECT_TRUE(noted) << "no failure came after the line knew the ID";
    }
}

} // namespace
