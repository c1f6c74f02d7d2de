// Compressed text: round trips of awkward texts, and a table of damaged or
// hostile inputs that must all be refused without touching the handle.
#include "internal.h"
#include "json_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// A handle for the duration of one test.
struct Handle {
    // Starts empty; the destructor frees it at the end of each test, including when an ASSERT
    // returns early.
    mem_handle h = sysmem_newhandle(0);
    ~Handle() { sysmem_freehandle(h); }
    // Drops the last byte, which the helpers below expect to be the terminating '\0'. It is meant
    // to be called only after a call has filled the handle.
    std::string text() const { return std::string(*h, sysmem_handlesize(h) - 1); }
};

// A failed compression is reported through EXPECT, but the test goes on with whatever text the
// handle holds.
std::string compress(const std::string &text) {
    Handle h;
    EXPECT_EQ(compression_compressjson_headless(text.data(), text.size(), h.h), err_none);
    EXPECT_EQ((*h.h)[sysmem_handlesize(h.h) - 1], '\0');
    return h.text();
}

// The decompressed text, or nullopt-like failure reported through ok.
std::string decompress(const std::string &text, bool *ok) {
    // A fresh handle for each call, so a refusal leaves nothing behind to read.
    Handle h;
    *ok = compression_decompressjson_headless(text.data(), text.size(), h.h) == err_none;
    if (!*ok)
        return {};
    EXPECT_EQ((*h.h)[sysmem_handlesize(h.h) - 1], '\0');
    return h.text();
}

// With a fixed seed, mt19937 gives the same bytes on every run, so the "binary" case is the same
// each time.
std::string pseudo_random_bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char &c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

// Appends whole records until there are at least n bytes, then cuts to exactly n, so the last
// record is usually broken mid-way. i * 7919 % 1000 varies the names so they do not repeat in step
// with the ids.
std::string json_like_text(size_t n) {
    std::string s;
    for (int i = 0; s.size() < n; ++i)
        s += "{\"id\":" + std::to_string(i) + ",\"name\":\"item " + std::to_string(i * 7919 % 1000) +
             "\",\"tags\":[\"a\",\"b\"],\"value\":" + std::to_string(i * 0.25) + "},";
    s.resize(n);
    return s;
}

struct RoundTrip {
    const char *name;
    std::string text;
};
// Prints only the case name, so gtest output never dumps a megabyte of text.
void PrintTo(const RoundTrip &c, std::ostream *os) { *os << c.name; }


class CompressionRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(CompressionRoundTrip, GivesBackTheSameBytes) {
    const std::string &original = GetParam().text;
    std::string packed = compress(original);
    ASSERT_FALSE(packed.empty());
    // One word that begins with a digit and holds only characters that a
    // symbol's text keeps as they are.
    EXPECT_TRUE(packed[0] >= '0' && packed[0] <= '9');
    // Digits, ':', and the base64 letters '+' and '/' are accepted. There is no '=' padding and no
    // '-' or '_'.
    EXPECT_EQ(packed.find_first_not_of("0123456789:ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                       "abcdefghijklmnopqrstuvwxyz+/"),
              std::string::npos);
    // The part before ':' is the original length in decimal. For example, "abc" gives "3:..." and
    // the empty text gives "0:...".
    EXPECT_EQ(packed.substr(0, packed.find(':')), std::to_string(original.size()));
    bool ok = false;
    std::string back = decompress(packed, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(back, original);
}

// The lambda turns each case's name into its test-name suffix, so the names must stay valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Texts, CompressionRoundTrip,
    testing::Values(RoundTrip{"empty", ""}, RoundTrip{"one_byte", "x"},
                    RoundTrip{"two_bytes", "ab"}, RoundTrip{"three_bytes", "abc"},
                    RoundTrip{"embedded_nul", std::string("a\0b\0", 4)},
                    RoundTrip{"binary", pseudo_random_bytes(4099, 7)},
                    RoundTrip{"utf8", "{\"k\":\"\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xB5\"}"},
                    RoundTrip{"json_1mb", json_like_text(1 << 20)},
                    RoundTrip{"zeros_1mb", std::string(1 << 20, '\0')}),
    [](const testing::TestParamInfo<RoundTrip> &info) { return info.param.name; });

TEST(Compression, TextLongerThanTheCapIsNotCompressed) {
    Handle h;
    // The length alone decides; the bytes are never read.
    static const char byte = 'x';
    // Only one byte exists behind the pointer, so reading past it would be an overrun. The length
    // has to be refused before any byte is read.
    EXPECT_NE(compression_compressjson_headless(&byte, quarn::max_compressed_text_length + 1, h.h),
              err_none);
}

TEST(Compression, NullHandleOrTextIsRefused) {
    Handle h;
    EXPECT_NE(compression_compressjson_headless("abc", 3, nullptr), err_none);
    EXPECT_NE(compression_decompressjson_headless("1:eJwDAAAAAAE", 13, nullptr), err_none);
    EXPECT_NE(compression_compressjson_headless(nullptr, 3, h.h), err_none);
    EXPECT_NE(compression_decompressjson_headless(nullptr, 3, h.h), err_none);
}

// A valid compressed text changed in one way each.
struct Damage {
    const char *name;
    std::string text;
};
void PrintTo(const Damage &c, std::ostream *os) { *os << c.name; }


// The text is 36 bytes long, which is why the damaged cases below write "36" by hand.
std::string valid_packed() { return compress("hello, hello, hello compressed world"); }

// Keeps the ':' and the stream, and swaps in other length digits.
std::string with_length(const std::string &packed, const std::string &digits) {
    return digits + packed.substr(packed.find(':'));
}

// Everything after the first ':'.
std::string stream_part(const std::string &packed) { return packed.substr(packed.find(':') + 1); }

// The compressed text of bytes that were never a zlib stream, in the
// accepted alphabet.
std::string garbage_stream() { return "36:QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo"; }

std::vector<Damage> damaged_inputs() {
    std::string good = valid_packed();
    std::string stream = stream_part(good);
    std::string flipped = good;
    // size / 2 + 3 falls past the "36:" prefix, so a stream character changes. It becomes 'A', or
    // 'B' if it already was 'A'.
    flipped[flipped.size() / 2 + 3] = flipped[flipped.size() / 2 + 3] == 'A' ? 'B' : 'A';
    // A long stream, so that cutting it in half leaves a partial zlib stream of real size, not
    // just a few bytes.
    std::string big = compress(std::string(100000, 'z'));
    return {
        {"empty", ""},
        {"no_digits", ":" + stream},
        {"non_digit_start", "x" + good},
        {"no_separator", "36"},
        {"wrong_separator", "36;" + stream},
        {"leading_zero", "0" + good},
        {"length_one_short", with_length(good, "35")},
        {"length_one_long", with_length(good, "37")},
        {"length_zero", with_length(good, "0")},
        {"huge_declared_length", with_length(good, "99999999999999999999999999")},
        {"just_above_cap", with_length(good, std::to_string(quarn::max_compressed_text_length + 1))},
        {"cap_but_tiny_stream", with_length(good, std::to_string(quarn::max_compressed_text_length))},
        {"truncated_stream", good.substr(0, good.size() - 4)},
        {"truncated_big_stream", big.substr(0, big.size() / 2)},
        {"stream_missing", "36:"},
        {"corrupt_byte", flipped},
        {"bad_character_space", good.substr(0, 10) + " " + good.substr(10)},
        {"bad_character_dash", good.substr(0, 10) + "-" + good.substr(11)},
        {"padding_character", good + "="},
        {"high_byte", good.substr(0, 10) + "\xC3\xA9" + good.substr(12)},
        {"embedded_nul", good.substr(0, 10) + std::string(1, '\0') + good.substr(11)},
        {"impossible_base64_length", good + "A"},
        {"trailing_data", good + "AAAA"},
        {"trailing_second_stream", good + stream},
        {"not_a_zlib_stream", garbage_stream()},
        {"negative_length", "-" + good},
    };
}

class CompressionRefuses : public testing::TestWithParam<Damage> {};

TEST_P(CompressionRefuses, DamagedInputAndLeavesTheHandleAlone) {
    Handle h;
    // Four bytes, "old" plus its '\0', so h.text() reads "old". Any resize or write on the refused
    // path shows up in the check below.
    ASSERT_EQ(sysmem_resizehandle(h.h, 4), err_none);
    std::memcpy(*h.h, "old", 4);
    const std::string &text = GetParam().text;
    EXPECT_NE(compression_decompressjson_headless(text.data(), text.size(), h.h), err_none);
    EXPECT_EQ(h.text(), "old");
}

INSTANTIATE_TEST_SUITE_P(Inputs, CompressionRefuses, testing::ValuesIn(damaged_inputs()),
                         [](const testing::TestParamInfo<Damage> &info) { return info.param.name; });

TEST(Compression, EveryTruncationOfAValidTextIsRefused) {
    std::string good = valid_packed();
    // Every prefix is tried, from the empty text, through the digits alone and "36:", up to one
    // character short.
    for (size_t n = 0; n < good.size(); ++n) {
        Handle h;
        EXPECT_NE(compression_decompressjson_headless(good.data(), n, h.h), err_none) << n;
    }
}

TEST(Compression, EveryOneCharacterChangeIsRefused) {
    // Each position of the stream, changed to another alphabet character:
    // the zlib check or the length must catch it (a change confined to the
    // unused tail bits is refused by the strict base64 reading).
    std::string good = valid_packed();
    // Only characters after the ':' are changed; changes to the length digits are covered by the
    // table above.
    size_t start = good.find(':') + 1;
    for (size_t i = start; i < good.size(); ++i) {
        std::string bad = good;
        // Both 'Q' and 'R' are in the alphabet, and the swap always gives a different character.
        bad[i] = good[i] == 'Q' ? 'R' : 'Q';
        Handle h;
        bool ok = compression_decompressjson_headless(bad.data(), bad.size(), h.h) == err_none;
        if (ok) {
            // The only tolerable success is the original text itself.
            EXPECT_EQ(h.text(), "hello, hello, hello compressed world") << i;
        }
    }
}

TEST(Compression, SameTextGivesSameCompressedText) {
    // Compressing the same text twice must give identical output, so the compressed text carries
    // no per-call state.
    EXPECT_EQ(compress("abc abc abc"), compress("abc abc abc"));
}

} // namespace
