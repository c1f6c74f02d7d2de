// The public JSON conformance cases: every valid text whose top level is an
// object reads as a dictionary (and writes back to an equal one), every
// invalid text is refused, and the texts left open go either way without a
// crash or a leak. The same texts are then given to a vormint box as one
// symbol each, which must agree with the reader.
#include "internal.h"
#include "json_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Case {
    std::string name;
    std::string text;
};

// The cases whose file names begin with prefix, sorted; empty when the folder
// is missing.
std::vector<Case> load_cases(const char *prefix) {
    std::vector<Case> cases;
    fs::path dir = fs::path(QUARN_JSON_CONFORMANCE_DIR) / "test_parsing";
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return cases;
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || entry.path().extension() != ".json")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        cases.push_back({name, std::move(text)});
    }
    std::sort(cases.begin(), cases.end(), [](const Case &a, const Case &b) { return a.name < b.name; });
    return cases;
}

bool top_level_is_object(const std::string &text) {
    size_t i = text.find_first_not_of(" \t\r\n");
    return i != std::string::npos && text[i] == '{';
}

dictionary *parse(const std::string &text, std::string *error = nullptr) {
    return quarn::json_parse_dictionary(text.data(), text.size(), error);
}

class JsonConformance : public testing::Test {
protected:
    void SetUp() override {
        if (!fs::is_directory(fs::path(QUARN_JSON_CONFORMANCE_DIR) / "test_parsing"))
            GTEST_SKIP() << "no conformance cases at " << QUARN_JSON_CONFORMANCE_DIR;
    }
};

TEST_F(JsonConformance, ValidObjectsAreReadAndOtherValidTopLevelsRefused) {
    std::vector<Case> cases = load_cases("y_");
    ASSERT_FALSE(cases.empty());
    int objects = 0;
    for (const Case &c : cases) {
        std::string error;
        dictionary *d = parse(c.text, &error);
        if (top_level_is_object(c.text)) {
            ++objects;
            EXPECT_NE(d, nullptr) << c.name << ": " << error;
        } else {
            EXPECT_EQ(d, nullptr) << c.name << " has no object at the top level";
        }
        if (!d)
            continue;
        // What was read writes back to text that reads as the same.
        std::string written;
        EXPECT_TRUE(quarn::json_write_dictionary(d, written)) << c.name;
        dictionary *back = parse(written, &error);
        EXPECT_NE(back, nullptr) << c.name << ": " << written << ": " << error;
        if (back) {
            EXPECT_TRUE(dictionary_equal(back, d)) << c.name << ": " << written;
            object_free(back);
        }
        object_free(d);
    }
    EXPECT_GT(objects, 5);
}

TEST_F(JsonConformance, InvalidTextsAreRefused) {
    std::vector<Case> cases = load_cases("n_");
    ASSERT_FALSE(cases.empty());
    for (const Case &c : cases) {
        std::string error;
        dictionary *d = parse(c.text, &error);
        EXPECT_EQ(d, nullptr) << c.name << " was accepted";
        EXPECT_TRUE(d || !error.empty()) << c.name << " refused with no reason";
        if (d)
            object_free(d);
    }
}

TEST_F(JsonConformance, OpenCasesGoEitherWayAndWriteBackWhenRead) {
    std::vector<Case> cases = load_cases("i_");
    ASSERT_FALSE(cases.empty());
    for (const Case &c : cases) {
        dictionary *d = parse(c.text);
        if (!d)
            continue;
        std::string written;
        EXPECT_TRUE(quarn::json_write_dictionary(d, written)) << c.name;
        dictionary *back = parse(written);
        EXPECT_NE(back, nullptr) << c.name << ": " << written;
        if (back) {
            EXPECT_TRUE(dictionary_equal(back, d)) << c.name;
            object_free(back);
        }
        object_free(d);
    }
}

// ---- The same texts through a vormint box ------------------------------------

class VormintConformance : public JsonConformance {
protected:
    static void SetUpTestSuite() {
        quarn::json_classes_init();
        std::string path = quarn::default_plugin_folder() + "/vormint.kbx";
        if (!fs::exists(path))
            return;
        std::string error;
        loaded_ = quarn::load_plugin(path, &error);
        if (!loaded_)
            load_error_ = error;
    }

    void SetUp() override {
        JsonConformance::SetUp();
        if (IsSkipped())
            return;
        if (!loaded_)
            GTEST_SKIP() << "vormint.kbx not loaded: " << load_error_;
        atom name;
        atom_setsym(&name, gensym("json_conformance"));
        bool unknown = false;
        box_ = quarn::box_new(gensym("vormint"), 1, &name, &unknown);
        ASSERT_NE(box_, nullptr);
        owned_ = dictobj_findregistered_retain(gensym("json_conformance"));
        ASSERT_NE(owned_, nullptr);
    }

    void TearDown() override {
        if (owned_)
            dictobj_release(owned_);
        if (box_)
            object_free(box_);
        quarn::console_take();
    }

    // Marks the box's dictionary so that a message that parses nothing shows.
    void mark() {
        dictionary_clear(owned_);
        dictionary_appendsym(owned_, gensym("untouched"), gensym("yes"));
    }
    bool marked() const {
        symbol *s = nullptr;
        return dictionary_getentrycount(owned_) == 1 &&
               dictionary_getsym(owned_, gensym("untouched"), &s) == err_none && s == gensym("yes");
    }

    // Sends the text as a one-symbol message. A symbol's text ends at its
    // first NUL, so that is what the box sees.
    void send(const std::string &text) {
        quarn::deliver(box_, 0, gensym(text.c_str()), 0, nullptr);
        quarn::console_take();
    }

    // Every case whose text begins with "{" must come out as the reader
    // reads it; the others take vormint's other roads and must only survive.
    // Returns how many cases were compared with the reader.
    int check(const std::vector<Case> &cases) {
        int compared = 0;
        for (const Case &c : cases) {
            mark();
            send(c.text);
            std::string seen(c.text.c_str());
            if (seen.empty() || seen[0] != '{')
                continue;
            ++compared;
            dictionary *expected = parse(seen);
            if (expected) {
                EXPECT_TRUE(dictionary_equal(owned_, expected)) << c.name;
                object_free(expected);
            } else {
                EXPECT_TRUE(marked()) << c.name << " changed the dictionary";
            }
        }
        return compared;
    }

    static bool loaded_;
    static std::string load_error_;
    void *box_ = nullptr;
    dictionary *owned_ = nullptr;
};

bool VormintConformance::loaded_ = false;
std::string VormintConformance::load_error_ = "no vormint.kbx in the plug-in folder";

TEST_F(VormintConformance, ValidTexts) { EXPECT_GT(check(load_cases("y_")), 5); }
TEST_F(VormintConformance, InvalidTexts) { EXPECT_GT(check(load_cases("n_")), 20); }
TEST_F(VormintConformance, OpenTexts) { check(load_cases("i_")); }

} // namespace
