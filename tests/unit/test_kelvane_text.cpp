// The inspector counts a text's characters as the host draws them: each
// byte that starts no valid UTF-8 sequence is one U+FFFD, exactly as the
// host's replacement (glib's) makes it, over a table of the sequences UTF-8
// rules out and over random bytes.

#include "kelvane.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string kelvane_valid(const std::string &text)
{
    std::string valid(kelvane_utf8_valid_size(text.c_str()), '?');
    kelvane_utf8_make_valid(text.c_str(), valid.data());
    return valid;
}

std::string host_valid(const std::string &text)
{
    char *valid = g_utf8_make_valid(text.c_str(), -1);
    std::string out = valid;
    g_free(valid);
    return out;
}

TEST(KelvaneText, InvalidBytesBecomeWhatTheHostDraws)
{
    const char *texts[] = {
        "plain", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",      // two, three and four bytes
        "ab\xc0\x80\143d", "\xc1\xbf", "\xe0\x80\xaf", "\xf0\x8f\xbf\xbf", // overlong forms
        "\xed\xa0\x80", "\xed\xbf\xbf", "\xed\x9f\xbf",       // surrogates, and the last before them
        "\xf4\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xff\xfe", // the end of Unicode
        "\x80", "\xbf\x80x", "\xe2\x82", "\xe2\x82 x", "\xf0\x9f\x98", "\xf0\x9f", // strays and cut sequences
        "\xef\xbf\xbe\xef\xbf\xbf\xef\xb7\x90",              // noncharacters are characters
        "\xc3", "x\xc3",                                      // cut at the end
    };
    for (const char *t : texts)
        EXPECT_EQ(kelvane_valid(t), host_valid(t)) << t;
}

TEST(KelvaneText, RandomBytesBecomeWhatTheHostDraws)
{
    std::mt19937 random(20261215);
    // Bytes that make up sequences, valid and not, more often than others.
    const unsigned char pieces[] = {'a', 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc2, 0xdf, 0xe0,
                                    0xe1, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf4, 0xf5, 0xff};
    for (int round = 0; round < 20000; round++) {
        std::string text;
        size_t length = random() % 12;
        for (size_t i = 0; i < length; i++)
            text += static_cast<char>(random() % 3 == 0 ? 1 + random() % 255
                                                         : pieces[random() % sizeof pieces]);
        ASSERT_EQ(kelvane_valid(text), host_valid(text)) << testing::PrintToString(text);
    }
}

} // namespace
