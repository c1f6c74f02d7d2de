// kelvane: a value's text fitted to its room. A text that fits shows whole;
// one that does not shows as many of its characters as fit followed by "…",
// so that a cut number never reads as another number, or "…" alone.
//
// The characters are those the host draws: the host replaces each byte of
// a text that starts no valid UTF-8 sequence with U+FFFD, and so does this
// box before it counts, cuts and lays out a text, so that its counts are
// the host's.
#include "kelvane.h"

#include <string.h>

namespace {

constexpr int32_t kelvane_value_justification =
    jtextlayout_justify_vcentered | jtextlayout_justify_left;
constexpr int32_t kelvane_value_layout_flags = jtextlayout_flag_measure | jtextlayout_flag_clip;

// The ellipsis that ends a text cut to fit, in UTF-8, and its byte count.
constexpr char kelvane_ellipsis[] = "\xe2\x80\xa6";
constexpr size_t kelvane_ellipsis_size = sizeof kelvane_ellipsis - 1;
// U+FFFD, which stands for a byte that starts no valid sequence.
constexpr char kelvane_replacement[] = "\xef\xbf\xbd";
constexpr size_t kelvane_replacement_size = sizeof kelvane_replacement - 1;

// The cuts tried one by one, from the longest that may fit, before the rest
// is halved: the longest is most often the answer or close to it.
constexpr int32_t kelvane_cuts_one_by_one = 8;

// How far a text cut after k characters and followed by "…" may end past
// where the whole text's layout ends its first k characters plus the width
// of "…" alone, as a share of that width. Shaping the shorter text changes
// only the pair across the cut (a kerning pair, a ligature split), which
// moves the end by a fraction of a character: a cut whose estimate
// overshoots the room by more than this share of "…" cannot fit.
constexpr double kelvane_cut_slack = 0.25;

// The byte count of the valid UTF-8 sequence text starts with (a character
// below U+110000, no surrogate, in its shortest form), or 0 when it starts
// none.
size_t kelvane_utf8_sequence(const unsigned char *text)
{
    unsigned char c = text[0];
    if (c < 0x80)
        return 1;
    size_t n = 0;
    unsigned char low = 0x80, high = 0xbf; // the second byte's range
    if (c >= 0xc2 && c <= 0xdf) {
        n = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        low = c == 0xe0 ? 0xa0 : 0x80;  // no overlong form
        high = c == 0xed ? 0x9f : 0xbf; // no surrogate
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        low = c == 0xf0 ? 0x90 : 0x80;  // no overlong form
        high = c == 0xf4 ? 0x8f : 0xbf; // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (text[1] < low || text[1] > high)
        return 0;
    for (size_t i = 2; i < n; i++)
        if ((text[i] & 0xc0) != 0x80)
            return 0;
    return n;
}

// Byte count of the first k characters of a valid UTF-8 text (all of it
// when it has fewer), and the count of its characters.
size_t kelvane_utf8_prefix(const char *text, int32_t k)
{
    size_t at = 0;
    for (int32_t i = 0; i < k && text[at] != '\0'; i++) {
        at++;
        while ((text[at] & 0xc0) == 0x80)
            at++;
    }
    return at;
}

int32_t kelvane_utf8_count(const char *text)
{
    int32_t n = 0;
    for (const char *p = text; *p != '\0'; p++)
        n += (*p & 0xc0) != 0x80;
    return n;
}

// The layout shows all `count` characters of its text, and none ends right
// of `right` (in a left-to-right text the last is the rightmost; in one that
// runs right to left somewhere, any may be).
bool kelvane_shows_whole(jtextlayout *layout, int32_t count, double right)
{
    int32_t n = jtextlayout_getnumchars(layout);
    if (n != count)
        return false;
    for (int32_t i = 0; i < n; i++) {
        rect box = {0, 0, 0, 0};
        if (jtextlayout_getcharbox(layout, i, &box) != err_none || !(box.x + box.width <= right))
            return false;
    }
    return true;
}

// The width of "…" in font, which is the box font of x: measured once for
// each box font.
double kelvane_ellipsis_width(kelvane_instance *x, jfont *font)
{
    kelvane_ellipsis_measure now = {1,
                                    jbox_get_fontname(&x->box),
                                    jbox_get_fontsize(&x->box),
                                    jbox_get_font_slant(&x->box),
                                    jbox_get_font_weight(&x->box),
                                    0};
    kelvane_ellipsis_measure *m = &x->ellipsis;
    if (!m->measured || m->fontname != now.fontname || m->fontsize != now.fontsize ||
        m->slant != now.slant || m->weight != now.weight) {
        // The layout's width of the one character: its advance.
        jfont_text_measure(font, kelvane_ellipsis, &now.width, NULL);
        *m = now;
    }
    return m->width;
}

// Lays text out in r as a value shows: left-justified, centred vertically,
// measured and clipped.
void kelvane_set_value_layout(jtextlayout *layout, jfont *font, const char *text, const rect *r)
{
    jtextlayout_set(layout, text, font, r->x, r->y, r->width, r->height,
                    kelvane_value_justification, kelvane_value_layout_flags);
}

// Where the search for the cut of text, laid out in layout as a value and
// showing `most` or more characters, starts: the most characters, of the
// `most` that may stay, that leave room for "…" before `limit`, as the
// layout of the whole text places them (1 .. most; 0 when not even one
// does). When the layout places its characters out of order (a text of
// both writing directions) their boxes tell nothing: the search starts at
// `most`.
int32_t kelvane_first_cut(kelvane_instance *x, jtextlayout *layout, jfont *font,
                          const char *text, const rect *r, int32_t most, double limit)
{
    if (most <= 0)
        return 0;
    // The same text from the top: the host keeps its layout and gives the
    // boxes without laying out the characters shown alone (which a
    // vertical centring would measure).
    jtextlayout_set(layout, text, font, r->x, r->y, r->width, r->height, jtextlayout_justify_left,
                    kelvane_value_layout_flags);
    double ellipsis = kelvane_ellipsis_width(x, font);
    limit += kelvane_cut_slack * ellipsis;
    int32_t first = 0;
    rect previous = {0, 0, 0, 0};
    for (int32_t k = 1; k <= most; k++) {
        rect box = {0, 0, 0, 0};
        if (jtextlayout_getcharbox(layout, k - 1, &box) != err_none)
            return most;
        if (k > 1 && (box.x < previous.x || box.x + box.width < previous.x + previous.width))
            return most;
        if (box.x + box.width + ellipsis <= limit)
            first = k;
        previous = box;
    }
    return first;
}

// Lays out in layout (as a value) the first k characters of text followed
// by "…" (built in cut, which has room for text and "…"): true when it
// shows whole and ends at or left of `right`.
bool kelvane_cut_fits(jtextlayout *layout, jfont *font, const char *text, char *cut, int32_t k,
                      const rect *r, double right)
{
    size_t bytes = kelvane_utf8_prefix(text, k);
    memcpy(cut, text, bytes);
    memcpy(cut + bytes, kelvane_ellipsis, kelvane_ellipsis_size + 1);
    kelvane_set_value_layout(layout, font, cut, r);
    return kelvane_shows_whole(layout, k + 1, right); // (k characters and "…")
}

// The most characters of text, at most `first`, that show whole followed by
// "…" and end at or left of `right`, laid out so in layout; 0 when none
// does (the layout then holds a cut that did not fit). A cut that fits
// leaves room for every shorter one: the longest few are tried one by one,
// past them the rest is halved.
int32_t kelvane_longest_cut(jtextlayout *layout, jfont *font, const char *text, char *cut,
                            int32_t first, const rect *r, double right)
{
    int32_t k = first;
    for (int32_t tried = 0; k > 0 && tried < kelvane_cuts_one_by_one; tried++, k--)
        if (kelvane_cut_fits(layout, font, text, cut, k, r, right))
            return k;
    int32_t fitted = 0, failed = k + 1; // the answer lies in fitted .. failed - 1
    int32_t last_tried = 0;
    while (failed - fitted > 1) {
        int32_t middle = fitted + (failed - fitted) / 2;
        last_tried = middle;
        if (kelvane_cut_fits(layout, font, text, cut, middle, r, right))
            fitted = middle;
        else
            failed = middle;
    }
    if (fitted > 0 && last_tried != fitted)
        kelvane_cut_fits(layout, font, text, cut, fitted, r, right);
    return fitted;
}

// text fitted into r, its characters those the host draws (valid UTF-8).
jtextlayout *kelvane_set_valid_fitted(kelvane_instance *x, const kelvane_text_tools *tools,
                                      const char *text, const rect *r, double right)
{
    jtextlayout *layout = tools->value;
    kelvane_set_value_layout(layout, tools->font, text, r);
    int32_t total = kelvane_utf8_count(text);
    if (kelvane_shows_whole(layout, total, right))
        return layout;
    int32_t shown = jtextlayout_getnumchars(layout);
    // Every character of the cut text ends within the layout's width
    // (measured from r->x) and at or left of `right`.
    double limit = right < r->x + r->width ? right : r->x + r->width;
    int32_t k = kelvane_first_cut(x, layout, tools->font, text, r,
                                  shown < total ? shown : total - 1, limit);
    if (k > 0) {
        size_t length = strlen(text);
        char *cut = (char *)sysmem_newptr(length + kelvane_ellipsis_size + 1);
        if (cut == NULL) {
            // The whole characters that fit, placed as the value is.
            kelvane_set_value_layout(layout, tools->font, text, r);
            return layout;
        }
        int32_t fitted = kelvane_longest_cut(layout, tools->font, text, cut, k, r, right);
        sysmem_freeptr(cut);
        if (fitted > 0)
            return layout;
    }
    // Not measured: an ellipsis wider than the room still shows its start,
    // so that a value never looks like none.
    double room = right - r->x < r->width ? right - r->x : r->width;
    jtextlayout_set(tools->ellipsis, kelvane_ellipsis, tools->font, r->x, r->y,
                    room > 0 ? room : 0, r->height, kelvane_value_justification,
                    jtextlayout_flag_clip);
    return tools->ellipsis;
}

} // namespace

size_t kelvane_utf8_valid_size(const char *text)
{
    const unsigned char *p = (const unsigned char *)text;
    size_t size = 0;
    while (*p != '\0') {
        size_t n = kelvane_utf8_sequence(p);
        size += n > 0 ? n : kelvane_replacement_size;
        p += n > 0 ? n : 1;
    }
    return size;
}

void kelvane_utf8_make_valid(const char *text, char *valid)
{
    const unsigned char *p = (const unsigned char *)text;
    while (*p != '\0') {
        size_t n = kelvane_utf8_sequence(p);
        if (n > 0) {
            memcpy(valid, p, n);
            valid += n;
            p += n;
        } else {
            memcpy(valid, kelvane_replacement, kelvane_replacement_size);
            valid += kelvane_replacement_size;
            p++;
        }
    }
    *valid = '\0';
}

jtextlayout *kelvane_set_fitted(kelvane_instance *x, const kelvane_text_tools *tools,
                                const char *text, const rect *r, double right)
{
    size_t size = kelvane_utf8_valid_size(text);
    if (size == strlen(text))
        return kelvane_set_valid_fitted(x, tools, text, r, right);
    char *valid = (char *)sysmem_newptr(size + 1);
    if (valid == NULL) {
        // The whole characters that fit, as the host draws them.
        kelvane_set_value_layout(tools->value, tools->font, text, r);
        return tools->value;
    }
    kelvane_utf8_make_valid(text, valid);
    jtextlayout *shown = kelvane_set_valid_fitted(x, tools, valid, r, right);
    sysmem_freeptr(valid);
    return shown;
}
