// When fribidi finds no memory for a paragraph's bidi levels, pango gets
// levels it can use from the host (the paragraph's own, throughout) instead
// of clearing its block with the paragraph's byte length, past its end; the
// failure is counted, so that the script line reports that memory ran out.
// fribidi's allocations are made to fail here by this program's malloc,
// which is why the test is left out of the sanitizer build (whose malloc is
// the sanitizer's).
#include "internal.h"

#include <dlfcn.h>
#include <fribidi.h>
#include <gtest/gtest.h>
#include <pango/pango.h>

#include <algorithm>
#include <string>

extern "C" void *__libc_malloc(size_t size);

namespace {

bool fribidi_fails = false;      // while set, fribidi's allocations fail
const void *fribidi_base = nullptr; // where libfribidi is loaded

} // namespace

// Every malloc of the process comes here.
extern "C" void *malloc(size_t size) {
    if (fribidi_fails) {
        Dl_info caller;
        if (dladdr(__builtin_return_address(0), &caller) && caller.dli_fbase == fribidi_base)
            return nullptr;
    }
    return __libc_malloc(size);
}

namespace {

TEST(BidiLevels, PangoGetsTheParagraphsLevelWhenFribidiFindsNoMemory) {
    Dl_info fribidi;
    ASSERT_TRUE(dladdr(reinterpret_cast<void *>(&fribidi_get_bidi_type), &fribidi));
    fribidi_base = fribidi.dli_fbase;
    std::string text; // "abc <Hebrew> ": 9 characters in 13 bytes
    for (int i = 0; i < 1000; ++i)
        text += "abc \u05e9\u05dc\u05d5\u05dd ";
    const size_t n = static_cast<size_t>(g_utf8_strlen(text.c_str(), -1));

    for (PangoDirection asked : {PANGO_DIRECTION_LTR, PANGO_DIRECTION_RTL}) {
        const int64_t failures = quarn::allocation_failure_count();
        PangoDirection direction = asked;
        fribidi_fails = true;
        guint8 *levels = pango_log2vis_get_embedding_levels(text.c_str(), static_cast<int>(text.size()), &direction);
        fribidi_fails = false;
        ASSERT_NE(levels, nullptr);
        EXPECT_EQ(quarn::allocation_failure_count(), failures + 1);
        EXPECT_EQ(direction, asked);
        const guint8 level = asked == PANGO_DIRECTION_RTL ? 1 : 0;
        EXPECT_TRUE(std::all_of(levels, levels + n, [&](guint8 l) { return l == level; }));
        g_free(levels);
    }

    // With memory, the levels are fribidi's: the Hebrew words run right to
    // left.
    const int64_t failures = quarn::allocation_failure_count();
    PangoDirection direction = PANGO_DIRECTION_LTR;
    guint8 *levels = pango_log2vis_get_embedding_levels(text.c_str(), static_cast<int>(text.size()), &direction);
    EXPECT_EQ(quarn::allocation_failure_count(), failures);
    EXPECT_EQ(levels[0], 0);
    EXPECT_EQ(levels[4], 1);
    g_free(levels);
}

} // namespace
